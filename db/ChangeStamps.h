#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

// Every row of the tables a merge of two copies of the database works on
// carries a stable random identity and the time of its last change, and
// every deleted row leaves a tombstone (identity and time). They live in two
// side tables of the same file kept by triggers, so the tables the program
// reads stay as they are and every write (the program's own, plain SQL)
// stamps its rows. Compaction and backups copy them with the file.
namespace ChangeStamps {

QString stampsTable();
QString tombstonesTable();

// The tables whose rows are stamped, parents before the rows that refer to
// them (a document names its record).
const QStringList &trackedTables();

// The SQL that gives the current time in milliseconds since 1970 (UTC).
QString nowSql();

// A query giving RowID, Uid, Changed and Synced of every row of `table`:
// the stamps, or for a file without them (never opened for writing since)
// the identities its first read-write open will give its rows.
QString stampsQuery(sqlite3 *db, const QString &table);

// A row's identity, or the empty text when it has none; and the row that
// carries an identity, or 0.
QString uidOf(sqlite3 *db, const QString &table, qint64 rowid);
qint64 rowidOf(sqlite3 *db, const QString &table, const QString &uid);

// Whether the side tables exist in the given schema of the handle.
bool installed(sqlite3 *db, const QString &schema = QStringLiteral("main"));

// Creates the side tables and triggers and stamps the rows already there.
// Runs inside the caller's transaction; safe to repeat.
void install(sqlite3 *db);

// Gives a file written before stamps existed its side tables, in one
// transaction. A file that cannot be written is left as it is.
void upgradeOnOpen(sqlite3 *db);

// After the rows of a file attached as `schema` were copied into this one
// (whose triggers stamped them anew), gives them back their identities and
// times, and takes over the tombstones. Rows copied with their ID keep it;
// categories, which get new IDs, are matched by name.
void carryFrom(sqlite3 *db, const QString &schema);

} // namespace ChangeStamps
