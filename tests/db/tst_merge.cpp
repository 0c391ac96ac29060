// Change stamps kept by triggers, and the merge of another copy of the
// database into the open one.

#include "TestMain.h"

#include "DbFixture.h"
#include "OldFormatFile.h"

#include "db/ChangeStamps.h"
#include "db/DatabaseMerge.h"
#include "db/LongValues.h"
#include "db/WholeFile.h"

#include <QDateTime>
#include <QFile>
#include <QThread>

namespace {

QString key()
{
    return DbFixture::key();
}

// One text from SQL on an open connection.
QString text(Connection &connection, const QString &sql)
{
    Recordset rs;
    rs.open(sql, connection);
    return rs.eof() ? QString() : rs.value(0).toString();
}

// What a user sees of the file: records, their documents (with the bytes),
// reminders and categories, in a stable order.
QString state(Connection &connection)
{
    QStringList parts;
    parts << text(connection, "SELECT group_concat(Description, ',') FROM (SELECT Description FROM Notes ORDER BY Description)");
    parts << text(connection, "SELECT group_concat(x, ',') FROM (SELECT n.Description || '/' || d.Name || ':' || "
                      "coalesce(CASE typeof(d.Data) WHEN 'integer' THEN (SELECT Size FROM LarkspenLongValues "
                      "WHERE ID = d.Data) ELSE octet_length(d.Data) END, 0) AS x "
                      "FROM Documents d JOIN Notes n ON n.ID = d.RecID ORDER BY x)");
    parts << text(connection, "SELECT group_concat(Description, ',') FROM (SELECT Description FROM Reminders ORDER BY Description)");
    parts << text(connection, "SELECT count(*) FROM Categories");
    return parts.join(" | ");
}

// Every change made after the file was copied takes this time, so the
// cases say which side changed later.
void stampAt(Connection &connection, qint64 time)
{
    connection.execute(QStringLiteral("UPDATE LarkspenStamps SET Changed = %1 WHERE Changed > 1000000;"
                              "UPDATE LarkspenTombstones SET Deleted = %1 WHERE Deleted > 1000000")
                   .arg(time));
}

// Two copies of one file whose row "R" of one table goes through a script of
// saves, deletions and merges: "a" saves it on A, "b3" three times on B,
// "a-" deletes it on A, "A>B" merges A into B.
class TwoCopies
{
public:
    TwoCopies(const QString &table, int savesBefore)
        : table_(table)
        , label_(table == "FrmFill" ? "pTitle" : "Description")
    {
        paths_[0] = folder_.file("A.mdb");
        paths_[1] = folder_.file("B.mdb");
        Schema::createEmptyDatabase(paths_[0], key());
        Connection &a = sides_[0];
        a.open(paths_[0], key());
        a.execute("INSERT INTO Notes (ID, Description) VALUES (1, 'Holder')");
        // Saved again and again before the copies part, in more than one run.
        for (int k = 1; k <= savesBefore; ++k) {
            const QString value = k == savesBefore ? QString("R") : QString("R s%1").arg(k);
            if (k == 1) {
                a.execute(table == "Documents"
                              ? QString("INSERT INTO Documents (RecID, Name, Description) VALUES (1, 'r.txt', '%1')").arg(value)
                              : QString("INSERT INTO %1 (%2) VALUES ('%3')").arg(table_, label_, value));
                uid_ = text(a, QString("SELECT Uid FROM LarkspenStamps WHERE Tbl = '%1' "
                                       "AND RowID = (SELECT max(rowid) FROM %1)").arg(table_));
                continue;
            }
            if (k > 2) {
                a.close();
                a.open(paths_[0], key());
            }
            save(0, value);
        }
        a.close();
        QVERIFY(QFile::copy(paths_[0], paths_[1]));
        a.open(paths_[0], key());
        sides_[1].open(paths_[1], key());
    }

