/*
 * Builds the SQL that keeps side tables of row identities, change times and per-writer versions
 * for the tracked tables, plus the insert, update and delete triggers that fill them. layoutOf
 * tells which form a schema's side tables have: none, the first form without a Version column, or
 * the current form. The query builders read every form as the current one, so callers always get
 * RowID, Uid, Changed and Version. install converts a first-form file, creates the tables, makes
 * every trigger anew and stamps rows already present; upgradeOnOpen runs it in one immediate
 * transaction when installed() finds something missing. carryFrom runs after rows were copied from
 * an attached schema and puts the source's stamps in place of the fresh ones the triggers gave.
 */
#include "ChangeStamps.h"

#include "Sqlite.h"

namespace {

// The writer table holds one row, Slot 1, whose Id is the name of the writer of the file's last
// change.
const QString Stamps = QStringLiteral("LarkspenStamps");
const QString Tombstones = QStringLiteral("LarkspenTombstones");
const QString Writer = QStringLiteral("LarkspenWriter");

// Makes an SQL string literal by doubling each single quote: O'Hara becomes 'O''Hara'.
QString quotedText(const QString &text)
{
    return QStringLiteral("'%1'").arg(QString(text).replace(QLatin1Char('\''), QLatin1String("''")));
}

// Only tables count, not views or triggers. The schema name is quoted into the SQL text because a
// schema cannot be bound as a parameter.
bool tableExists(sqlite3 *db, const QString &schema, const QString &table)
{
    Sqlite::Statement probe(db, QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'table' AND name = ?")
                                    .arg(Sqlite::quoteIdentifier(schema)));
    probe.bind(1, table);
    return probe.step();
}

QStringList columnsOf(sqlite3 *db, const QString &table, const QString &schema = QStringLiteral("main"))
{
    Sqlite::Statement info(db, QStringLiteral("SELECT name FROM pragma_table_info(?, ?)"));
    info.bind(1, table);
    info.bind(2, schema);
    QStringList names;
    while (info.step())
        names << info.column(0).toString();
    return names;
}

// A save that changes nothing leaves the stamp alone, so re-saving a record
// on one machine never makes it look changed against the other copy.
QString changedCondition(sqlite3 *db, const QString &table)
{
    // For columns ID and Description this gives old."ID" IS NOT new."ID" OR old."Description" IS
    // NOT new."Description". IS NOT treats two NULLs as equal, so NULL to NULL is no change. The
    // columns are read when the trigger is made, which is one reason install makes every trigger
    // anew.
    QStringList differs;
    for (const QString &column : columnsOf(db, table)) {
        const QString c = Sqlite::quoteIdentifier(column);
        differs << QStringLiteral("old.%1 IS NOT new.%1").arg(c);
    }
    return differs.join(QStringLiteral(" OR "));
}

// None when either side table is missing; First when both exist but the stamps lack Version;
// Current otherwise.
enum class Layout { None, First, Current };

// Stamps of the first form kept a change time and the time both copies last
// agreed on; the file then has no Version column.
Layout layoutOf(sqlite3 *db, const QString &schema)
{
    if (!tableExists(db, schema, Stamps) || !tableExists(db, schema, Tombstones))
        return Layout::None;
    return columnsOf(db, Stamps, schema).contains(QStringLiteral("Version")) ? Layout::Current : Layout::First;
}

// A version that keeps what a stamp of the first form told: the version
// both copies agreed on, and whether the row changed after it. Two rows
// changed after it stand apart; a deletion stands apart from every change,
// so their times decide as they did.
QString firstFormVersion()
{
    // Synced 100 and Changed 250 give {"s":100,"c250":1}; Synced 100 and Changed 90 give
    // {"s":100}; Synced 0 with no later change gives {}. Naming the key after the change time
    // keeps two changes made at different times apart.
    return QStringLiteral("CASE WHEN Changed > Synced THEN json_object('s', Synced, 'c' || Changed, 1) "
                          "WHEN Synced > 0 THEN json_object('s', Synced) ELSE '{}' END");
}

QString firstFormTombstoneVersion()
{
    // Deleted 300 gives {"d300":1}, a key no change version carries.
    return QStringLiteral("json_object('d' || Deleted, 1)");
}

// The row's version with one more change of the writing handle's writer.
QString bumpedVersion(const QString &version)
{
    // The writer name goes in double quotes inside the JSON path, so it is read as one member
    // name. With writer ab12, {"ab12":2} becomes {"ab12":3}, and a writer not yet present starts
    // from 0 and gets 1.
    const QString path = QStringLiteral("'$.\"' || larkspen_writer() || '\"'");
    return QStringLiteral("json_set(%1, %2, coalesce(json_extract(%1, %2), 0) + 1)").arg(version, path);
}

// The file names the writer of its last change: a copy written into its
// place by something else then shows another name (see Connection).
QString claimWriter()
{
    // Updating only when the name differs leaves the row alone on repeated writes by the same
    // handle. Every trigger body runs this first.
    return QStringLiteral("UPDATE %1 SET Id = larkspen_writer() WHERE Id IS NOT larkspen_writer();")
        .arg(Sqlite::quoteIdentifier(Writer));
}

QString triggerName(const QString &kind, const QString &table)
{
    // For kind Add and table Notes the trigger is LarkspenStampAdd_Notes; triggersCurrent finds
    // them by this LarkspenStamp prefix.
    return Sqlite::quoteIdentifier(QStringLiteral("LarkspenStamp") + kind + QLatin1Char('_') + table);
}

void installTriggers(sqlite3 *db, const QString &table)
{
    const QString t = Sqlite::quoteIdentifier(table);
    const QString stamps = Sqlite::quoteIdentifier(Stamps);
    const QString tombs = Sqlite::quoteIdentifier(Tombstones);
    const QString tableText = quotedText(table);
    const QString now = ChangeStamps::nowSql();
    // A new row gets a random identity of 32 hex digits, the current time and the version
    // {writer:1}. INSERT OR REPLACE overwrites any stamp still held under the same (Tbl, RowID).
    Sqlite::exec(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN %7"
                                    "INSERT OR REPLACE INTO %3 (Tbl, RowID, Uid, Changed, Version) "
                                    "VALUES (%4, new.rowid, lower(hex(randomblob(16))), %5, %6); END;")
                         .arg(triggerName(QStringLiteral("Add"), table), t, stamps, tableText, now,
                              bumpedVersion(QStringLiteral("'{}'")), claimWriter()));
    // Fires only when some column differs, and then moves the time and this writer's count
    // forward.
    Sqlite::exec(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE ON %2 WHEN %6 BEGIN %8"
                                    "UPDATE %3 SET Changed = %5, Version = %7 WHERE Tbl = %4 AND RowID = new.rowid; END;")
                         .arg(triggerName(QStringLiteral("Change"), table), t, stamps, tableText, now,
                              changedCondition(db, table), bumpedVersion(QStringLiteral("Version")), claimWriter()));
    // The stamp is copied into a tombstone with the deletion time and a bumped version before it
    // is deleted, because the copy reads it. A row that had no stamp leaves no tombstone, since
    // the SELECT finds nothing.
    Sqlite::exec(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN %8"
                                    "INSERT OR REPLACE INTO %4 (Tbl, Uid, Deleted, Version) "
                                    "SELECT Tbl, Uid, %5, %7 FROM %3 WHERE Tbl = %6 AND RowID = old.rowid; "
                                    "DELETE FROM %3 WHERE Tbl = %6 AND RowID = old.rowid; END;")
                         .arg(triggerName(QStringLiteral("Drop"), table), t, stamps, tombs, now, tableText,
                              bumpedVersion(QStringLiteral("Version")), claimWriter()));
}

