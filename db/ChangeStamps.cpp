#include "ChangeStamps.h"

#include "Sqlite.h"

namespace {

const QString Stamps = QStringLiteral("LarkspenStamps");
const QString Tombstones = QStringLiteral("LarkspenTombstones");

QString quotedText(const QString &text)
{
    return QStringLiteral("'%1'").arg(QString(text).replace(QLatin1Char('\''), QLatin1String("''")));
}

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
    QStringList differs;
    for (const QString &column : columnsOf(db, table)) {
        const QString c = Sqlite::quoteIdentifier(column);
        differs << QStringLiteral("old.%1 IS NOT new.%1").arg(c);
    }
    return differs.join(QStringLiteral(" OR "));
}

void installTriggers(sqlite3 *db, const QString &table)
{
    const QString t = Sqlite::quoteIdentifier(table);
    const QString stamps = Sqlite::quoteIdentifier(Stamps);
    const QString tombs = Sqlite::quoteIdentifier(Tombstones);
    const QString tableText = quotedText(table);
    const QString now = ChangeStamps::nowSql();
    Sqlite::exec(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN "
                                    "INSERT OR REPLACE INTO %3 (Tbl, RowID, Uid, Changed, Synced) "
                                    "VALUES (%4, new.rowid, lower(hex(randomblob(16))), %5, %5); END;")
                         .arg(Sqlite::quoteIdentifier(QStringLiteral("LarkspenStampAdd_") + table), t, stamps,
                              tableText, now));
    Sqlite::exec(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE ON %2 WHEN %6 BEGIN "
                                    "UPDATE %3 SET Changed = %5 WHERE Tbl = %4 AND RowID = new.rowid; END;")
                         .arg(Sqlite::quoteIdentifier(QStringLiteral("LarkspenStampChange_") + table), t, stamps,
                              tableText, now, changedCondition(db, table)));
    Sqlite::exec(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN "
                                    "INSERT OR REPLACE INTO %4 (Tbl, Uid, Deleted) "
                                    "SELECT Tbl, Uid, %5 FROM %3 WHERE Tbl = %6 AND RowID = old.rowid; "
                                    "DELETE FROM %3 WHERE Tbl = %6 AND RowID = old.rowid; END;")
                         .arg(Sqlite::quoteIdentifier(QStringLiteral("LarkspenStampDrop_") + table), t, stamps, tombs,
                              now, tableText));
}

// Rows that were there before the stamps get an identity made of what they
// are, so that two copies of one older file, each opened for the first time
// on its own machine, still name their rows alike. Their time is 0: any
// change made later wins over them.
QString existingRowsQuery(sqlite3 *db, const QString &table, const QString &schema = QStringLiteral("main"))
{
    const QStringList columns = columnsOf(db, table, schema);
    const QString label = columns.contains(QStringLiteral("Description")) ? QStringLiteral("Description")
                                                                         : columns.value(1, QStringLiteral("rowid"));
    return QStringLiteral("SELECT rowid AS RowID, lower(hex(%1 || ':' || rowid || ':' || substr(coalesce(%2, ''), 1, 16))) "
                          "AS Uid, 0 AS Changed, 0 AS Synced FROM %3.%4")
        .arg(quotedText(table), Sqlite::quoteIdentifier(label), Sqlite::quoteIdentifier(schema),
             Sqlite::quoteIdentifier(table));
}

