#pragma once

#include "FileKey.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

struct sqlite3;

// Operations on a database file as a whole.
namespace WholeFile {

// What building a database file named `name` may leave when it is cut
// short: the file, the engine's journal, and the partial file (see below)
// with its journal.
QStringList workingFileNames(const QString &name);

// A write that a crash cut short leaves the engine's journal beside the
// file. When there is one, the engine finishes with it: a journal that
// counts is played back (the file returns to its last commit), one the
// crash left before it counted is removed. Both happen under the engine's
// own locks, so the journal of a writer still at work is left alone.
// Returns whether a journal was found. A file that cannot be opened for
// writing is left as it is: opening it reports what is wrong with it.
bool finishInterruptedWrite(const QString &path, const FileKey &key);

// Writes a compacted copy of `source` to `target`. The copy is built in a
// temporary file beside the target and renamed into place only when it is
// complete, so a failure never leaves a partial target. A non-empty
// targetKey encrypts the copy with it; `encrypt` without a key is refused.
// Fails with DbError(AlreadyExists) when the target exists.
void compactDatabase(const QString &source, const FileKey &sourceKey,
                     const QString &target, const FileKey &targetKey, bool encrypt);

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
    void open(const QString &path, const FileKey &key, bool readOnly = false);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // User tables in creation order; the engine's own tables and the side
    // tables of long values and change stamps are left out.
    QStringList tables() const;
    QStringList columns(const QString &table) const;
    void renameColumn(const QString &table, const QString &from, const QString &to);

    // For a file no one uses until it is complete: from now on this
    // handle's writes keep their rollback journal in memory and are not
    // synced one by one. The whole file must be synced before it is used.
    void skipSyncs();

    // Runs SQL that returns no rows. "Delete * from T" is accepted as
    // "Delete from T".
    void execute(const QString &sql);

    // Rows of one table of another file, and where they go in this one.
    struct RowCopy
    {
        QString table;
        // Source column, target column; the target's other columns stay Null.
        QList<std::pair<QString, QString>> columns;
        // A target column: a source row whose value there is already present
        // (compared without regard to ASCII case) is not copied again.
        QString skipWhenPresent;
    };

    // Copies the rows of each table of the file at `sourcePath`, which is
    // opened read-only and never written, into this file, all in one
    // transaction: every table is copied or nothing is. Long values of the
    // copied rows come along, and any the source kept in their cells are
    // put into this file's side tables. The copied rows keep their change
    // stamps (see ChangeStamps::carryFrom).
    void copyRowsFrom(const QString &sourcePath, const FileKey &sourceKey,
                      const QList<RowCopy> &copies);

    // Converts a file of the earlier form, whose long values are held in
    // their cells, to values kept in pieces (see LongValues); a file that
    // cannot be written is left as it is.
    void moveLongValuesToPieces();

    // Rows of a table.
    qint64 rowCount(const QString &table) const;
    // Reads every page of the file and checks its structure; throws
    // DbError(Damaged) with the first fault found.
    void checkIntegrity() const;
    // Checks that every long value's pieces add up to its size, without
    // reading their bytes; throws DbError(Damaged) when one does not.
    void checkLongValues() const;

    sqlite3 *handle() const { return db_; }

private:
    sqlite3 *db_ = nullptr;
};