void dropTriggers(sqlite3 *db)
{
    // Goes by name over every tracked table, including tables the file lacks; IF EXISTS makes
    // those drops do nothing.
    for (const QString &table : ChangeStamps::trackedTables())
        for (const QString &kind : {QStringLiteral("Add"), QStringLiteral("Change"), QStringLiteral("Drop")})
            Sqlite::exec(db, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(triggerName(kind, table)));
}

// Triggers of an earlier form (that counted changes under a name kept in
// the file) are made again.
bool triggersCurrent(sqlite3 *db, const QString &schema)
{
    // Any stamp trigger whose SQL does not call larkspen_writer() marks the set as old. A file
    // with no stamp triggers at all counts as current here.
    Sqlite::Statement old(db, QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'trigger' "
                                             "AND name LIKE 'LarkspenStamp%' AND sql NOT LIKE '%larkspen_writer()%'")
                                  .arg(Sqlite::quoteIdentifier(schema)));
    return !old.step();
}

void convertFirstForm(sqlite3 *db)
{
    // The triggers name the column that goes.
    dropTriggers(db);
    const QString stamps = Sqlite::quoteIdentifier(Stamps);
    const QString tombs = Sqlite::quoteIdentifier(Tombstones);
    // Version is filled while Synced still exists, because firstFormVersion reads it; only after
    // that is Synced dropped. Tombstones keep their columns and only gain Version.
    Sqlite::exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN Version TEXT NOT NULL DEFAULT '{}';"
                                    "UPDATE %1 SET Version = %2;"
                                    "ALTER TABLE %1 DROP COLUMN Synced;"
                                    "ALTER TABLE %3 ADD COLUMN Version TEXT NOT NULL DEFAULT '{}';"
                                    "UPDATE %3 SET Version = %4;")
                         .arg(stamps, firstFormVersion(), tombs, firstFormTombstoneVersion()));
}

