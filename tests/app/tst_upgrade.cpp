// The version check of the load and the database upgrade.

#include "FileSizeLimit.h"
#include "OlderLayout.h"
#include "SmallFileSystem.h"
#include "StartupFixture.h"
#include "TestMain.h"

#include "db/Schema.h"
#include "db/Sqlite.h"
#include "ui/MainContext.h"

#include <QCryptographicHash>

#include <sys/stat.h>

using namespace StartupFixture;

namespace {

const char *question =
    "The System needs to Automatically Update your DataBase from an Older Version. Make sure you "
    "have a Backup of your DataBase before you Proceed. A copy of the older DataBase will also be "
    "created 'LarkspenWas.mdb'.";
const char *updated = "DataBase Updated. Please Check all your Records and Report Errors.";
const char *probe = "Triger pUpdateTurnedOFF";

QString cellType(const QString &path, const char *sql)
{
    DatabaseFile file;
    file.open(path, key(), true);
    Sqlite::Statement query(file.handle(), QString::fromLatin1(sql));
    return query.step() ? query.column(0).toString() : QString();
}

} // namespace

class TestUpgrade : public ScriptedDesktopTest
{
    Q_OBJECT

    int defaultCategories = 0;
    int defaultLabels = 0;

    // An older database: stamp 2009.1, the link column still named
    // FileLink, two notes, a document of the second, one own category, and
    // a default category and a default label the user renamed (same key).
    void createOlderDatabase(const QString &path)
    {
        createDatabase(path);
        execute(path, "INSERT INTO Notes (ID, Description, Link) VALUES (1, 'first', "
                      "'https://one.example')");
        execute(path, "INSERT INTO Notes (ID, Description, Link) VALUES (7, 'second', "
                      "'https://seven.example')");
        execute(path, "INSERT INTO Documents (RecID, Name, DocSize, Data) "
                      "VALUES (7, 'a.txt', 3, x'616263')");
        execute(path, "INSERT INTO Categories (Description) VALUES ('Old Category')");
        execute(path, "UPDATE Categories SET Description = 'My Bank' WHERE Description = 'Bank'");
        execute(path, "UPDATE FrmFillFldsLbls SET Description = 'Given Name' WHERE Description = 'First Name'");
        {
            DatabaseFile file;
            file.open(path, key());
            file.renameColumn("Notes", "Link", "FileLink");
            file.close();
        }
        setOption(path, 1, QString("2009.1"));
        setOption(path, 9, QVariant());
    }

private slots:
    void initTestCase()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        defaultCategories = countRows(database(tmp), "Categories");
        defaultLabels = countRows(database(tmp), "FrmFillFldsLbls");
    }

    // The file stays as it was to the byte: not even the read-only probe
    // is kept in a database that is about to be upgraded.
    void olderVersionCancelEndsProgramLeavingTheFileAsItWas()
    {
        TempAppFolder tmp;
        createOlderDatabase(database(tmp));
        const QByteArray before = readAll(database(tmp));

        dialogs->answerButton(QMessageBox::Cancel);
        ProgramSession session(tmp.path());
        session.start();

        QCOMPARE(dialogs->messageTexts(), QStringList{question});
        QCOMPARE(dialogs->questions()[0].icon, QMessageBox::Information);
        QCOMPARE(dialogs->questions()[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QVERIFY(session.hasEnded());
        QVERIFY(!session.mainWindow() || !session.mainWindow()->isVisible());
        QVERIFY(!session.mainWindow() || !session.mainWindow()->context().connection.isOpen());
        QVERIFY(!session.progressBox().isVisible());

        QCOMPARE(files(tmp.path()), QStringList{"Larkspen.mdb"});
        QVERIFY(readAll(database(tmp)) == before);
        QCOMPARE(option(database(tmp), 1).toString(), QString("2009.1"));
        QVERIFY(option(database(tmp), 9).isNull());
    }

    // The start-up path to the upgrade writes nothing into an older file,
    // not even to move a large value out of its cell into pieces: the file
    // kept as "LarkspenWas.mdb" is the very one the user had, unchanged in
    // its bytes and its modification time, and the new database holds the
    // document whole, in pieces, and the probe.
    void olderFileIsNotWrittenBeforeItsUpgradeIsInPlace()
    {
        TempAppFolder tmp;
        const QString path = database(tmp);
        OlderLayout::createFileBeforeLongValues(path, key());
        // Large enough to be read ahead on a thread of its own.
        QByteArray document(6 * 1024 * 1024 + 5, Qt::Uninitialized);
        for (qsizetype i = 0; i < document.size(); ++i)
            document[i] = char((i * 131 + (i >> 12)) & 0xff);
        {
            DatabaseFile file;
            file.open(path, key());
            file.execute("INSERT INTO Notes (ID, Description) VALUES (1, 'with a document');"
                         "UPDATE Options SET versionStamp = '2009.1', ReadOnlyProbe = NULL");
            Sqlite::Statement insert(file.handle(), "INSERT INTO Documents (ID, RecID, Name, DocSize, Data) "
                                                    "VALUES (5, 1, 'large.bin', ?, ?)");
            insert.bind(1, document.size());
            insert.bind(2, document);
            insert.step();
        }
        QCOMPARE(cellType(path, "SELECT typeof(Data) FROM Documents"), QString("blob"));
        const QByteArray digest = QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256);
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

        dialogs->answerButton(QMessageBox::Ok);
        {
            ProgramSession session(tmp.path());
            session.start();
            QCOMPARE(dialogs->messageTexts(), QStringList({question, updated}));
            QVERIFY(session.mainWindow()->isVisible());
        }

        const QString was = tmp.file("LarkspenWas.mdb");
        struct stat kept;
        QCOMPARE(::stat(QFile::encodeName(was).constData(), &kept), 0);
        QCOMPARE(kept.st_ino, before.st_ino);
        QCOMPARE(kept.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(kept.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QVERIFY(QCryptographicHash::hash(readAll(was), QCryptographicHash::Sha256) == digest);

        QCOMPARE(cellType(path, "SELECT typeof(Data) FROM Documents"), QString("integer"));
        Connection connection;
        connection.open(path, key(), Connection::Access::ReadOnly);
        Recordset docs;
        docs.open("Select * from Documents", connection);
        QCOMPARE(docs.recordCount(), 1);
        QVERIFY(docs.value("Data").toByteArray() == document);
        QCOMPARE(option(path, 9).toString(), QString(probe));
    }

    void olderVersionOkUpgradesKeepingRows()
    {
        TempAppFolder tmp;
        createOlderDatabase(database(tmp));
        // Left by an interrupted upgrade: deleted before they are reused.
        writeFile(tmp.file("kjobmrh.yop"), "left over");
        writeFile(tmp.file("psnk485.crv"), "left over");
        struct stat oldFile;
        QCOMPARE(::stat(QFile::encodeName(database(tmp)).constData(), &oldFile), 0);

        ShowRecorder recorder;
        dialogs->answerButton(QMessageBox::Ok);
        {
            ProgramSession session(tmp.path());
            session.start();

            QCOMPARE(dialogs->messageTexts().join("\n---\n"), QStringList({question, updated}).join("\n---\n"));
            QCOMPARE(recorder.progressTexts.value(0),
                     QString("DataBase Update | Updating DataBase | Please Wait ..."));
            QVERIFY(!session.progressBox().isVisible());
            QVERIFY(!session.hasEnded());
            MainWindow *w = session.mainWindow();
            QVERIFY(w->isVisible());
            QVERIFY(w->context().hasRecords());
            QCOMPARE(w->context().records->recordCount(), 2);
            QVERIFY(w->context().startOptions && w->context().startOptions->isOpen());
            QVERIFY(w->context().passwordOptions && w->context().passwordOptions->isOpen());
        }

        QStringList left = files(tmp.path());
        left.removeAll("Larkspen.ini");
        QCOMPARE(left, (QStringList{"Larkspen.mdb", "LarkspenWas.mdb"}));
        QVERIFY(!readAll(database(tmp)).startsWith("SQLite format 3"));
        QVERIFY(!readAll(tmp.file("LarkspenWas.mdb")).startsWith("SQLite format 3"));

        // The rebuilt database: current stamp, rows kept with their keys,
        // links under Link, the document still with its record, the old
        // category beside the defaults.
        QCOMPARE(option(database(tmp), 1).toString(), Schema::versionStamp());
        Connection connection;
        connection.open(database(tmp), key());
        Recordset notes;
        notes.open("Select * from Notes", connection);
        QCOMPARE(notes.recordCount(), 2);
        QCOMPARE(notes.fieldName(6), QString("Link"));
        notes.find("ID = 7");
        QVERIFY(!notes.eof());
        QCOMPARE(notes.value("Description").toString(), QString("second"));
        QCOMPARE(notes.value("Link").toString(), QString("https://seven.example"));
        Recordset docs;
        docs.open("Select * from Documents", connection);
        QCOMPARE(docs.recordCount(), 1);
        docs.moveFirst();
        QCOMPARE(docs.value("RecID").toInt(), 7);
        QCOMPARE(docs.value("Name").toString(), QString("a.txt"));
        QCOMPARE(docs.value("Data").toByteArray(), QByteArray("abc"));
        // The old category and the renamed rows join the defaults, the
        // renamed ones under new keys; defaults the old file also had are
        // not added twice.
        QCOMPARE(countRows(database(tmp), "Categories"), defaultCategories + 2);
        QCOMPARE(countRows(database(tmp), "FrmFillFldsLbls"), defaultLabels + 1);
        const std::pair<const char *, QStringList> lists[] = {
            {"Categories", {"Bank", "My Bank", "Old Category"}},
            {"FrmFillFldsLbls", {"First Name", "Given Name", "Last Name"}},
        };
        for (const auto &[table, expected] : lists) {
            Recordset rows;
            rows.open(QStringLiteral("Select * from ") + table, connection);
            QStringList names;
            for (int i = 0; i < rows.recordCount(); ++i)
                names << rows.valueAt(i, 1).toString();
            for (const QString &name : expected)
                QVERIFY2(names.count(name) == 1, qPrintable(name));
        }
        connection.close();

        // The kept copy is the old file as it was: the very file, not a copy.
        struct stat kept;
        QCOMPARE(::stat(QFile::encodeName(tmp.file("LarkspenWas.mdb")).constData(), &kept), 0);
        QCOMPARE(kept.st_ino, oldFile.st_ino);
        QCOMPARE(kept.st_nlink, nlink_t(1));
        QCOMPARE(option(tmp.file("LarkspenWas.mdb"), 1).toString(), QString("2009.1"));
        DatabaseFile was;
        was.open(tmp.file("LarkspenWas.mdb"), key());
        QVERIFY(was.columns("Notes").contains("FileLink"));
        was.close();

        // Opening the program again does not ask again.
        dialogs->clear();
        ProgramSession again(tmp.path());
        again.start();
        QVERIFY2(dialogs->messageTexts().isEmpty(), qPrintable(dialogs->messageTexts().join("\n")));
        QVERIFY(again.mainWindow()->isVisible());
        QCOMPARE(again.mainWindow()->context().records->recordCount(), 2);
    }

    // Old columns and tables the new database has no place for stay in
    // the kept copy; every row is still copied with what fits.
    void oldDataWithoutAPlaceIsReportedRowsKept()
    {
        TempAppFolder tmp;
        createOlderDatabase(database(tmp));
        execute(database(tmp), "ALTER TABLE Notes ADD COLUMN Mood TEXT");
        execute(database(tmp), "UPDATE Notes SET Mood = 'fine'");
        execute(database(tmp), "CREATE TABLE Gone (ID INTEGER PRIMARY KEY, Stuff TEXT)");
        execute(database(tmp), "INSERT INTO Gone (Stuff) VALUES ('kept aside')");
        ProgramSession session(tmp.path());
        session.start();
        const QStringList texts = dialogs->messageTexts();
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts.first(), QString(question));
        QCOMPARE(texts[1], QString("This version has no place for the following old data, so it was "
                                   "not copied; it stays in 'LarkspenWas.mdb':\r\nNotes.Mood\r\ntable Gone"));
        QCOMPARE(texts.last(), QString(updated));
        QVERIFY(session.mainWindow()->isVisible());
        QCOMPARE(session.mainWindow()->context().records->recordCount(), 2);
        session.mainWindow()->context().connection.close();
        DatabaseFile was;
        was.open(tmp.file("LarkspenWas.mdb"), key());
        QCOMPARE(was.rowCount("Gone"), 1);
    }

    // Options is read by position: other names still give one row.
    void optionsWithOtherNamesLeaveOneRow()
    {
        TempAppFolder tmp;
        createOlderDatabase(database(tmp));
        execute(database(tmp), "DROP TABLE Options; CREATE TABLE Options (Nr INTEGER PRIMARY KEY, Stamp TEXT, "
                               "Secret TEXT); INSERT INTO Options VALUES (1, '2008.2', NULL)");
        ProgramSession session(tmp.path());
        session.start();
        QCOMPARE(dialogs->messageTexts().last(), QString(updated));
        QVERIFY(session.mainWindow()->isVisible());
        session.mainWindow()->context().connection.close();
        QCOMPARE(countRows(database(tmp), "Options"), 1);
        QCOMPARE(option(database(tmp), 1).toString(), Schema::versionStamp());
        QVERIFY(option(database(tmp), 2).isNull());
    }

    // The file work runs off the user-interface thread: the progress box
    // stays up and painted.
    void progressBoxStaysUpDuringTheWork()
    {
        TempAppFolder tmp;
        createOlderDatabase(database(tmp));
        storeDocument(database(tmp), 20000000);
        ProgramSession session(tmp.path());
        WorkWatcher watcher(session.progressBox(), WorkWatcher::fileExists(tmp.file("psnk485.crv")));
        session.start();
        QCOMPARE(dialogs->messageTexts().last(), QString(updated));
        QVERIFY(watcher.samples() > 0);
        QCOMPARE(watcher.samplesWithoutTheBox(), 0);
    }

    // A disk that fills up: the database and an earlier kept copy stay as
    // they were, the user learns which step failed, and the next start
    // asks again. A file-size limit stands in for the full disk, so this
    // runs wherever the tests run.
    void fullDiskChangesNothing()
    {
        TempAppFolder tmp;
        createOlderDatabase(database(tmp));
        storeDocument(database(tmp), 3000000);
        writeFile(tmp.file("LarkspenWas.mdb"), "a copy kept by an earlier upgrade");
        const QByteArray before = readAll(database(tmp));

        {
            ProgramSession session(tmp.path());
            {
                FileSizeLimit limit(QFileInfo(database(tmp)).size() / 2);
                QVERIFY(limit.isActive());
                session.start();
            }
            // The limit may stop the copy within any table, which the message then names.
            expectNothingChanged(session, tmp, before, "disk I/O error: File too large.");
            QVERIFY(dialogs->messageTexts().value(1).contains("Copying the records into the new DataBase failed: "));
        }
        QCOMPARE(readAll(tmp.file("LarkspenWas.mdb")), QByteArray("a copy kept by an earlier upgrade"));

        // With room again, the next start asks again and updates.
        dialogs->clear();
        ProgramSession again(tmp.path());
        again.start();
        QCOMPARE(dialogs->messageTexts(), QStringList({question, updated}));
        QCOMPARE(again.mainWindow()->context().records->recordCount(), 2);
    }

    // A real full disk, where the new file does not fit beside the old
    // one; needs a small file system of its own.
    void fullFileSystemChangesNothing()
    {
        TempAppFolder tmp;
        const SmallFileSystem small(tmp.file("small"), 8);
        if (!small.isMounted())
            QSKIP("Mounting a small file system is not permitted here; the file-size limit case covers a full disk.");
        const QString folder = small.path();
        const QString path = folder + "/Larkspen.mdb";
        createOlderDatabase(path);
        storeDocument(path, 5000000);
        const QByteArray before = readAll(path);
        ProgramSession session(folder);
        session.start();
        const QString text = dialogs->messageTexts().value(1);
        QVERIFY2(text.contains(" failed: ") && !text.contains("Copying the DataBase to"), qPrintable(text));
        QVERIFY2(text.contains("No space left on device"), qPrintable(text));
        expectNothingChanged(session, folder, before, QString());
        QVERIFY(!QFile::exists(folder + "/LarkspenWas.mdb"));
    }

private:
    void expectNothingChanged(ProgramSession &session, const TempAppFolder &tmp, const QByteArray &before,
                              const QString &failure)
    {
        expectNothingChanged(session, tmp.path(), before, failure);
    }

    void expectNothingChanged(ProgramSession &session, const QString &folder, const QByteArray &before,
                              const QString &failure)
    {
        const QStringList texts = dialogs->messageTexts();
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[0], QString(question));
        QVERIFY2(texts[1].startsWith("The DataBase could not be updated. "), qPrintable(texts[1]));
        if (!failure.isEmpty())
            QVERIFY2(texts[1].contains(failure), qPrintable(texts[1]));
        QVERIFY(texts[1].contains("Nothing was changed: 'Larkspen.mdb' is as it was."));
        for (const char *internal : {"kjobmrh", "psnk485", "larkspen_other"})
            QVERIFY2(!texts[1].contains(internal), qPrintable(texts[1]));
        QCOMPARE(dialogs->questions()[1].icon, QMessageBox::Critical);
        QVERIFY(session.hasEnded());
        QVERIFY(!session.progressBox().isVisible());
        QVERIFY(!session.mainWindow() || !session.mainWindow()->isVisible());
        QStringList left = files(folder);
        left.removeAll("Larkspen.ini");
        left.removeAll("LarkspenWas.mdb");
        QCOMPARE(left, QStringList{"Larkspen.mdb"});
        QVERIFY(readAll(folder + "/Larkspen.mdb") == before);
        QCOMPARE(option(folder + "/Larkspen.mdb", 1).toString(), QString("2009.1"));
    }
};

LARKSPEN_TEST_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