    // Runs the script; returns the conflicts its merges found, or -1 when a
    // merge and the merge the other way round disagree.
    int run(const QString &script)
    {
        int conflicts = 0;
        for (const QString &step : script.split(' ', Qt::SkipEmptyParts)) {
            if (step.contains('>')) {
                const int from = step[0] == 'A' ? 0 : 1;
                const int found = merge(from, 1 - from);
                if (found < 0)
                    return -1;
                conflicts += found;
                continue;
            }
            const int side = step[0] == 'a' ? 0 : 1;
            if (step.endsWith('-')) {
                sides_[side].execute(QString("DELETE FROM %1 WHERE rowid = %2").arg(table_).arg(rowid(side)));
            } else {
                for (int n = step.mid(1).isEmpty() ? 1 : step.mid(1).toInt(); n > 0; --n)
                    save(side, QString("R %1%2").arg(step[0]).arg(++changes_[side]));
            }
            // Each change later than the one before, as a user makes them.
            QThread::msleep(3);
        }
        return conflicts;
    }

    // The row's texts on one side, its conflict copies with it.
    QString state(int side)
    {
        return text(sides_[side], QString("SELECT group_concat(%1, ',') FROM (SELECT %1 FROM %2 "
                                          "WHERE %1 LIKE 'R%' ORDER BY %1)").arg(label_, table_));
    }

private:
    qint64 rowid(int side) { return ChangeStamps::rowidOf(sides_[side].handle(), table_, uid_); }

    void save(int side, const QString &value)
    {
        sides_[side].execute(QString("UPDATE %1 SET %2 = '%3' WHERE rowid = %4").arg(table_, label_, value).arg(rowid(side)));
    }

    // Merges one side into the other, after checking on copies of both that
    // the merge the other way round ends alike.
    int merge(int from, int to)
    {
        const QString mirrorFrom = folder_.file(QString("mirror%1-%2.mdb").arg(from).arg(++mirrors_));
        const QString mirrorTo = folder_.file(QString("mirror%1-%2.mdb").arg(to).arg(mirrors_));
        if (!QFile::copy(paths_[from], mirrorFrom) || !QFile::copy(paths_[to], mirrorTo))
            return -1;
        Connection mirror;
        mirror.open(mirrorFrom, key());
        const int mirrorConflicts = DatabaseMerge::mergeInto(mirror, mirrorTo, key()).conflicts;
        const int found = DatabaseMerge::mergeInto(sides_[to], paths_[from], key()).conflicts;
        const QString mirrored = text(mirror, QString("SELECT group_concat(%1, ',') FROM (SELECT %1 FROM %2 "
                                                      "WHERE %1 LIKE 'R%' ORDER BY %1)").arg(label_, table_));
        if (mirrored != state(to) || mirrorConflicts != found) {
            qWarning() << step(from, to) << "gives" << state(to) << found << "the other way round" << mirrored
                       << mirrorConflicts;
            return -1;
        }
        return found;
    }

    static QString step(int from, int to) { return QString("%1>%2").arg(QChar('A' + from)).arg(QChar('A' + to)); }

    TempAppFolder folder_;
    QString table_;
    QString label_;
    QString uid_;
    QString paths_[2];
    Connection sides_[2];
    int changes_[2] = {0, 0};
    int mirrors_ = 0;
};

} // namespace

class TestMerge : public QObject
{
    Q_OBJECT

private slots:
    void stampsFollowWrites()
    {
        DbFixture db;
        db.connection.execute("INSERT INTO Notes (Description) VALUES ('one')");
        const QString uid = text(db.connection, "SELECT Uid FROM LarkspenStamps WHERE Tbl = 'Notes'");
        QCOMPARE(uid.size(), 32);
        db.connection.execute("UPDATE LarkspenStamps SET Changed = 5");
        // A save that changes nothing keeps the stamp; a change moves it.
        db.connection.execute("UPDATE Notes SET Description = 'one'");
        QCOMPARE(text(db.connection, "SELECT Changed FROM LarkspenStamps WHERE Tbl = 'Notes'"), QString("5"));
        db.connection.execute("UPDATE Notes SET Comment = 'x'");
        QVERIFY(text(db.connection, "SELECT Changed FROM LarkspenStamps WHERE Tbl = 'Notes'").toLongLong() > 1000000);
        db.connection.execute("DELETE FROM Notes");
        QCOMPARE(text(db.connection, "SELECT Uid FROM LarkspenTombstones WHERE Tbl = 'Notes'"), uid);
        QCOMPARE(text(db.connection, "SELECT count(*) FROM LarkspenStamps WHERE Tbl = 'Notes'"), QString("0"));
    }