// Rows that were there before the stamps get an identity made of what they
// are, so that two copies of one older file, each opened for the first time
// on its own machine, still name their rows alike. Their time is 0 and they
// count no change: any change made later follows from them.
QString existingRowsQuery(sqlite3 *db, const QString &table, const QString &schema = QStringLiteral("main"))
{
    // The label is Description when the table has one, else its second column, else rowid.
    const QStringList columns = columnsOf(db, table, schema);
    const QString label = columns.contains(QStringLiteral("Description")) ? QStringLiteral("Description")
                                                                         : columns.value(1, QStringLiteral("rowid"));
    // Notes row 12 with Description "Shopping list for the week" gets lower(hex('Notes:12:Shopping
    // list fo')). The result depends only on the row's content, so the same older file names its
    // rows alike on any machine. coalesce keeps a NULL label from making the whole Uid NULL.
    return QStringLiteral("SELECT rowid AS RowID, lower(hex(%1 || ':' || rowid || ':' || substr(coalesce(%2, ''), 1, 16))) "
                          "AS Uid, 0 AS Changed, '{}' AS Version FROM %3.%4")
        .arg(quotedText(table), Sqlite::quoteIdentifier(label), Sqlite::quoteIdentifier(schema),
             Sqlite::quoteIdentifier(table));
}

void stampExistingRows(sqlite3 *db, const QString &table)
{
    // INSERT OR IGNORE leaves rows that already have a stamp, or whose Uid is taken, as they are,
    // so running install again changes no stamp. The selected Tbl followed by the four query
    // columns matches the column list in order.
    Sqlite::exec(db, QStringLiteral("INSERT OR IGNORE INTO %1 (Tbl, RowID, Uid, Changed, Version) SELECT %2, * FROM (%3)")
                         .arg(Sqlite::quoteIdentifier(Stamps), quotedText(table), existingRowsQuery(db, table)));
}

} // namespace

QString ChangeStamps::stampsTable()
{
    return Stamps;
}

QString ChangeStamps::tombstonesTable()
{
    return Tombstones;
}

QString ChangeStamps::writerTable()
{
    return Writer;
}

const QStringList &ChangeStamps::trackedTables()
{
    static const QStringList tables = {QStringLiteral("Categories"), QStringLiteral("Notes"),
                                       QStringLiteral("Documents"), QStringLiteral("Reminders"),
                                       QStringLiteral("FrmFill")};
    return tables;
}

QString ChangeStamps::nowSql()
{
    // 2440587.5 is the Julian day of 1970-01-01 00:00 UTC. Noon on 1970-01-02 is Julian day
    // 2440589.0, which gives 1.5 days, so 129600000 ms.
    return QStringLiteral("CAST(round((julianday('now') - 2440587.5) * 86400000) AS INTEGER)");
}

// The layout is read on each call, so a schema converted in the meantime is read in its new form.
QString ChangeStamps::stampsQuery(sqlite3 *db, const QString &table, const QString &schema)
{
    const QString from = QStringLiteral("%1.%2 WHERE Tbl = %3")
                             .arg(Sqlite::quoteIdentifier(schema), Sqlite::quoteIdentifier(Stamps), quotedText(table));
    switch (layoutOf(db, schema)) {
    case Layout::None:
        // A file without stamps reports the identities its first read-write open will give, so an
        // unstamped copy can be compared with a stamped one.
        return existingRowsQuery(db, table, schema);
    case Layout::First:
        return QStringLiteral("SELECT RowID, Uid, Changed, %1 AS Version FROM %2").arg(firstFormVersion(), from);
    case Layout::Current:
        break;
    }
    return QStringLiteral("SELECT RowID, Uid, Changed, Version FROM %1").arg(from);
}

