#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

// Every row of the tables a merge of two copies of the database works on
// carries a stable random identity, the time of its last change and its
// version (see RowVersion), and every deleted row leaves a tombstone
// (identity, time and the version it ended). They live in side tables of
// the same file kept by triggers, so the tables the program reads stay as
// they are and every write (the program's own, plain SQL) stamps its rows.
// The version counts changes per writer: each handle of the program on the
// file writes under a random name of its own (SQL larkspen_writer(), see
// Sqlite), and the file keeps the name of its last change's writer.
// Compaction and backups copy them with the file.
namespace ChangeStamps {

QString stampsTable();
QString tombstonesTable();
QString writerTable();

// The tables whose rows are stamped, parents before the rows that refer to
// them (a document names its record).
const QStringList &trackedTables();

// The SQL that gives the current time in milliseconds since 1970 (UTC).
QString nowSql();

// A query giving RowID, Uid, Changed and Version of every row of `table`
// in `schema`: the stamps, or for a file without them (never opened for
// writing since) what its first read-write open will give its rows.
QString stampsQuery(sqlite3 *db, const QString &table, const QString &schema = QStringLiteral("main"));
// A query giving Uid, Deleted and Version of the tombstones of `table`.
QString tombstonesQuery(sqlite3 *db, const QString &table, const QString &schema = QStringLiteral("main"));

// A row's identity, or the empty text when it has none; and the row that
// carries an identity, or 0.
QString uidOf(sqlite3 *db, const QString &table, qint64 rowid);
qint64 rowidOf(sqlite3 *db, const QString &table, const QString &uid);

// Whether the side tables of this version exist in the given schema.
bool installed(sqlite3 *db, const QString &schema = QStringLiteral("main"));

// Creates the side tables and triggers and stamps the rows already there;
// stamps of an earlier form (a change time and the time both copies last
// agreed on) become versions that keep what they told. Runs inside the
// caller's transaction; safe to repeat.
void install(sqlite3 *db);

// Gives a file written before stamps existed (or with stamps of an earlier
// form) what it lacks, in one transaction. A file that cannot be written is
// left as it is.
void upgradeOnOpen(sqlite3 *db);
// The writer name of the file's last change, or empty.
QString lastWriter(sqlite3 *db);
// Gives the file a writer name of its own (a copy made of it must not read
// as the original written in place). Inside the caller's transaction.
void renewWriter(sqlite3 *db);

// After the rows of a file attached as `schema` were copied into this one
// (whose triggers stamped them anew), gives them back their identities,
// times and versions, and takes over the tombstones. Rows copied with their
// ID keep it; categories, which get new IDs, are matched by name.
void carryFrom(sqlite3 *db, const QString &schema);

} // namespace ChangeStamps