void stampExistingRows(sqlite3 *db, const QString &table)
{
    Sqlite::exec(db, QStringLiteral("INSERT OR IGNORE INTO %1 (Tbl, RowID, Uid, Changed, Synced) SELECT %2, * FROM (%3)")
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

const QStringList &ChangeStamps::trackedTables()
{
    static const QStringList tables = {QStringLiteral("Categories"), QStringLiteral("Notes"),
                                       QStringLiteral("Documents"), QStringLiteral("Reminders"),
                                       QStringLiteral("FrmFill")};
    return tables;
}

QString ChangeStamps::nowSql()
{
    return QStringLiteral("CAST(round((julianday('now') - 2440587.5) * 86400000) AS INTEGER)");
}

QString ChangeStamps::stampsQuery(sqlite3 *db, const QString &table)
{
    if (!installed(db))
        return existingRowsQuery(db, table);
    return QStringLiteral("SELECT RowID, Uid, Changed, Synced FROM %1 WHERE Tbl = %2")
        .arg(Sqlite::quoteIdentifier(Stamps), quotedText(table));
}

QString ChangeStamps::uidOf(sqlite3 *db, const QString &table, qint64 rowid)
{
    if (!installed(db))
        return QString();
    Sqlite::Statement find(db, QStringLiteral("SELECT Uid FROM %1 WHERE Tbl = ? AND RowID = ?")
                                   .arg(Sqlite::quoteIdentifier(Stamps)));
    find.bind(1, table);
    find.bind(2, rowid);
    return find.step() ? find.column(0).toString() : QString();
}

qint64 ChangeStamps::rowidOf(sqlite3 *db, const QString &table, const QString &uid)
{
    if (!installed(db))
        return 0;
    Sqlite::Statement find(db, QStringLiteral("SELECT RowID FROM %1 WHERE Tbl = ? AND Uid = ?")
                                   .arg(Sqlite::quoteIdentifier(Stamps)));
    find.bind(1, table);
    find.bind(2, uid);
    return find.step() ? find.column(0).toLongLong() : 0;
}

bool ChangeStamps::installed(sqlite3 *db, const QString &schema)
{
    return tableExists(db, schema, Stamps) && tableExists(db, schema, Tombstones);
}

void ChangeStamps::install(sqlite3 *db)
{
    // Synced: the time of the version both copies last agreed on, which tells
    // a change made on one side from a change made on both.
    Sqlite::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Tbl TEXT NOT NULL, RowID INTEGER NOT NULL, "
                                    "Uid TEXT NOT NULL UNIQUE, Changed INTEGER NOT NULL, Synced INTEGER NOT NULL, "
                                    "PRIMARY KEY (Tbl, RowID)) WITHOUT ROWID;"
                                    "CREATE TABLE IF NOT EXISTS %2 (Tbl TEXT NOT NULL, Uid TEXT NOT NULL, "
                                    "Deleted INTEGER NOT NULL, PRIMARY KEY (Tbl, Uid)) WITHOUT ROWID;")
                         .arg(Sqlite::quoteIdentifier(Stamps), Sqlite::quoteIdentifier(Tombstones)));
    for (const QString &table : trackedTables()) {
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
        Sqlite::exec(db, QStringLiteral("BEGIN IMMEDIATE"));
        install(db);
        Sqlite::exec(db, QStringLiteral("COMMIT"));
    } catch (const DbError &) {
        // Read-only (or busy): the file works as before; a later read-write
        // open adds the stamps.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void ChangeStamps::carryFrom(sqlite3 *db, const QString &schema)
{
    if (!installed(db))
        return;
    const QString from = Sqlite::quoteIdentifier(schema) + QLatin1Char('.');
    const QString stamps = Sqlite::quoteIdentifier(Stamps);
    // The source's stamps, or for an older source the identities its own
    // first read-write open would give its rows, so that two machines that
    // upgrade copies of one older file still name their rows alike.
    QString sourceStamps;
    if (installed(db, schema)) {
        sourceStamps = QStringLiteral("SELECT Tbl, RowID, Uid, Changed, Synced FROM %1%2").arg(from, stamps);
    } else {
        QStringList parts;
        for (const QString &table : trackedTables())
            if (tableExists(db, schema, table) && tableExists(db, QStringLiteral("main"), table))
                parts << QStringLiteral("SELECT %1 AS Tbl, * FROM (%2)").arg(quotedText(table),
                                                                      existingRowsQuery(db, table, schema));
        if (parts.isEmpty())
            return;
        sourceStamps = parts.join(QStringLiteral(" UNION ALL "));
    }
    Sqlite::exec(db, QStringLiteral("CREATE TEMP TABLE larkspen_source_stamps AS %1").arg(sourceStamps));
    // Identities are unique: the fresh ones of the copied rows make way first.
    Sqlite::exec(db, QStringLiteral("CREATE TEMP TABLE larkspen_carried AS "
                                    "SELECT m.Tbl AS Tbl, m.RowID AS RowID, s.Uid AS Uid, s.Changed AS Changed, "
                                    "s.Synced AS Synced FROM main.%1 AS m JOIN temp.larkspen_source_stamps AS s "
                                    "ON s.Tbl = m.Tbl AND s.RowID = m.RowID WHERE m.Tbl <> 'Categories' "
                                    "UNION ALL SELECT 'Categories', mc.ID, s.Uid, s.Changed, s.Synced "
                                    "FROM main.Categories AS mc JOIN %2Categories AS sc "
                                    "ON sc.Description = mc.Description COLLATE NOCASE "
                                    "JOIN temp.larkspen_source_stamps AS s ON s.Tbl = 'Categories' AND s.RowID = sc.ID "
                                    "GROUP BY mc.ID;"
                                    "DELETE FROM main.%1 WHERE Uid IN (SELECT Uid FROM temp.larkspen_carried) "
                                    "OR (Tbl, RowID) IN (SELECT Tbl, RowID FROM temp.larkspen_carried);"
                                    "INSERT INTO main.%1 SELECT * FROM temp.larkspen_carried;"
                                    "DROP TABLE temp.larkspen_carried;"
                                    "DROP TABLE temp.larkspen_source_stamps;")
                         .arg(stamps, from));
    if (installed(db, schema))
        Sqlite::exec(db, QStringLiteral("INSERT OR REPLACE INTO main.%1 SELECT * FROM %2%1")
                             .arg(Sqlite::quoteIdentifier(Tombstones), from));
}
