// The start-up password as the key of the database file: setting, changing
// and removing it re-key the file, a protected file asks for it before
// anything is read, and every connection opens the file with it. Each file
// is read back with the sqlcipher shell as well.

#include "StartupFixture.h"
#include "TestMain.h"

#include "app/FileProtection.h"
#include "app/StartupPassword.h"
#include "ui/MainContext.h"
#include "web/FormsFillWindow.h"

#include <QProcess>

using namespace StartupFixture;

namespace {

// What the sqlcipher shell answers for the number of records of the file,
// keyed with `key` as the cipher takes it; the error text when it cannot.
QString shellCount(const QString &path, const QByteArray &key)
{
    QProcess shell;
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), QStringLiteral("-readonly"), path});
    shell.write("PRAGMA key = \"" + key + "\";\nPRAGMA cipher_page_size = 16384;\nSELECT count(*) FROM Notes;\n");
    shell.closeWriteChannel();
    if (!shell.waitForFinished(60000))
        return QStringLiteral("no answer");
    // PRAGMA key answers "ok" on a line of its own.
    QString answer = QString::fromUtf8(shell.readAll()).trimmed();
    if (answer.startsWith(QLatin1String("ok\n")))
        answer.remove(0, 3);
    return answer;
}

QByteArray settingsKey()
{
    return DbPassword::current().toUtf8();
}

// The derived page key alone, without the salt: the shell reads the salt
// from the file, so this opens the file only if that salt is the one the
// key was derived with.
QByteArray pageKeyOnly(const FileKey &key)
{
    return "x'" + key.bytes().mid(2, 64) + "'";
}

bool refused(const QString &answer)
{
    return answer.contains(QLatin1String("file is not a database"));
}

// A database holding two records, protected by `password`.
void createProtected(const QString &path, const QString &password)
{
    createDatabase(path);
    execute(path, QStringLiteral("INSERT INTO Notes (Description) VALUES ('Bank'), ('Shop')"));
    FileProtection::changeKey(path, key(), FileProtection::newKey(password), StartupPassword::stored(password));
}

int recordCount(ProgramSession &session)
{
    return session.mainWindow()->context().records->recordCount();
}

} // namespace

class TestFileProtection : public ScriptedDesktopTest
{
    Q_OBJECT

private slots:

    void passwordKeysTheFileThroughSetChangeAndRemove()
    {
        TempAppFolder tmp;
        const QString db = database(tmp);
        createDatabase(db);
        execute(db, QStringLiteral("INSERT INTO Notes (Description) VALUES ('Bank'), ('Shop')"));
        QCOMPARE(shellCount(db, settingsKey()), QString("2"));
        {
            auto session = startOn(tmp);
            QVERIFY(changePassword(*session, "", "First ünï"));
            QCOMPARE(dialogs->messageTexts(), QStringList{"Password Changed Successfully"});
            QVERIFY(session->state().dbPassword.isRaw());
            QVERIFY(session->mainWindow()->isVisible());
            QCOMPARE(recordCount(*session), 2);
        }
        const FileKey first = FileProtection::keyFor(db, "First ünï");
        QVERIFY(refused(shellCount(db, settingsKey())));
        QCOMPARE(shellCount(db, pageKeyOnly(first)), QString("2"));
        QCOMPARE(first.bytes().mid(66, 32), readAll(db).left(16).toHex());
        QCOMPARE(files(tmp.path()), (QStringList{"Larkspen.ini", "Larkspen.mdb"}));

        // The next start asks first; a wrong answer asks again.
        {
            auto session = startOn(tmp);
            QVERIFY(!session->mainWindow());
            PasswordPrompt *prompt = session->filePrompt();
            QVERIFY(prompt && prompt->isVisible());
            answerPrompt(prompt, "first ünï");
            QVERIFY(!session->mainWindow());
            QVERIFY(prompt->isVisible());
            QCOMPARE(prompt->passwordBox->palette().color(QPalette::Base), QColor(128, 0, 0));
            answerPrompt(prompt, "First ünï");
            QVERIFY(session->mainWindow() && session->mainWindow()->isVisible());
            QVERIFY(!session->mainWindow()->passwordPrompt());
            QCOMPARE(recordCount(*session), 2);
            dialogs->clear();
            QVERIFY(changePassword(*session, "First ünï", "Second"));
            QCOMPARE(dialogs->messageTexts(), QStringList{"Password Changed Successfully"});
        }
        const FileKey second = FileProtection::keyFor(db, "Second");
        QVERIFY(refused(shellCount(db, pageKeyOnly(first))));
        QVERIFY(refused(shellCount(db, settingsKey())));
        QCOMPARE(shellCount(db, pageKeyOnly(second)), QString("2"));

        // Removing the password gives the file the settings key again.
        {
            auto session = startOn(tmp);
            answerPrompt(session->filePrompt(), "Second");
            QVERIFY(changePassword(*session, "Second", ""));
            QVERIFY(!session->state().dbPassword.isRaw());
        }
        QCOMPARE(shellCount(db, settingsKey()), QString("2"));
        QVERIFY(refused(shellCount(db, pageKeyOnly(second))));
        auto session = startOn(tmp);
        QVERIFY(!session->filePrompt());
        QVERIFY(session->mainWindow()->isVisible());
    }

