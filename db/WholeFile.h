#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

// Operations on a database file as a whole.
namespace WholeFile {

// Writes a compacted copy of `source` to `target`. The copy is built in a
// temporary file beside the target and renamed into place only when it is
// complete, so a failure never leaves a partial target. A non-empty
// targetKey encrypts the copy with it; `encrypt` without a key is refused.
// Fails with DbError(AlreadyExists) when the target exists.
void compactDatabase(const QString &source, const QString &sourceKey,
                     const QString &target, const QString &targetKey, bool encrypt);

} // namespace WholeFile

// A database file opened for structural work: listing tables and columns,
// renaming columns, running SQL, copying rows into another file.
class DatabaseFile
{
public:
    DatabaseFile();
    ~DatabaseFile();
    DatabaseFile(const DatabaseFile &) = delete;
    DatabaseFile &operator=(const DatabaseFile &) = delete;

    // An empty key opens a plain file.
    void open(const QString &path, const QString &key);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // User tables in creation order; the engine's own tables are left out.
    QStringList tables() const;
    QStringList columns(const QString &table) const;
    void renameColumn(const QString &table, const QString &from, const QString &to);

    // Runs SQL that returns no rows. "Delete * from T" is accepted as
    // "Delete from T".
    void execute(const QString &sql);

    // Inserts every row of `table` into the same table of the file at
    // `targetPath`, matching columns by name. With `keepKeys` the key column
    // is copied too (so references such as Documents.RecID stay right) and a
    // key the target already holds fails the whole table; without it the
    // rows get new keys after the target's own, for lists whose keys nothing
    // refers to (Categories, FrmFillFldsLbls). Fails, copying nothing, when
    // the target lacks the table or one of the columns.
    void copyRowsInto(const QString &table, const QString &targetPath, const QString &targetKey,
                      bool keepKeys = true);

    sqlite3 *handle() const { return db_; }

private:
    sqlite3 *db_ = nullptr;
};