    // An older file gets its stamps on the first read-write open; two copies
    // of it opened apart name their rows alike. Compaction and the upgrade's
    // row copy keep identities and times.
    void stampsAddedToOlderFilesAndCarried()
    {
        TempAppFolder folder;
        const QString a = folder.file("a.mdb");
        const QString b = folder.file("b.mdb");
        makeOldFormat(a, "photo", "document");
        QVERIFY(QFile::copy(a, b));
        QVERIFY(QFile::copy(a, folder.file("never-opened.mdb")));
        QStringList uids;
        for (const QString &path : {a, b}) {
            Connection connection;
            connection.open(path, key());
            QVERIFY(ChangeStamps::installed(connection.handle()));
            uids << text(connection, "SELECT group_concat(Uid) FROM (SELECT Uid FROM LarkspenStamps "
                                "WHERE Tbl IN ('Notes', 'Documents') ORDER BY Tbl, RowID)");
        }
        QCOMPARE(uids[0], uids[1]);
        QCOMPARE(uids[0].count(',') + 1, 3); // two records, one document
        // An upgrade that copies the rows of a copy never opened for writing
        // names them as that copy's own first open would.
        const DatabaseFile::RowCopy oldNotes{"Notes", {{"ID", "ID"}, {"Description", "Description"}}, {}};
        const DatabaseFile::RowCopy oldDocuments{"Documents", {{"ID", "ID"}, {"RecID", "RecID"}, {"Name", "Name"}}, {}};
        {
            Schema::createEmptyDatabase(folder.file("from-older.mdb"), key());
            DatabaseFile fresh;
            fresh.open(folder.file("from-older.mdb"), key());
            fresh.copyRowsFrom(folder.file("never-opened.mdb"), key(), {oldNotes, oldDocuments});
        }
        {
            Connection connection;
            connection.open(folder.file("from-older.mdb"), key(), Connection::Access::ReadOnly);
            QCOMPARE(text(connection, "SELECT group_concat(Uid) FROM (SELECT Uid FROM LarkspenStamps "
                              "WHERE Tbl IN ('Notes', 'Documents') ORDER BY Tbl, RowID)"),
                     uids[0]);
        }

        {
            Connection connection;
            connection.open(a, key());
            connection.execute("UPDATE LarkspenStamps SET Changed = 77 WHERE RowID = 2 AND Tbl = 'Notes';"
                       "DELETE FROM Notes WHERE ID = 2;"
                       "INSERT INTO Categories (Description) VALUES ('Pets')");
        }
        const auto stamps = [](const QString &path) {
            Connection connection;
            connection.open(path, key(), Connection::Access::ReadOnly);
            return text(connection, "SELECT group_concat(Tbl || Uid || Changed) FROM (SELECT * FROM LarkspenStamps "
                            "WHERE Tbl <> 'Categories' ORDER BY Uid)")
                   + text(connection, "SELECT group_concat(Uid) FROM LarkspenTombstones")
                   + text(connection, "SELECT s.Uid FROM LarkspenStamps s JOIN Categories c ON s.RowID = c.ID "
                              "AND s.Tbl = 'Categories' WHERE c.Description = 'Pets'");
        };
        const QString before = stamps(a);
        WholeFile::compactDatabase(a, key(), folder.file("compact.mdb"), key(), true);
        QCOMPARE(stamps(folder.file("compact.mdb")), before);

        Schema::createEmptyDatabase(folder.file("upgraded.mdb"), key());
        DatabaseFile fresh;
        fresh.open(folder.file("upgraded.mdb"), key());
        fresh.execute("DELETE FROM Notes; DELETE FROM Documents; DELETE FROM LarkspenTombstones");
        DatabaseFile::RowCopy notes{"Notes", {{"ID", "ID"}, {"Description", "Description"}, {"Photo", "Photo"}}, {}};
        DatabaseFile::RowCopy documents{"Documents", {{"ID", "ID"}, {"RecID", "RecID"}, {"Name", "Name"}}, {}};
        DatabaseFile::RowCopy categories{"Categories", {{"Description", "Description"}}, "Description"};
        fresh.copyRowsFrom(a, key(), {notes, documents, categories});
        fresh.close();
        QCOMPARE(stamps(folder.file("upgraded.mdb")), before);
    }

