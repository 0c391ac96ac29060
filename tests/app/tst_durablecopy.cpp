// The copies of the database the program keeps (the old file an upgrade
// keeps as "LarkspenWas.mdb", a backup): their bytes are on disk before the
// rename that gives them their name, so a power cut can never leave a named
// copy with data missing.

#include "StartupFixture.h"
#include "SyncJournal.h"
#include "TestMain.h"

using namespace StartupFixture;

class TestDurableCopy : public ScriptedDesktopTest
{
    Q_OBJECT

private slots:

    void copyIsOnDiskBeforeItIsNamed_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<SyncJournal::Links>("links");
        QTest::newRow("upgrade keeps the old file") << "LarkspenWas.mdb" << SyncJournal::Links::Allowed;
        QTest::newRow("backup") << "backup" << SyncJournal::Links::Allowed;
        // Where a file can be neither linked nor made unnamed, both copy.
        QTest::newRow("upgrade, no hard links") << "LarkspenWas.mdb" << SyncJournal::Links::Refused;
        QTest::newRow("backup, no unnamed files") << "backup" << SyncJournal::Links::Refused;
    }
    void copyIsOnDiskBeforeItIsNamed()
    {
        QFETCH(QString, copy);
        QFETCH(SyncJournal::Links, links);
        TempAppFolder tmp, elsewhere;
        createDatabase(database(tmp));
        execute(database(tmp), "INSERT INTO Notes (Description) VALUES ('kept')");
        storeDocument(database(tmp), 300000);
        QString target = tmp.file(copy);
        if (copy == "backup") {
            target = elsewhere.file("Larkspen backup.mdb");
            writeFile(target, "an older backup that is replaced");
        } else {
            setOption(database(tmp), 1, QString("2009.1"));
            dialogs->answerButton(QMessageBox::Ok);
        }

        SyncJournal journal(links);
        ProgramSession session(tmp.path());
        session.start();
        QVERIFY(session.mainWindow() && session.mainWindow()->isVisible());
        if (copy == "backup") {
            dialogs->answerText(target);
            session.mainWindow()->backupAction->trigger();
        }
        QVERIFY2(QFile::exists(target), qPrintable(dialogs->messageTexts().join('\n')));
        QCOMPARE(journal.syncedBeforeNamed(target), QString());
        QCOMPARE(countRows(target, "Notes"), 1);
    }
};

LARKSPEN_TEST_MAIN(TestDurableCopy)
#include "tst_durablecopy.moc"
