// Merging two copies of a database of 100,000 records (or the number given),
// each changed apart by 1,000 writes: 800 edits (100 of them of the same
// records on both sides), 100 new records and 100 deletions. Held against a
// plain SQL scan of every record of the same file in the same run.

#include "BenchTiming.h"

#include "db/Connection.h"
#include "db/DatabaseMerge.h"
#include "db/DbPassword.h"
#include "db/Recordset.h"
#include "db/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlcipher/sqlite3.h>

#include <cstdio>

namespace {

void fill(Connection &connection, int rows)
{
    connection.execute(QStringLiteral(
                   "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                   "INSERT INTO Notes (Description, Category, Date, Comment, Link, Note, Email, UserID, Pwd) "
                   "SELECT 'Record ' || i, 'Personal', '1/5/2024', 'A comment of record ' || i, "
                   "'https://www.site' || i || '.example/login', printf('%%.400c', 'n'), 'user' || i || "
                   "'@mail.example', 'user' || i, hex(randomblob(6)) FROM n; COMMIT")
                   .arg(rows));
}

// One side's 1,000 changes; `side` 0 or 1 picks its records, and both edit
// records 0 to 99 of their share.
void change(Connection &connection, int rows, int side, const char *name)
{
    QString sql = QStringLiteral("BEGIN;");
    // With the default 100,000 rows the step is 50. The floor of 4,000 rows in main keeps it at 2
    // or more.
    const int step = rows / 2000;
    for (int k = 0; k < 800; ++k) {
        // The first 100 edits ignore side, so both copies change IDs 1, 51, …, 4951. The rest use
        // 2k + side, even on one side and odd on the other: k = 100 gives 10001 and 10051, and the
        // largest, k = 799 on side 1, gives 79951.
        const int id = k < 100 ? 1 + k * step : 1 + (2 * k + side) * step;
        sql += QStringLiteral("UPDATE Notes SET Comment = 'changed on %1', Description = Description || ' %1' "
                              "WHERE ID = %2;").arg(QLatin1String(name)).arg(id);
    }
    // Deletions count down from rows in steps of 3 and alternate between the sides. Side 0 deletes
    // rows, rows − 6, …, side 1 deletes rows − 3, rows − 9, …. The lowest is rows − 597 (99,403),
    // above every edited ID.
    for (int k = 0; k < 100; ++k)
        sql += QStringLiteral("DELETE FROM Notes WHERE ID = %1;").arg(rows - (2 * k + side) * 3);
    for (int k = 0; k < 100; ++k)
        sql += QStringLiteral("INSERT INTO Notes (Description) VALUES ('new on %1 %2');").arg(QLatin1String(name)).arg(k);
    // All 1,000 statements of a side commit as one transaction.
    connection.execute(sql + QStringLiteral("COMMIT;"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // An argument below 4,000, or one that toInt cannot read and so turns into 0, is raised to
    // 4,000.
    const int rows = argc > 1 ? std::max(4000, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    QTemporaryDir dir;
    const FileKey key(DbPassword::defaultValue());
    const QString a = dir.filePath(QStringLiteral("Larkspen.mdb"));
    const QString b = dir.filePath(QStringLiteral("Larkspen.sync-conflict-20261213-101500-ABCDEFG.mdb"));
    Schema::createEmptyDatabase(a, key);
    {
        Connection connection;
        connection.open(a, key);
        fill(connection, rows);
    }
    // The blocks above end the filling Connection before the copy is made, so both files start
    // alike. Only the two change blocks below make them differ.
    QFile::copy(a, b);
    {
        Connection connection;
        connection.open(a, key);
        change(connection, rows, 0, "desktop");
    }
    {
        Connection connection;
        connection.open(b, key);
        change(connection, rows, 1, "laptop");
    }

    Connection target;
    target.open(a, key);
    // The reference: every column of every record read by SQL.
    const BenchTiming::Timed scan = BenchTiming::medianTimed(3, [] {}, [&] {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(target.handle(), "SELECT * FROM Notes", -1, &st, nullptr);
        qint64 bytes = 0;
        // Adding up every column's byte count makes the scan read every value of every row. The
        // empty-scan message shows if nothing was read.
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                bytes += sqlite3_column_bytes(st, c);
        sqlite3_finalize(st);
        if (bytes == 0)
            std::printf("empty scan\n");
    });

    DatabaseMerge::Outcome outcome;
    QElapsedTimer t;
    // The merge is timed once, for wall and CPU time, against the median of three scans.
    const double cpu = BenchTiming::cpuMs();
    t.start();
    outcome = DatabaseMerge::mergeInto(target, b, key);
    const double wall = BenchTiming::ms(t);
    const double mergeCpu = BenchTiming::cpuMs() - cpu;

    std::printf("records: %d count\n", rows);
    std::printf("merge_ms: %.1f ms\n", wall);
    std::printf("merge_cpu_ms: %.1f ms\n", mergeCpu);
    std::printf("sql_scan_ms: %.1f ms\n", scan.wall);
    std::printf("sql_scan_cpu_ms: %.1f ms\n", scan.cpu);
    // A ratio above 1 means the merge took longer than reading the whole file by SQL.
    std::printf("merge_vs_sql_scan_ratio: %.2f x\n", wall / scan.wall);
    std::printf("merge_vs_sql_scan_cpu_ratio: %.2f x\n", mergeCpu / scan.cpu);
    std::printf("merged_added: %d rows\n", outcome.added);
    std::printf("merged_updated: %d rows\n", outcome.updated);
    std::printf("merged_conflicts: %d rows\n", outcome.conflicts);
    std::printf("merged_deleted: %d rows\n", outcome.deleted);
    return 0;
}