    // A file whose stamps are of the first form (a change time and the time
    // both copies last agreed on) keeps what they told: a row changed after
    // the agreed version on one copy only is taken without a conflict, one
    // changed after it on both is a conflict, a deletion against a change
    // goes by time; read as it is from a copy never opened for writing, and
    // converted on the first read-write open.
    void stampsOfTheFirstForm()
    {
        DbFixture a;
        a.connection.execute("INSERT INTO Notes (ID, Description) VALUES (1, 'One'), (2, 'Two'), (3, 'Three'), (4, 'Four')");
        a.connection.close();
        {
            DatabaseFile first;
            first.open(a.path, key());
            QStringList sql;
            for (const QString &table : ChangeStamps::trackedTables())
                for (const QString kind : {"Add", "Change", "Drop"})
                    sql << QString("DROP TRIGGER \"LarkspenStamp%1_%2\"").arg(kind, table);
            sql << "DROP TABLE LarkspenWriter"
                << "ALTER TABLE LarkspenStamps ADD COLUMN Synced INTEGER NOT NULL DEFAULT 100"
                << "ALTER TABLE LarkspenStamps DROP COLUMN Version"
                << "ALTER TABLE LarkspenTombstones DROP COLUMN Version"
                << "UPDATE LarkspenStamps SET Changed = 100"
                // Two saved twice before the copies parted.
                << "UPDATE LarkspenStamps SET Changed = 150 WHERE Tbl = 'Notes' AND RowID = 2";
            first.execute(sql.join(";\n"));
        }
        const QString bPath = a.folder.file("B.mdb");
        QVERIFY(QFile::copy(a.path, bPath));
        const auto changeFirstForm = [](const QString &path, const QString &sql) {
            DatabaseFile first;
            first.open(path, key());
            first.execute(sql);
        };
        changeFirstForm(a.path, "UPDATE Notes SET Description = 'Three A' WHERE ID = 3;"
                                "UPDATE LarkspenStamps SET Changed = 300 WHERE Tbl = 'Notes' AND RowID = 3;"
                                "UPDATE Notes SET Description = 'Four A' WHERE ID = 4;"
                                "UPDATE LarkspenStamps SET Changed = 250 WHERE Tbl = 'Notes' AND RowID = 4");
        changeFirstForm(bPath, "UPDATE Notes SET Description = 'One B' WHERE ID = 1;"
                               "UPDATE LarkspenStamps SET Changed = 200 WHERE Tbl = 'Notes' AND RowID = 1;"
                               "UPDATE Notes SET Description = 'Three B' WHERE ID = 3;"
                               "UPDATE LarkspenStamps SET Changed = 400 WHERE Tbl = 'Notes' AND RowID = 3;"
                               "INSERT INTO LarkspenTombstones SELECT Tbl, Uid, 200 FROM LarkspenStamps "
                               "WHERE Tbl = 'Notes' AND RowID = 4;"
                               "DELETE FROM LarkspenStamps WHERE Tbl = 'Notes' AND RowID = 4;"
                               "DELETE FROM Notes WHERE ID = 4");

        a.connection.open(a.path, key());
        QVERIFY(ChangeStamps::installed(a.connection.handle()));
        QCOMPARE(text(a.connection, "SELECT group_concat(Version, ' ') FROM (SELECT Version FROM LarkspenStamps "
                                    "WHERE Tbl = 'Notes' ORDER BY RowID)"),
                 QString(R"({"s":100} {"s":100,"c150":1} {"s":100,"c300":1} {"s":100,"c250":1})"));
        const DatabaseMerge::Outcome outcome = DatabaseMerge::mergeInto(a.connection, bPath, key());
        QCOMPARE(outcome.conflicts, 1);
        QCOMPARE(outcome.updated, 1);
        QCOMPARE(outcome.deleted, 0); // Four changed after B deleted it
        QCOMPARE(state(a.connection).section(" | ", 0, 0), QString("Four A,One B,Three A (conflict),Three B,Two"));

        // B converted too, then merged the other way round: the same.
        Connection b;
        b.open(bPath, key());
        DatabaseMerge::mergeInto(b, a.path, key());
        QCOMPARE(state(b).section(" | ", 0, 0), QString("Four A,One B,Three A (conflict),Three B,Two"));
    }