QString ChangeStamps::tombstonesQuery(sqlite3 *db, const QString &table, const QString &schema)
{
    const QString from = QStringLiteral("%1.%2 WHERE Tbl = %3")
                             .arg(Sqlite::quoteIdentifier(schema), Sqlite::quoteIdentifier(Tombstones), quotedText(table));
    switch (layoutOf(db, schema)) {
    case Layout::None:
        // WHERE 0 gives no rows but keeps the three column names, so the result can still be used
        // in a UNION ALL or as a FROM source.
        return QStringLiteral("SELECT NULL AS Uid, NULL AS Deleted, NULL AS Version WHERE 0");
    case Layout::First:
        return QStringLiteral("SELECT Uid, Deleted, %1 AS Version FROM %2").arg(firstFormTombstoneVersion(), from);
    case Layout::Current:
        break;
    }
    return QStringLiteral("SELECT Uid, Deleted, Version FROM %1").arg(from);
}

// Looks only in main. A file without side tables, or a row without a stamp, gives the empty text.
QString ChangeStamps::uidOf(sqlite3 *db, const QString &table, qint64 rowid)
{
    if (layoutOf(db, QStringLiteral("main")) == Layout::None)
        return QString();
    Sqlite::Statement find(db, QStringLiteral("SELECT Uid FROM %1 WHERE Tbl = ? AND RowID = ?")
                                   .arg(Sqlite::quoteIdentifier(Stamps)));
    find.bind(1, table);
    find.bind(2, rowid);
    return find.step() ? find.column(0).toString() : QString();
}

// Uid is UNIQUE in the stamps table, so at most one row matches; no match gives 0.
qint64 ChangeStamps::rowidOf(sqlite3 *db, const QString &table, const QString &uid)
{
    if (layoutOf(db, QStringLiteral("main")) == Layout::None)
        return 0;
    Sqlite::Statement find(db, QStringLiteral("SELECT RowID FROM %1 WHERE Tbl = ? AND Uid = ?")
                                   .arg(Sqlite::quoteIdentifier(Stamps)));
    find.bind(1, table);
    find.bind(2, uid);
    return find.step() ? find.column(0).toLongLong() : 0;
}

// All three must hold: a Version column, the writer table, and no trigger of the old form.
bool ChangeStamps::installed(sqlite3 *db, const QString &schema)
{
    return layoutOf(db, schema) == Layout::Current && tableExists(db, schema, Writer) && triggersCurrent(db, schema);
}

void ChangeStamps::install(sqlite3 *db)
{
    // Converting comes before the CREATE IF NOT EXISTS statements, which would leave a first-form
    // table as it is.
    if (layoutOf(db, QStringLiteral("main")) == Layout::First)
        convertFirstForm(db);
    // The CHECK on Slot keeps the writer table to a single row. INSERT OR IGNORE names a writer
    // only once, so a repeated install keeps the existing name.
    Sqlite::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Tbl TEXT NOT NULL, RowID INTEGER NOT NULL, "
                                    "Uid TEXT NOT NULL UNIQUE, Changed INTEGER NOT NULL, "
                                    "Version TEXT NOT NULL DEFAULT '{}', PRIMARY KEY (Tbl, RowID)) WITHOUT ROWID;"
                                    "CREATE TABLE IF NOT EXISTS %2 (Tbl TEXT NOT NULL, Uid TEXT NOT NULL, "
                                    "Deleted INTEGER NOT NULL, Version TEXT NOT NULL DEFAULT '{}', "
                                    "PRIMARY KEY (Tbl, Uid)) WITHOUT ROWID;"
                                    "CREATE TABLE IF NOT EXISTS %3 (Slot INTEGER PRIMARY KEY CHECK (Slot = 1), "
                                    "Id TEXT NOT NULL);"
                                    "INSERT OR IGNORE INTO %3 (Slot, Id) VALUES (1, lower(hex(randomblob(8))));")
                         .arg(Sqlite::quoteIdentifier(Stamps), Sqlite::quoteIdentifier(Tombstones),
                              Sqlite::quoteIdentifier(Writer)));
    // Every trigger is dropped and made again, so old-form triggers are replaced and
    // changedCondition sees the current columns.
    dropTriggers(db);
    for (const QString &table : trackedTables()) {
        // A tracked table that this file lacks gets neither stamps nor triggers.
        if (!tableExists(db, QStringLiteral("main"), table))
            continue;
        stampExistingRows(db, table);
        installTriggers(db, table);
    }
}

