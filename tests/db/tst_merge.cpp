// Change stamps kept by triggers, and the merge of another copy of the
// database into the open one.

#include "TestMain.h"

#include "DbFixture.h"
#include "OldFormatFile.h"

#include "db/ChangeStamps.h"
#include "db/DatabaseMerge.h"
#include "db/LongValues.h"
#include "db/WholeFile.h"

#include <QFile>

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
        a.connection.execute("UPDATE LarkspenStamps SET Changed = 100, Synced = 100");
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