    // A copy whose clock said 2100: its times count as made at the merge and
    // are told; nothing of the merge keeps a time in the future, so a later
    // change here wins over it again.
    void futureStampsCountAsMadeAtTheMerge()
    {
        DbFixture a;
        a.connection.execute("INSERT INTO Notes (ID, Description, Link) VALUES (1, 'Bank', 'https://bank.example'), "
                             "(2, 'Beta', NULL)");
        a.connection.close();
        const QString bPath = a.folder.file("B.mdb");
        QVERIFY(QFile::copy(a.path, bPath));
        {
            Connection b;
            b.open(bPath, key());
            b.execute("UPDATE Notes SET Link = 'https://elsewhere.example' WHERE ID = 1; DELETE FROM Notes WHERE ID = 2;"
                      "UPDATE LarkspenStamps SET Changed = 4102444800000 WHERE Tbl = 'Notes' AND RowID = 1;"
                      "UPDATE LarkspenTombstones SET Deleted = 4102444800000");
        }
        a.connection.open(a.path, key());
        a.connection.execute("UPDATE Notes SET Link = 'https://bank.example/login' WHERE ID = 1");
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const DatabaseMerge::Outcome outcome = DatabaseMerge::mergeInto(a.connection, bPath, key());
        QCOMPARE(outcome.future, 2);
        QCOMPARE(outcome.conflicts, 1); // this side's Link kept in the conflict copy
        QVERIFY(text(a.connection, "SELECT max(Changed) FROM LarkspenStamps").toLongLong() <= before + 60000);
        QVERIFY(text(a.connection, "SELECT max(Deleted) FROM LarkspenTombstones").toLongLong() <= before + 60000);
        QCOMPARE(text(a.connection, "SELECT group_concat(Link, ' ') FROM (SELECT Link FROM Notes ORDER BY Description)"),
                 QString("https://elsewhere.example https://bank.example/login"));
    }