void ChangeStamps::upgradeOnOpen(sqlite3 *db)
{
    if (installed(db))
        return;
    try {
        // IMMEDIATE takes the write lock at the start. Everything install does is then committed
        // together, or rolled back in the catch below.
        Sqlite::exec(db, QStringLiteral("BEGIN IMMEDIATE"));
        install(db);
        Sqlite::exec(db, QStringLiteral("COMMIT"));
    } catch (const DbError &) {
        // Read-only (or busy): the file works as before; a later read-write
        // open adds what is missing.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// Reads the single writer row; the text is empty when the table or its row is missing.
QString ChangeStamps::lastWriter(sqlite3 *db)
{
    if (!tableExists(db, QStringLiteral("main"), Writer))
        return QString();
    Sqlite::Statement find(db, QStringLiteral("SELECT Id FROM %1").arg(Sqlite::quoteIdentifier(Writer)));
    return find.step() ? find.column(0).toString() : QString();
}

void ChangeStamps::renewWriter(sqlite3 *db)
{
    // Replaces Slot 1 with a fresh random name of 16 hex digits.
    Sqlite::exec(db, QStringLiteral("INSERT OR REPLACE INTO %1 (Slot, Id) VALUES (1, lower(hex(randomblob(8))))")
                         .arg(Sqlite::quoteIdentifier(Writer)));
}

void ChangeStamps::carryFrom(sqlite3 *db, const QString &schema)
{
    // Carrying needs current side tables in main; without them this does nothing.
    if (!installed(db))
        return;
    const QString from = Sqlite::quoteIdentifier(schema) + QLatin1Char('.');
    const QString stamps = Sqlite::quoteIdentifier(Stamps);
    // The source's stamps, or for an older source the identities its own
    // first read-write open would give its rows, so that two machines that
    // upgrade copies of one older file still name their rows alike.
    QStringList parts;
    QStringList tombstones;
    for (const QString &table : trackedTables()) {
        // Only tables present in both schemas are carried.
        if (!tableExists(db, schema, table) || !tableExists(db, QStringLiteral("main"), table))
            continue;
        parts << QStringLiteral("SELECT %1 AS Tbl, RowID, Uid, Changed, Version FROM (%2)")
                     .arg(quotedText(table), stampsQuery(db, table, schema));
        tombstones << QStringLiteral("SELECT %1, Uid, Deleted, Version FROM (%2)")
                          .arg(quotedText(table), tombstonesQuery(db, table, schema));
    }
    // When no table is shared there is nothing to carry, and the joined query text would be empty.
    if (parts.isEmpty())
        return;
    // All source stamps go into one temp table, so the statements below join against a single
    // source.
    Sqlite::exec(db, QStringLiteral("CREATE TEMP TABLE larkspen_source_stamps AS %1").arg(parts.join(QStringLiteral(" UNION ALL "))));
    // Identities are unique: the fresh ones of the copied rows make way first.
    Sqlite::exec(db, QStringLiteral("CREATE TEMP TABLE larkspen_carried AS "
                                    "SELECT m.Tbl AS Tbl, m.RowID AS RowID, s.Uid AS Uid, s.Changed AS Changed, "
                                    "s.Version AS Version FROM main.%1 AS m JOIN temp.larkspen_source_stamps AS s "
                                    "ON s.Tbl = m.Tbl AND s.RowID = m.RowID WHERE m.Tbl <> 'Categories' "
                                    "UNION ALL SELECT 'Categories', mc.ID, s.Uid, s.Changed, s.Version "
                                    "FROM main.Categories AS mc JOIN %2Categories AS sc "
                                    "ON sc.Description = mc.Description COLLATE NOCASE "
                                    "JOIN temp.larkspen_source_stamps AS s ON s.Tbl = 'Categories' AND s.RowID = sc.ID "
                                    "GROUP BY mc.ID;"
                                    "DELETE FROM main.%1 WHERE Uid IN (SELECT Uid FROM temp.larkspen_carried) "
                                    "OR (Tbl, RowID) IN (SELECT Tbl, RowID FROM temp.larkspen_carried);"
                                    "INSERT INTO main.%1 (Tbl, RowID, Uid, Changed, Version) "
                                    "SELECT Tbl, RowID, Uid, Changed, Version FROM temp.larkspen_carried;"
                                    "DROP TABLE temp.larkspen_carried;"
                                    "DROP TABLE temp.larkspen_source_stamps;")
                         .arg(stamps, from));
    // A tombstone main already holds under the same (Tbl, Uid) is overwritten by the source's.
    Sqlite::exec(db, QStringLiteral("INSERT OR REPLACE INTO main.%1 (Tbl, Uid, Deleted, Version) %2")
                         .arg(Sqlite::quoteIdentifier(Tombstones), tombstones.join(QStringLiteral(" UNION ALL "))));
}
