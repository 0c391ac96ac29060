// Merging another copy of the database from the program: Utilities > Merge
// DataBase, and the conflict copies of sync services offered at start.

#include "StartupFixture.h"
#include "TestMain.h"

#include "app/ConflictCopies.h"
#include "db/Sqlite.h"
#include "db/WholeFile.h"

#include <QApplication>
#include <QTimer>

using namespace StartupFixture;

namespace {

// The file must be opened before its modification time can be set. A failed QVERIFY here returns
// only from this helper, so the test records the failure but the caller goes on.
void setModified(const QString &path, const QDateTime &when)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Opens the database read-only with the program's key and returns every Notes description sorted,
// so comparisons do not depend on row order. Both callers first close the running window's
// connection to the same file.
QStringList descriptions(const QString &path)
{
    Connection connection;
    connection.open(path, key(), Connection::Access::ReadOnly);
    Recordset rs;
    rs.open("Select Description from Notes order by Description", connection);
    QStringList out;
    for (; !rs.eof(); rs.moveNext())
        out << rs.value(0).toString();
    return out;
}

} // namespace

class TestMergeCommand : public ScriptedDesktopTest
{
    Q_OBJECT

private slots:

    // Each row pairs a file name with whether it counts as a conflict copy of Larkspen.mdb. The
    // false rows cover the database itself, the kept old version, a copy of another base name, a
    // device ID shorter than in the Syncthing row, the temporary name used while syncing, and
    // another suffix.
    void conflictCopyNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isCopy");
        QTest::newRow("Syncthing") << "Larkspen.sync-conflict-20261213-101500-ABCDEFG.mdb" << true;
        QTest::newRow("Nextcloud") << "Larkspen (conflicted copy 2026-12-13 101500).mdb" << true;
        QTest::newRow("Dropbox") << "Larkspen (conflicted copy).mdb" << true;
        QTest::newRow("Dropbox with computer and date") << "Larkspen (Anna's Laptop's conflicted copy 2026-12-13).mdb"
                                                        << true;
        QTest::newRow("Dropbox, second copy") << "Larkspen (conflicted copy 2026-12-13 (1)).mdb" << true;
        QTest::newRow("the database") << "Larkspen.mdb" << false;
        QTest::newRow("kept old version") << "LarkspenWas.mdb" << false;
        QTest::newRow("other file's copy") << "Other.sync-conflict-20261213-101500-ABCDEFG.mdb" << false;
        QTest::newRow("short device id") << "Larkspen.sync-conflict-20261213-101500-ABC.mdb" << false;
        QTest::newRow("Syncthing temporary") << ".syncthing.Larkspen.mdb.tmp" << false;
        QTest::newRow("another suffix") << "Larkspen (conflicted copy).ini" << false;
    }
    void conflictCopyNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, isCopy);
        QCOMPARE(ConflictCopies::isConflictCopy(name), isCopy);
    }

    // At start each copy is offered; a merged one moves to "merged" (under a
    // free name), one declined stays where it is.
    void conflictCopiesOfferedAtStart()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        // Both copies start byte-equal to the database, so after the inserts below each copy
        // differs from it by exactly one row.
        const QString syncthing = tmp.file("Larkspen.sync-conflict-20261213-101500-ABCDEFG.mdb");
        const QString dropbox = tmp.file("Larkspen (conflicted copy).mdb");
        QVERIFY(QFile::copy(database(tmp), syncthing));
        QVERIFY(QFile::copy(database(tmp), dropbox));
        execute(syncthing, "INSERT INTO Notes (Description) VALUES ('from the laptop')");
        execute(dropbox, "INSERT INTO Notes (Description) VALUES ('declined')");
        execute(database(tmp), "INSERT INTO Notes (Description) VALUES ('on the desktop')");
        // Only the Syncthing copy is backdated, and the checks below expect it to be offered
        // first.
        setModified(syncthing, QDateTime::currentDateTime().addSecs(-60));
        QDir().mkdir(tmp.file("merged"));
        // A file already holds the copy's name in "merged", so the merged copy has to go under the
        // "(2)" name while this file keeps its content.
        writeFile(tmp.file("merged/Larkspen.sync-conflict-20261213-101500-ABCDEFG.mdb"), "merged before");

        // Scripted answers are used in order: Yes for the first offer, the Syncthing copy, and No
        // for the second, the Dropbox copy.
        dialogs->answerButton(QMessageBox::Yes);
        dialogs->answerButton(QMessageBox::No);
        auto session = startOn(tmp);
        // Three questions are expected: the two offers and the report of the one merge. The long
        // timeout allows for a start that runs on after startOn returns.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs->questions().size(), 3, 60000);
        QVERIFY(session->mainWindow() && session->mainWindow()->isVisible());
        QVERIFY(dialogs->questions()[0].text.contains("Larkspen.sync-conflict-20261213-101500-ABCDEFG.mdb"));
        QVERIFY(dialogs->questions()[1].text.contains("Larkspen (conflicted copy).mdb"));
        QVERIFY2(dialogs->questions()[2].text.contains("1 added"), qPrintable(dialogs->questions()[2].text));

        session->mainWindow()->context().connection.close();
        // The declined copy's row is absent, and the desktop's own row stays beside the merged
        // one.
        QCOMPARE(descriptions(database(tmp)), QStringList({"from the laptop", "on the desktop"}));
        QVERIFY(!QFileInfo::exists(syncthing));
        QVERIFY(QFileInfo::exists(dropbox));
        QCOMPARE(files(tmp.file("merged")), QStringList({"Larkspen.sync-conflict-20261213-101500-ABCDEFG (2).mdb",
                                                         "Larkspen.sync-conflict-20261213-101500-ABCDEFG.mdb"}));
        QCOMPARE(readAll(tmp.file("merged/Larkspen.sync-conflict-20261213-101500-ABCDEFG.mdb")),
                 QByteArray("merged before"));
    }

    // The menu command: a chosen copy is merged and the window reloaded; a
    // file that is no database, or a database of another program (the
    // program's key reads it, or none does: no password would help), is
    // reported and changes nothing.
    void mergeChosenFile()
    {
        // The chosen files lie in a second folder, outside the program's folder.
        TempAppFolder tmp, elsewhere;
        createDatabase(database(tmp));
        const QString copy = elsewhere.file("Larkspen laptop.mdb");
        QVERIFY(QFile::copy(database(tmp), copy));
        execute(copy, "INSERT INTO Notes (Description) VALUES ('from the laptop')");
        // Its clock was set to 2100 when the record was made.
        execute(copy, "UPDATE LarkspenStamps SET Changed = 4102444800000 WHERE Tbl = 'Notes'");
        const QString notADatabase = elsewhere.file("notes.mdb");
        writeFile(notADatabase, QByteArray(8192, 'x'));
        const QString otherLayout = elsewhere.file("other layout.mdb");
        // Made with the program's key, then stripped of Notes and Options, so the key reads the
        // file but the tables the merge needs are gone.
        createDatabase(otherLayout);
        {
            DatabaseFile file;
            file.open(otherLayout, key());
            file.execute("DROP TABLE Notes; DROP TABLE Options");
        }
        const QString plain = elsewhere.file("plain.mdb");
        {
            // Written through Sqlite directly with a table of its own, not the program's layout.
            sqlite3 *db = Sqlite::createFile(plain);
            Sqlite::exec(db, "CREATE TABLE Things (Name TEXT); INSERT INTO Things VALUES ('x')");
            Sqlite::closeHandle(db);
        }

        auto session = startOn(tmp);
        QTRY_VERIFY_WITH_TIMEOUT(session->mainWindow() && session->mainWindow()->isVisible(), 60000);
        for (const QString &file : {notADatabase, otherLayout, plain}) {
            dialogs->clear();
            // Each pass starts from a clean dialog log and queues the file name as the answer to
            // the open-file question.
            dialogs->answerText(file);
            // A password prompt would wait for an answer: it is turned down.
            QTimer::singleShot(3000, [] {
                if (QWidget *modal = QApplication::activeModalWidget())
                    modal->close();
            });
            session->mainWindow()->mergeAction->trigger();
            // Exactly two entries: the open-file question and the critical report. A password
            // prompt closed by the timer is not among them.
            QCOMPARE(dialogs->questions().size(), 2);
            QCOMPARE(dialogs->questions()[0].kind, ScriptedDialogs::Kind::OpenFile);
            QVERIFY(dialogs->questions()[1].text.contains("was not merged; the DataBase is as it was."));
            QCOMPARE(dialogs->questions()[1].icon, QMessageBox::Critical);
            // The text file gets only the common failure message, so the "another program" wording
            // is checked just for the two databases.
            if (file != notADatabase)
                QVERIFY2(dialogs->questions()[1].text.contains("It is a database of another program"),
                         qPrintable(dialogs->questions()[1].text));
        }

        dialogs->clear();
        dialogs->answerText(copy);
        MainWindow *before = session->mainWindow();
        // A reloaded window lacks this dynamic property, so an invalid property further down shows
        // that a new window replaced this one.
        before->setProperty("tst_old", true);
        before->mergeAction->trigger();
        // value(1) gives an empty entry when fewer than two questions came, so a failure prints
        // all message texts instead of indexing out of range.
        QVERIFY2(dialogs->questions().value(1).text.contains("1 added, 0 updated"),
                 qPrintable(dialogs->messageTexts().join("\n")));
        QVERIFY2(dialogs->questions().value(1).text.contains("1 change time(s) lay later than now"),
                 qPrintable(dialogs->messageTexts().join("\n")));
        QVERIFY(session->mainWindow() && !session->mainWindow()->property("tst_old").isValid()
                && session->mainWindow()->isVisible());
        // The database started empty, so its one record is the one merged from the laptop copy.
        QCOMPARE(session->mainWindow()->context().records->recordCount(), 1);
        session->mainWindow()->context().connection.close();
        QCOMPARE(descriptions(database(tmp)), QStringList{"from the laptop"});
        // Unlike a conflict copy offered at start, a file chosen from the menu stays where it is
        // after the merge.
        QVERIFY(QFileInfo::exists(copy));
    }
};

LARKSPEN_TEST_MAIN(TestMergeCommand)
#include "tst_mergecommand.moc"