    // Many rows changed on both sides in one merge: every one keeps the
    // later change and a conflict copy of the earlier, on the right row.
    // (The merge once kept a reference into its table of rows across the
    // insertion of each conflict copy, which could move the rows: reads of
    // freed memory, now and then a crash.)
    void manyConflictsInOneMerge()
    {
        DbFixture a;
        a.connection.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                             "INSERT INTO Notes (ID, Description) SELECT i, 'R' || i FROM n");
        a.connection.close();
        const QString bPath = a.folder.file("B.mdb");
        QVERIFY(QFile::copy(a.path, bPath));
        a.connection.open(a.path, key());
        a.connection.execute("UPDATE Notes SET Description = Description || ' A'");
        QThread::msleep(3);
        {
            Connection b;
            b.open(bPath, key());
            b.execute("UPDATE Notes SET Description = Description || ' B'");
        }
        const DatabaseMerge::Outcome outcome = DatabaseMerge::mergeInto(a.connection, bPath, key());
        QCOMPARE(outcome.conflicts, 3000);
        QCOMPARE(text(a.connection, "SELECT count(*) FROM Notes"), QString("6000"));
        // Each record holds B's change under its own ID, its copy A's.
        QCOMPARE(text(a.connection, "SELECT count(*) FROM Notes WHERE ID <= 3000 AND Description = 'R' || ID || ' B'"),
                 QString("3000"));
        QCOMPARE(text(a.connection, "SELECT count(DISTINCT Description) FROM Notes WHERE Description LIKE '% A (conflict)'"),
                 QString("3000"));
        QCOMPARE(text(a.connection, "SELECT count(*) FROM Notes n JOIN LarkspenStamps s ON s.Tbl = 'Notes' "
                                    "AND s.RowID = n.ID WHERE n.ID > 3000 AND s.Uid LIKE '%:%'"),
                 QString("3000"));
    }

    void versionsAcrossMerges_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("savesBefore");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected"); // on the side the last merge went into
        QTest::addColumn<int>("conflicts");

        for (int saves : {1, 2, 5}) {
            QTest::addRow("saved %dx, changed on B, B>A", saves) << "Notes" << saves << "b B>A" << "R b1" << 0;
            QTest::addRow("saved %dx, changed 3x on A, A>B", saves) << "Notes" << saves << "a3 A>B" << "R a3" << 0;
            QTest::addRow("saved %dx, changed on both", saves) << "Notes" << saves << "a b A>B"
                                                             << "R a1 (conflict),R b1" << 1;
        }
        QTest::newRow("changed on both, A later") << "Notes" << 2 << "b a A>B" << "R a1,R b1 (conflict)" << 1;
        QTest::newRow("changed 3x on A, once on B") << "Notes" << 2 << "a3 b B>A" << "R a3 (conflict),R b1" << 1;
        QTest::newRow("changed on B, deleted on A later") << "Notes" << 2 << "b a- A>B" << "" << 0;
        QTest::newRow("deleted on A, changed on B later") << "Notes" << 2 << "a- b A>B" << "R b1" << 0;
        QTest::newRow("deleted on A, changed on B later, back") << "Notes" << 2 << "a- b A>B B>A" << "R b1" << 0;
        QTest::newRow("changed on A, deleted on B later") << "Notes" << 2 << "a b- B>A" << "" << 0;
        QTest::newRow("deleted on A, merged both ways") << "Notes" << 2 << "a- A>B B>A" << "" << 0;
        QTest::newRow("back and forth, one side at a time")
            << "Notes" << 2 << "a A>B b B>A a A>B" << "R a2" << 0;
        QTest::newRow("changed again where the merge came from")
            << "Notes" << 5 << "a A>B a B>A A>B" << "R a2" << 0;
        QTest::newRow("changed where the merge went, merged on")
            << "Notes" << 2 << "a A>B b A>B B>A" << "R b1" << 0;
        QTest::newRow("back and forth, then both") << "Notes" << 2 << "a A>B b B>A a b A>B"
                                                   << "R a2 (conflict),R b2" << 1;
        QTest::newRow("a conflict merged back, then changed") << "Notes" << 2 << "a b A>B B>A b A>B B>A"
                                                              << "R a1 (conflict),R b2" << 1;
        for (const char *table : {"Documents", "Reminders", "FrmFill", "Categories"}) {
            QTest::addRow("%s saved 2x, changed on B", table) << table << 2 << "b B>A" << "R b1" << 0;
            QTest::addRow("%s changed on both", table)
                << table << 2 << "a b A>B"
                << (QString(table) == "Categories" ? "R b1" : "R a1 (conflict),R b1") << 1;
            QTest::addRow("%s deleted on B, changed on A later", table) << table << 2 << "b- a B>A" << "R a1" << 0;
        }
    }

    // Only a change on both sides since the last version the copies shared
    // makes a conflict, however often the row was saved before they parted
    // and however often they were merged since; every merge ends as the
    // merge the other way round does.
    void versionsAcrossMerges()
    {
        QFETCH(QString, table);
        QFETCH(int, savesBefore);
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QFETCH(int, conflicts);

        TwoCopies copies(table, savesBefore);
        QCOMPARE(copies.run(script), conflicts);
        QCOMPARE(copies.state(script.endsWith("B>A") ? 0 : 1), expected);
    }

    void mergeRules_data()
    {
        QTest::addColumn<QString>("onA");
        QTest::addColumn<qint64>("timeA");
        QTest::addColumn<QString>("onB");
        QTest::addColumn<qint64>("timeB");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("conflicts");

        const QString base = " | Beta/beta.txt:10 | Dentist | 16";
        QTest::newRow("nothing changed") << "" << 0ll << "" << 0ll << "Alpha,Beta" + base << 0;
        QTest::newRow("added on B") << "" << 0ll << "INSERT INTO Notes (Description) VALUES ('Gamma')" << 200ll
                                    << "Alpha,Beta,Gamma" + base << 0;
        QTest::newRow("added on both") << "INSERT INTO Notes (Description) VALUES ('Delta')" << 200ll
                                       << "INSERT INTO Notes (Description) VALUES ('Gamma')" << 200ll
                                       << "Alpha,Beta,Delta,Gamma" + base << 0;
        QTest::newRow("changed on B") << "" << 0ll << "UPDATE Notes SET Description = 'AlphaB' WHERE ID = 1" << 200ll
                                      << "AlphaB,Beta" + base << 0;
        QTest::newRow("changed on A") << "UPDATE Notes SET Description = 'AlphaA' WHERE ID = 1" << 200ll << "" << 0ll
                                      << "AlphaA,Beta" + base << 0;
        QTest::newRow("changed on both, B later")
            << "UPDATE Notes SET Description = 'AlphaA' WHERE ID = 1" << 200ll
            << "UPDATE Notes SET Description = 'AlphaB' WHERE ID = 1" << 300ll
            << "AlphaA (conflict),AlphaB,Beta" + base << 1;
        QTest::newRow("changed on both, A later")
            << "UPDATE Notes SET Description = 'AlphaA' WHERE ID = 1" << 300ll
            << "UPDATE Notes SET Description = 'AlphaB' WHERE ID = 1" << 200ll
            << "AlphaA,AlphaB (conflict),Beta" + base << 1;
        QTest::newRow("changed on both alike") << "UPDATE Notes SET Comment = 'same' WHERE ID = 1" << 200ll
                                               << "UPDATE Notes SET Comment = 'same' WHERE ID = 1" << 300ll
                                               << "Alpha,Beta" + base << 0;
        QTest::newRow("deleted on B") << "" << 0ll << "DELETE FROM Notes WHERE ID = 1" << 200ll << "Beta" + base << 0;
        QTest::newRow("deleted on A, changed on B earlier") << "DELETE FROM Notes WHERE ID = 1" << 300ll
                                                            << "UPDATE Notes SET Description = 'AlphaB' WHERE ID = 1"
                                                            << 200ll << "Beta" + base << 0;
        QTest::newRow("deleted on A, changed on B later") << "DELETE FROM Notes WHERE ID = 1" << 200ll
                                                          << "UPDATE Notes SET Description = 'AlphaB' WHERE ID = 1"
                                                          << 300ll << "AlphaB,Beta" + base << 0;
        QTest::newRow("deleted on B, changed on A later") << "UPDATE Notes SET Description = 'AlphaA' WHERE ID = 1"
                                                          << 300ll << "DELETE FROM Notes WHERE ID = 1" << 200ll
                                                          << "AlphaA,Beta" + base << 0;
        QTest::newRow("deleted on both") << "DELETE FROM Notes WHERE ID = 1" << 200ll << "DELETE FROM Notes WHERE ID = 1"
                                         << 300ll << "Beta" + base << 0;
        QTest::newRow("record with documents deleted on B, document added on A")
            << "INSERT INTO Documents (RecID, Name) VALUES (2, 'late.txt')" << 300ll
            << "DELETE FROM Documents; DELETE FROM Notes WHERE ID = 2" << 200ll
            << "Alpha,Beta | Beta/late.txt:0 | Dentist | 16" << 0;
        QTest::newRow("document added on each side")
            << "INSERT INTO Documents (RecID, Name, Data) VALUES (1, 'a.txt', X'616161')" << 200ll
            << "INSERT INTO Documents (RecID, Name, Data) VALUES (1, 'b.txt', X'62626262')" << 300ll
            << "Alpha,Beta | Alpha/a.txt:3,Alpha/b.txt:4,Beta/beta.txt:10 | Dentist | 16" << 0;
        QTest::newRow("record with picture and document added on B")
            << "" << 0ll
            << "INSERT INTO Notes (ID, Description, Photo) VALUES (7, 'Gamma', X'00112233');"
               "INSERT INTO Documents (RecID, Name, Data) VALUES (7, 'g.txt', X'6767')" << 300ll
            << "Alpha,Beta,Gamma | Beta/beta.txt:10,Gamma/g.txt:2 | Dentist | 16" << 0;
        QTest::newRow("picture of one size changed on both")
            << "UPDATE Notes SET Photo = X'0102' WHERE ID = 1" << 200ll << "UPDATE Notes SET Photo = X'0304' WHERE ID = 1"
            << 300ll << "Alpha,Alpha (conflict),Beta" + base << 1;
        QTest::newRow("reminder edited on both")
            << "UPDATE Reminders SET Description = 'Dentist 9:00'" << 200ll
            << "UPDATE Reminders SET Description = 'Dentist 10:00'" << 300ll
            << "Alpha,Beta | Beta/beta.txt:10 | Dentist 10:00,Dentist 9:00 (conflict) | 16" << 1;
        QTest::newRow("same category added on both")
            << "INSERT INTO Categories (Description) VALUES ('Pets')" << 200ll
            << "INSERT INTO Categories (Description) VALUES ('pets')" << 300ll << "Alpha,Beta | Beta/beta.txt:10 | Dentist | 17"
            << 0;
    }

    // Two copies of one file, changed apart, merged each way: the rule's
    // outcome, the same on both sides, and a second merge changes nothing.
    void mergeRules()
    {
        QFETCH(QString, onA);
        QFETCH(qint64, timeA);
        QFETCH(QString, onB);
        QFETCH(qint64, timeB);
        QFETCH(QString, expected);
        QFETCH(int, conflicts);

        DbFixture a;
        a.connection.execute("INSERT INTO Notes (ID, Description) VALUES (1, 'Alpha'), (2, 'Beta');"
                     "INSERT INTO Reminders (Description) VALUES ('Dentist');"
                     "INSERT INTO Documents (RecID, Name, Data) VALUES (2, 'beta.txt', CAST('beta bytes' AS BLOB))");
        a.connection.execute("UPDATE LarkspenStamps SET Changed = 100");
        a.connection.close();
        const QString bPath = a.folder.file("B.mdb");
        QVERIFY(QFile::copy(a.path, bPath));
        a.connection.open(a.path, key());
        Connection b;
        b.open(bPath, key());
        if (!onA.isEmpty()) {
            a.connection.execute(onA);
            stampAt(a.connection, timeA);
        }
        if (!onB.isEmpty()) {
            b.execute(onB);
            stampAt(b, timeB);
        }

        const DatabaseMerge::Outcome outcome = DatabaseMerge::mergeInto(a.connection, bPath, key());
        QCOMPARE(state(a.connection), expected);
        QCOMPARE(outcome.conflicts, conflicts);
        // The other computer merges this side's result: both hold the same.
        DatabaseMerge::mergeInto(b, a.path, key());
        QCOMPARE(state(b), expected);
        const DatabaseMerge::Outcome again = DatabaseMerge::mergeInto(a.connection, bPath, key());
        QCOMPARE(again.added + again.updated + again.conflicts + again.deleted, 0);
    }
};

LARKSPEN_TEST_MAIN(TestMerge)
#include "tst_merge.moc"
