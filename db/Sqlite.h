#pragma once

// Small helpers over the SQLCipher C interface shared by the db/ classes.
// Not part of the layer's public interface.

#include "FileKey.h"

#include "DbError.h"

#include <QString>
#include <QVariant>

#include <sqlcipher/sqlite3.h>

namespace Sqlite {

// Turns an engine result into the DbError the program reports; a refused
// write (read-only file, or a journal that cannot be created beside it)
// gets the read-only description.
// `writing`: the failed call was a write, so a journal that cannot be
// opened means a read-only folder.
DbError error(sqlite3 *db, int rc, bool writing = false, const QString &context = QString());
[[noreturn]] void fail(sqlite3 *db, int rc, bool writing = false, const QString &context = QString());
inline void check(sqlite3 *db, int rc, bool writing = false)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(db, rc, writing);
}

// Opens an existing file, applies the key (empty: a plain file), checks
// that the key reads it with one of the page sizes the file may have, and
// registers the program's SQL functions. `vfs` names another file-system
// layer than the engine's own (see ReadAhead).
sqlite3 *openFile(const QString &path, const FileKey &key, bool readOnly, const char *vfs = nullptr);
// Creates a new database file, owner-only from its first byte (the
// engine's journals take the same mode), and opens it; fails when the file
// exists. A folder that cannot be written gives the read-only error.
sqlite3 *createFile(const QString &path, bool uri = false);
// Keys a freshly opened handle, gives it the page size of its file (see
// CipherPages) and registers the functions (no checks).
void prepareHandle(sqlite3 *db, const FileKey &key, int pageSize);
void closeHandle(sqlite3 *db);

// The random name a handle's writes go under (SQL larkspen_writer(), see
// ChangeStamps): one per handle, so that two copies of a file written apart
// never count their changes under one name.
QString handleWriter(sqlite3 *db);
// The writer names a file was written under by this process's handles, or
// was found with when opened (see Connection::fileReplaced).
void rememberWriter(const QString &path, const QString &writer);
bool writtenHere(const QString &path, const QString &writer);

// "name" with embedded quotes doubled.
QString quoteIdentifier(const QString &name);

// Runs statements that return no rows.
void exec(sqlite3 *db, const QString &sql);

// A prepared statement that finalizes itself.
class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, const QVariant &value); // 1-based
    bool step();                                 // true while a row is ready
    void reset();
    sqlite3_stmt *get() const { return stmt_; }
    QVariant column(int index) const;

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};

// Holds the file's read lock from the first read to the end, so that a
// second connection starting meanwhile sees the same data: no other
// connection can commit while it is held.
class ReadTransaction
{
public:
    explicit ReadTransaction(sqlite3 *db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    sqlite3 *db_;
};

} // namespace Sqlite