    void cancelAtThePromptEndsTheProgramUntouched_data()
    {
        QTest::addColumn<bool>("protectedHere");
        QTest::newRow("protected by its password") << true;
        // As far as anyone can tell, a file of another key is protected too.
        QTest::newRow("another database key") << false;
    }

    void cancelAtThePromptEndsTheProgramUntouched()
    {
        QFETCH(bool, protectedHere);
        TempAppFolder tmp;
        if (protectedHere)
            createProtected(database(tmp), "pw");
        else
            Schema::createEmptyDatabase(database(tmp), "another key");
        const QByteArray before = readAll(database(tmp));
        auto session = startOn(tmp);
        PasswordPrompt *prompt = session->filePrompt();
        QVERIFY(prompt && prompt->isVisible());
        prompt->findChild<QPushButton *>("Command2")->click();
        QVERIFY(session->hasEnded());
        QVERIFY(!session->mainWindow());
        QVERIFY(!prompt->isVisible());
        QCOMPARE(readAll(database(tmp)), before);
        QVERIFY(dialogs->messageTexts().isEmpty());
    }

    void everyConnectionOpensAProtectedFile()
    {
        TempAppFolder tmp;
        const QString db = database(tmp);
        createProtected(db, "pw");
        const FileKey key = FileProtection::keyFor(db, "pw");
        auto session = startOn(tmp);
        answerPrompt(session->filePrompt(), "pw");
        QVERIFY(session->mainWindow() && session->mainWindow()->isVisible());
        QVERIFY(session->mainWindow()->context().connection.reader());
        session->formsFill().open();
        QVERIFY(session->formsFill().isVisible());
        session->unloadFormsFill();

        // Compaction and backup keep the file's salt and key.
        session->compactDatabase();
        QVERIFY(session->mainWindow() && session->mainWindow()->isVisible());
        QCOMPARE(shellCount(db, pageKeyOnly(key)), QString("2"));
        const QString backup = tmp.file("copy.mdb");
        session->copyDatabaseTo(backup);
        QCOMPARE(shellCount(backup, pageKeyOnly(key)), QString("2"));
        QVERIFY(refused(shellCount(backup, settingsKey())));
        QVERIFY(dialogs->messageTexts().isEmpty());
    }

    void olderFileIsOfferedProtectionOnce_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void olderFileIsOfferedProtectionOnce()
    {
        QFETCH(bool, yes);
        TempAppFolder tmp;
        const QString db = database(tmp);
        createDatabase(db);
        setOption(db, 2, StartupPassword::stored("Mine"));
        {
            auto session = startOn(tmp);
            dialogs->answerButton(yes ? QMessageBox::Yes : QMessageBox::No);
            answerPrompt(session->mainWindow()->passwordPrompt(), "Mine");
            QCOMPARE(dialogs->questions().size(), 1);
            QCOMPARE(dialogs->questions()[0].buttons, QMessageBox::Yes | QMessageBox::No);
            QVERIFY(dialogs->questions()[0].text.contains("Protect the DataBase file"));
            QVERIFY(session->mainWindow() && session->mainWindow()->isVisible());
        }
        dialogs->clear();
        if (yes) {
            QCOMPARE(shellCount(db, pageKeyOnly(FileProtection::keyFor(db, "Mine"))), QString("0"));
            auto session = startOn(tmp);
            QVERIFY(!session->mainWindow());
            answerPrompt(session->filePrompt(), "Mine");
            QVERIFY(session->mainWindow() && session->mainWindow()->isVisible());
        } else {
            QCOMPARE(shellCount(db, settingsKey()), QString("0"));
            QCOMPARE(option(db, 10), QVariant("File protection declined"));
            auto session = startOn(tmp);
            answerPrompt(session->mainWindow()->passwordPrompt(), "Mine");
            QVERIFY(session->mainWindow()->isVisible());
        }
        QVERIFY(dialogs->questions().isEmpty());
    }

    void filesThatCannotBeOursAreRefusedWithoutAsking_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("zeros") << QByteArray(64 * 1024, '\0');
        QTest::newRow("plain database") << QByteArray("SQLite format 3").append(QByteArray(8192 - 15, '\0'));
        QTest::newRow("text") << QByteArray("not a database\n");
    }

    void filesThatCannotBeOursAreRefusedWithoutAsking()
    {
        QFETCH(QByteArray, bytes);
        TempAppFolder tmp;
        writeFile(database(tmp), bytes);
        auto session = startOn(tmp);
        QVERIFY(!session->filePrompt());
        QVERIFY(session->hasEnded());
        QCOMPARE(dialogs->messageTexts().size(), 1);
        QVERIFY(dialogs->messageTexts()[0].startsWith("Cannot open the DataBase"));
        QCOMPARE(readAll(database(tmp)), bytes);
    }
};

LARKSPEN_TEST_MAIN(TestFileProtection)
#include "tst_fileprotection.moc"
