// The version check of the load and the database upgrade.

#include "StartupFixture.h"
#include "TestMain.h"

#include "app/Version.h"
#include "ui/MainContext.h"

using namespace StartupFixture;

namespace {

const char *question =
    "The System needs to Automatically Update your DataBase from an Older Version. Make sure you "
    "have a Backup of your DataBase before you Proceed. A copy of the older DataBase will also be "
    "created 'LarkspenWas.mdb'.";
const char *updated = "DataBase Updated. Please Check all your Records and Report Errors.";
const char *probe = "Triger pUpdateTurnedOFF";

} // namespace

class TestUpgrade : public QObject
{
    Q_OBJECT

    std::unique_ptr<Seams> seams;
    ScriptedDialogs *dialogs = nullptr;
    int defaultCategories = 0;

    // An older database: stamp 2009.1, the link column still named
    // FileLink, two notes, a document of the second, one own category.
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
    }
    void init()
    {
        seams = std::make_unique<Seams>();
        dialogs = &seams->dialogs;
    }
    void cleanup() { seams.reset(); }

    void olderVersionCancelEndsProgramWritingOnlyTheProbe()
    {
        TempAppFolder tmp;
        createOlderDatabase(database(tmp));
        const QStringList before = dump(database(tmp), true);

        dialogs->answerButton(QMessageBox::Cancel);
        Module1 module(tmp.path());
        module.start();

        QCOMPARE(dialogs->messageTexts(), QStringList{question});
        QCOMPARE(dialogs->questions()[0].icon, QMessageBox::Information);
        QCOMPARE(dialogs->questions()[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QVERIFY(module.hasEnded());
        QVERIFY(!module.mainWindow() || !module.mainWindow()->isVisible());
        QVERIFY(!module.mainWindow() || !module.mainWindow()->context().cn.isOpen());
        QVERIFY(!module.progressBox().isVisible());

        QCOMPARE(files(tmp.path()), QStringList{"Larkspen.mdb"});
        QCOMPARE(dump(database(tmp), true), before);
        QCOMPARE(option(database(tmp), 1).toString(), QString("2009.1"));
        QCOMPARE(option(database(tmp), 9).toString(), QString(probe));
    }

    void olderVersionOkUpgradesKeepingRows()
    {
        TempAppFolder tmp;
        createOlderDatabase(database(tmp));
        // Left by an interrupted upgrade: deleted before they are reused.
        writeFile(tmp.file("kjobmrh.yop"), "left over");
        writeFile(tmp.file("psnk485.crv"), "left over");

        ShowRecorder recorder;
        dialogs->answerButton(QMessageBox::Ok);
        {
            Module1 module(tmp.path());
            module.start();

            QCOMPARE(dialogs->messageTexts().join("\n---\n"), QStringList({question, updated}).join("\n---\n"));
            QCOMPARE(recorder.progressTexts.value(0),
                     QString("DataBase Update | Updating DataBase | Please Wait ..."));
            QVERIFY(!module.progressBox().isVisible());
            QVERIFY(!module.hasEnded());
            Form1 *w = module.mainWindow();
            QVERIFY(w->isVisible());
            QVERIFY(w->context().hasRecords());
            QCOMPARE(w->context().rs->recordCount(), 2);
            QVERIFY(w->context().rsFrm1Options && w->context().rsFrm1Options->isOpen());
            QVERIFY(w->context().rsOptions && w->context().rsOptions->isOpen());
        }

        QStringList left = files(tmp.path());
        left.removeAll("Larkspen.ini");
        QCOMPARE(left, (QStringList{"Larkspen.mdb", "LarkspenWas.mdb"}));
        QVERIFY(!readAll(database(tmp)).startsWith("SQLite format 3"));
        QVERIFY(!readAll(tmp.file("LarkspenWas.mdb")).startsWith("SQLite format 3"));

        // The rebuilt database: current stamp, rows kept with their keys,
        // links under Link, the document still with its record, the old
        // category beside the defaults.
        QCOMPARE(option(database(tmp), 1).toString(), Version::versionStamp());
        Connection cn;
        cn.open(database(tmp), key());
        Recordset notes;
        notes.open("Select * from Notes", cn);
        QCOMPARE(notes.recordCount(), 2);
        QCOMPARE(notes.fieldName(6), QString("Link"));
        notes.find("ID = 7");
        QVERIFY(!notes.eof());
        QCOMPARE(notes.value("Description").toString(), QString("second"));
        QCOMPARE(notes.value("Link").toString(), QString("https://seven.example"));
        Recordset docs;
        docs.open("Select * from Documents", cn);
        QCOMPARE(docs.recordCount(), 1);
        docs.moveFirst();
        QCOMPARE(docs.value("RecID").toInt(), 7);
        QCOMPARE(docs.value("Name").toString(), QString("a.txt"));
        QCOMPARE(docs.value("Data").toByteArray(), QByteArray("abc"));
        cn.close();
        QCOMPARE(countRows(database(tmp), "Categories"), 2 * defaultCategories + 1);

        // The kept copy is the old file with the new stamp.
        QCOMPARE(option(tmp.file("LarkspenWas.mdb"), 1).toString(), Version::versionStamp());
        DatabaseFile was;
        was.open(tmp.file("LarkspenWas.mdb"), key());
        QVERIFY(was.columns("Notes").contains("FileLink"));
        was.close();

        // Opening the program again does not ask again.
        dialogs->clear();
        Module1 again(tmp.path());
        again.start();
        QVERIFY2(dialogs->messageTexts().isEmpty(), qPrintable(dialogs->messageTexts().join("\n")));
        QVERIFY(again.mainWindow()->isVisible());
        QCOMPARE(again.mainWindow()->context().rs->recordCount(), 2);
    }

    void tableTheNewDatabaseLacksIsReportedOthersCopied()
    {
        TempAppFolder tmp;
        createOlderDatabase(database(tmp));
        execute(database(tmp), "CREATE TABLE Gone (ID INTEGER PRIMARY KEY, Stuff TEXT)");
        execute(database(tmp), "INSERT INTO Gone (Stuff) VALUES ('lost')");
        Module1 module(tmp.path());
        module.start();
        const QStringList texts = dialogs->messageTexts();
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts.first(), QString(question));
        QCOMPARE(texts.last(), QString(updated));
        QVERIFY(module.mainWindow()->isVisible());
        QCOMPARE(module.mainWindow()->context().rs->recordCount(), 2);
    }
};

LARKSPEN_TEST_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
