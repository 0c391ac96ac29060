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

    // An older database upgraded at start keeps "LarkspenWas.mdb"; merged
    // conflict copies wait in "merged". Protecting the database re-keys
    // them with it and leaves them owner-only; a copy that does not open
    // with the old key is named, and removed only when the user says so.
    void keptCopiesFollowTheKey_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("remove the other copy") << true;
        QTest::newRow("keep it") << false;
    }

    void keptCopiesFollowTheKey()
    {
        QFETCH(bool, remove);
        TempAppFolder tmp;
        const QString db = database(tmp);
        createDatabase(db);
        execute(db, QStringLiteral("INSERT INTO Notes (Description) VALUES ('Bank')"));
        setOption(db, 2, QStringLiteral("Mine")); // an older version kept it as typed
        setOption(db, 1, QStringLiteral("2009.1"));
        setOption(db, 9, QVariant());
        QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("merged")));
        const QString merged = tmp.file("merged/Larkspen.sync-conflict-20261213-101500-ABCDEFG.mdb");
        createDatabase(merged);
        execute(merged, QStringLiteral("INSERT INTO Notes (Description) VALUES ('Shop')"));
        const QString foreign = tmp.file("merged/Larkspen (conflicted copy).mdb");
        Schema::createEmptyDatabase(foreign, "another key");
        const QByteArray foreignBytes = readAll(foreign);
        const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        for (const QString &path : {db, merged, foreign})
            QVERIFY(QFile::setPermissions(path, readable));

        dialogs->answerButton(QMessageBox::Ok);  // the upgrade
        dialogs->answerButton(QMessageBox::Ok);  // its end
        dialogs->answerButton(QMessageBox::Yes); // protect the file
        dialogs->answerButton(remove ? QMessageBox::Yes : QMessageBox::No);
        {
            auto session = startOn(tmp);
            QVERIFY(QFile::exists(tmp.file("LarkspenWas.mdb")));
            QCOMPARE(shellCount(tmp.file("LarkspenWas.mdb"), settingsKey()), QString("1"));
            answerPrompt(session->mainWindow()->passwordPrompt(), "Mine");
            QVERIFY(session->state().dbPassword.isRaw());
            QVERIFY(session->mainWindow() && session->mainWindow()->isVisible());
        }
        const QList<ScriptedDialogs::Question> &asked = dialogs->questions();
        QCOMPARE(asked.size(), 4);
        QCOMPARE(asked[3].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(asked[3].defaultButton, QMessageBox::No);
        QVERIFY2(asked[3].text.contains(foreign + QStringLiteral(": it does not open with the old key.")),
                 qPrintable(asked[3].text));
        QVERIFY(!asked[3].text.contains(QStringLiteral("LarkspenWas.mdb")));
        QVERIFY(!asked[3].text.contains(QStringLiteral("ABCDEFG")));

        const FileKey mine = FileProtection::keyFor(db, "Mine");
        for (const QString &copy : {tmp.file("LarkspenWas.mdb"), merged}) {
            QVERIFY2(refused(shellCount(copy, settingsKey())), qPrintable(copy));
            QCOMPARE(shellCount(copy, pageKeyOnly(mine)), QString("1"));
            QCOMPARE(QFile::permissions(copy) & readable, QFile::ReadOwner | QFile::WriteOwner);
        }
        QCOMPARE(option(tmp.file("LarkspenWas.mdb"), 1, mine).toString(), QString("2009.1"));
        QCOMPARE(files(tmp.path()), (QStringList{"Larkspen.ini", "Larkspen.mdb", "LarkspenWas.mdb"}));
        QCOMPARE(QFile::exists(foreign), !remove);
        if (!remove) {
            QCOMPARE(readAll(foreign), foreignBytes);
            QCOMPARE(QFile::permissions(foreign) & readable, QFile::ReadOwner | QFile::WriteOwner);
        }
    }

    // The new password is written into the re-keyed copy before that takes
    // the file's place: when the write fails, the file keeps the old key,
    // the program goes on with it and says that nothing changed.
    void failedPasswordWriteChangesNothing()
    {
        TempAppFolder tmp;
        const QString db = database(tmp);
        createProtected(db, "Old");
        const FileKey old = FileProtection::keyFor(db, "Old");
        {
            Connection connection;
            connection.open(db, old);
            connection.execute(QStringLiteral(
                "CREATE TRIGGER refuse BEFORE UPDATE ON Options WHEN NEW.StartupPassword IS NOT OLD.StartupPassword "
                "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        }
        auto session = startOn(tmp);
        answerPrompt(session->filePrompt(), "Old");
        QVERIFY(changePassword(*session, "Old", "New"));
        const QStringList told = dialogs->messageTexts();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].startsWith("The Password was not changed: ") && told[0].contains("disk full")
                     && told[0].endsWith("The DataBase is as it was and opens with the current Password."),
                 qPrintable(told[0]));
        QVERIFY(session->state().dbPassword == old);
        QVERIFY(session->mainWindow() && session->mainWindow()->isVisible());
        QCOMPARE(recordCount(*session), 2);
        session.reset();
        QVERIFY(FileProtection::opensWith(db, old));
        QCOMPARE(files(tmp.path()), (QStringList{"Larkspen.ini", "Larkspen.mdb"}));
    }

    // A password's page key may never change, or files protected before
    // would no longer open: files name no settings of their own. Argon2id,
    // three passes over 128 MiB, one lane, as the reference implementation
    // (Debian's argon2) computes it; and a file an earlier build protected,
    // kept beside this test, opens with its password.
    void keyDerivationStaysTheSame()
    {
        const QByteArray salt("sixteen byte slt");
        QCOMPARE(FileKey::derive(QStringLiteral("Grüße, Larkspen"), salt).bytes(),
                 "x'6896d8b22cb55f6ad7e6b267acbfaa0af600bddac32093c2dd0c21aa69a4c60d" + salt.toHex() + "'");

        TempAppFolder tmp;
        QVERIFY(QFile::copy(QStringLiteral(LARKSPEN_TESTS_DIR "/app/protected-2011.1.mdb"), database(tmp)));
        QVERIFY(QFile::setPermissions(database(tmp), QFile::ReadOwner | QFile::WriteOwner));
        auto session = startOn(tmp);
        QVERIFY(session->filePrompt());
        answerPrompt(session->filePrompt(), "Grüße, Larkspen");
        QVERIFY(session->mainWindow() && session->mainWindow()->isVisible());
        QCOMPARE(recordCount(*session), 2);
        QVERIFY(dialogs->messageTexts().isEmpty());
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
