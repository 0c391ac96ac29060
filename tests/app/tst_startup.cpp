// Start routine and main window load, the start-up password
// prompt and the Larkspen.ini window state.

#include "StartupFixture.h"
#include "TestMain.h"
#include "../db/OldFormatFile.h"

#include "app/PasswordPrompt.h"
#include "app/WelcomeBox.h"
#include "app/StartupPassword.h"
#include "app/WindowStateFile.h"
#include "db/DbError.h"
#include "db/Schema.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace StartupFixture;


class TestStartup : public ScriptedDesktopTest
{
    Q_OBJECT

private slots:

    // Checks that a first run writes the enciphered database, shows the welcome box, then the
    // progress box, then the main window.
    void firstRunWritesEncryptedDatabaseAfterWelcome()
    {
        TempAppFolder tmp;
        QVERIFY(tmp.isValid());
        ShowRecorder recorder;
        ProgramSession session(tmp.path());

        // Both start at the opposite of the expected value, so the checks fail if the welcome
        // callback never ran.
        bool databaseWrittenBeforeWelcome = false;
        bool mainWindowBeforeWelcome = true;
        QString welcomeTitle, welcomeText, labelButtom, labelButtom1, databaseShown;
        bool pathFits = false;
        // The callback runs while the welcome box is modal, so what it records is the state at
        // that moment: the database file already written, no main window yet.
        ModalAnswer<WelcomeBox> welcome([&](WelcomeBox *box) {
            databaseWrittenBeforeWelcome = QFile::exists(database(tmp));
            mainWindowBeforeWelcome = session.mainWindow() != nullptr;
            welcomeTitle = box->windowTitle();
            welcomeText = box->welcomeMessage->toPlainText();
            labelButtom = box->versionLabel->text();
            labelButtom1 = box->versionShadow->text();
            databaseShown = box->databasePathLabel->toolTip();
            // The label's text must fit its width in the label's own font. The full path is
            // checked separately through the tooltip.
            pathFits = box->databasePathLabel->fontMetrics().horizontalAdvance(box->databasePathLabel->text())
                       <= box->databasePathLabel->width();
            box->okButton->click();
        });
        session.start();

        QCOMPARE(welcome.count(), 1);
        QVERIFY(databaseWrittenBeforeWelcome);
        QVERIFY(!mainWindowBeforeWelcome);
        QCOMPARE(welcomeTitle, QString("Larkspen"));
        QCOMPARE(welcomeText,
                 QString("Welcome to Larkspen Vorel.\n\nCreated Database 'Larkspen.mdb'. \n\n"
                         "If you have used an earlier version: when application not running, "
                         "copy your DataBase over the existing one, and run the application. "
                         "The System will automatically update your DataBase. Help is on F1 "
                         "(Help in the toolbar) - Click OK to Start."));
        QCOMPARE(labelButtom, QString("LarkspenVorel V2011.1.1"));
        QCOMPARE(labelButtom1, QString("LarkspenVorel V2011.1.1"));
        // The full path, so the user knows where the records live.
        QCOMPARE(databaseShown, database(tmp));
        QVERIFY(pathFits);

        // Welcome box, progress box, then the main window.
        QCOMPARE(recorder.shown.value(0), QString("WelcomeBox"));
        QCOMPARE(recorder.shown.value(1), QString("ProgressBox"));
        QCOMPARE(recorder.shown.value(2), QString("MainWindow"));
        QCOMPARE(recorder.progressTexts.value(0),
                 QString("LarkspenVorel | Application Initializing | Please Wait..."));
        // After the start the same progress box is hidden and already holds the compaction title
        // and first line.
        QVERIFY(!session.progressBox().isVisible());
        QCOMPARE(session.progressBox().windowTitle(), QString("Compact DataBase"));
        QCOMPARE(session.progressBox().firstLine(), QString("Compacting DataBase"));

        QVERIFY2(dialogs->messageTexts().isEmpty(),
                 qPrintable(dialogs->messageTexts().join("\n")));
        QVERIFY(!session.hasEnded());
        MainWindow *w = session.mainWindow();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->context().recordCounter->text(), QString("Records"));
        QVERIFY(session.state().exitCleanupArmed);
        QVERIFY(!session.state().readOnlyMode);

        // The file on disk is enciphered: no plain SQLite header.
        const QByteArray bytes = readAll(database(tmp));
        // The header check only means something if the file is longer than a header. The 15-byte
        // literal leaves out the string's trailing null.
        QVERIFY(bytes.size() > 100);
        QVERIFY(!bytes.startsWith(QByteArray("SQLite format 3", 15)));
        QVERIFY(!QFile::exists(tmp.file("LarkspenC.mdb")));

        // The window's connection is closed before the options and rows are read straight from the
        // file.
        w->context().connection.close();
        QCOMPARE(option(database(tmp), 1).toString(), Schema::versionStamp());
        QCOMPARE(option(database(tmp), 9).toString(), QString("Triger pUpdateTurnedOFF"));
        QVERIFY(option(database(tmp), 2).isNull());
        QCOMPARE(countRows(database(tmp), "Notes"), 0);
        // Opening it without the key fails.
        Connection plain;
        // Opening with an empty key must throw DbError rather than return an unusable connection.
        QVERIFY_THROWS_EXCEPTION(DbError, plain.open(database(tmp), QString()));
    }

    // What is typed after the welcome box, while the start-up still runs,
    // reaches the main window once it is there: a command key runs its
    // command, typing goes to the box it put the keyboard in. Escape, which
    // does nothing in the progress box, is not passed on.
    void keysTypedDuringTheStartReachTheMainWindow()
    {
        TempAppFolder tmp;
        ProgramSession session(tmp.path());
        ModalAnswer<WelcomeBox> welcome([](WelcomeBox *box) { box->okButton->click(); });
        bool typed = false;
        // ModalAnswer can fire more than once while the progress box is up. The flag makes sure
        // the keys are sent a single time.
        ModalAnswer<ProgressBox> typing([&](ProgressBox *box) {
            if (typed)
                return;
            typed = true;
            // The checks below expect F8 to have started a new record, with its date filled in and
            // the keyboard put in Description, where "Zed" lands.
            QTest::keyClick(box, Qt::Key_F8);
            QTest::keyClicks(box, "Zed");
            QTest::keyClick(box, Qt::Key_Escape);
        });
        session.start();
        QVERIFY(typed);
        MainWindow *w = session.mainWindow();
        QVERIFY(w && w->isVisible());
        QVERIFY(!session.progressBox().isVisible());
        MainContext &ctx = w->context();
        QCOMPARE(w->focusWidget(), ctx.fieldBox[RecordField::Description]->editor());
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("Zed"));
        QVERIFY(!ctx.fieldBox[RecordField::Date]->isEmpty()); // the new record's date
        // The typed-ahead buffer is drained on handover, and the Escape is not kept in it.
        QVERIFY(session.progressBox().typedAhead().isEmpty());
    }

    // With an existing database no welcome box comes and the note is kept.
    void existingDatabaseIsNeverOverwritten()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        execute(database(tmp), "INSERT INTO Notes (Description) VALUES ('kept note')");
        ModalAnswer<WelcomeBox> welcome([](WelcomeBox *box) { box->okButton->click(); });
        ProgramSession session(tmp.path());
        session.start();
        QCOMPARE(welcome.count(), 0);
        QVERIFY2(dialogs->messageTexts().isEmpty(),
                 qPrintable(dialogs->messageTexts().join("\n")));
        QVERIFY(session.mainWindow()->isVisible());
        QVERIFY(session.mainWindow()->context().hasRecords());
        session.mainWindow()->context().connection.close();
        QCOMPARE(countRows(database(tmp), "Notes"), 1);
    }

    // Files the program cannot use: one message naming the file and the
    // cause, then the end. Those found before the load are never written.
    void unusableDatabaseEndsTheProgram_data()
    {
        // foundBeforeLoad marks faults caught before the main window loads. Only those get "The
        // file has not been changed.", have no main window and leave the file byte-identical.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("foundBeforeLoad");
        const QString foreign = "it is not a database of this program, or the database key in the "
                                "settings does not match";
        const QString damaged = "the file is damaged";
        QTest::newRow("plain database") << "plain database" << foreign << true;
        QTest::newRow("text file") << "text file" << foreign << true;
        QTest::newRow("empty file") << "empty file" << foreign << true;
        QTest::newRow("folder") << "folder" << "it is a folder, not a database file" << true;
        QTest::newRow("first page damaged") << "first page damaged" << damaged << true;
        QTest::newRow("truncated") << "truncated" << damaged << true;
        QTest::newRow("records damaged") << "records damaged" << damaged << false;
    }

    void unusableDatabaseEndsTheProgram()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        QFETCH(bool, foundBeforeLoad);
        TempAppFolder tmp;
        const QString path = database(tmp);
        // 3000 rows of 200-digit text make a file of many pages. Damage near the end then hits
        // record pages and not the first page.
        const auto withRecords = [&] {
            createDatabase(path);
            execute(path, "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3000) "
                          "INSERT INTO Notes (Description) SELECT printf('%0200d', x) FROM n");
        };
        // Overwrites 32 bytes with 'X' at the given offset without changing the file's size.
        const auto overwrite = [&](qint64 offset) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(offset);
            f.write(QByteArray(32, 'X'));
        };
        if (kind == "plain database") {
            Schema::createEmptyDatabase(path, QString());
        } else if (kind == "text file") {
            writeFile(path, "This is not a database at all, and it stays as it is.");
        } else if (kind == "empty file") {
            writeFile(path, QByteArray());
        } else if (kind == "folder") {
            QVERIFY(QDir(tmp.path()).mkdir("Larkspen.mdb"));
        } else if (kind == "first page damaged") {
            withRecords();
            // Offset 200 lies inside the first page, so the fault is found before the load.
            overwrite(200);
        } else if (kind == "truncated") {
            withRecords();
            // Halving the size cuts off pages the file's header still counts.
            QVERIFY(QFile::resize(path, QFileInfo(path).size() / 2));
        } else if (kind == "records damaged") {
            withRecords();
            // 2000 bytes before the end lies among the records, so the fault shows only once the
            // records are read.
            overwrite(QFileInfo(path).size() - 2000);
        }
        // Compared with the file afterwards only when the fault is found before the load.
        const QByteArray before = readAll(path);

        ModalAnswer<WelcomeBox> welcome([](WelcomeBox *box) { box->okButton->click(); });
        ProgramSession session(tmp.path());
        session.start();

        QCOMPARE(welcome.count(), 0);
        const QStringList texts = dialogs->messageTexts();
        QCOMPARE(texts.size(), 1);
        // The message must begin with the path in native separators and the cause given for that
        // row.
        QVERIFY2(texts[0].startsWith(QString("Cannot open the DataBase '%1': %2.")
                                         .arg(QDir::toNativeSeparators(path), cause)),
                 qPrintable(texts[0]));
        QCOMPARE(texts[0].contains("The file has not been changed."), foundBeforeLoad);
        QCOMPARE(dialogs->questions()[0].icon, QMessageBox::Critical);
        QVERIFY(session.hasEnded());
        QCOMPARE(session.exitCode(), 1);
        // For damaged records a main window may exist but must not be visible.
        QVERIFY(!session.mainWindow() || !session.mainWindow()->isVisible());
        if (foundBeforeLoad) {
            QVERIFY(!session.mainWindow());
            QCOMPARE(readAll(path), before);
        }
        QCOMPARE(QFileInfo(path).isDir(), kind == "folder");
        QStringList left = files(tmp.path());
        // Larkspen.ini may or may not be written, so it is left out of the comparison.
        left.removeAll("Larkspen.ini");
        QCOMPARE(left, kind == "folder" ? QStringList() : QStringList{"Larkspen.mdb"});
    }

    // A database of the earlier form (long values in their cells) is
    // converted once before the load, with the progress box up.
    void earlierFormIsConvertedWithTheProgressBoxUp()
    {
        TempAppFolder tmp;
        // Values of 300000 and 70000 bytes, placed in their cells by makeOldFormat, must come back
        // byte-equal after the conversion.
        const QByteArray photo(300000, 'p');
        const QByteArray document(70000, 'd');
        makeOldFormat(database(tmp), photo, document);
        ShowRecorder recorder;
        ProgramSession session(tmp.path());
        session.start();
        QVERIFY2(dialogs->messageTexts().isEmpty(), qPrintable(dialogs->messageTexts().join("\n")));
        QCOMPARE(recorder.progressTexts.value(0), QString("DataBase Update | Updating DataBase | Please Wait ..."));
        QVERIFY(!session.progressBox().isVisible());
        QVERIFY(session.mainWindow()->isVisible());
        session.mainWindow()->context().connection.close();
        QVERIFY(Schema::verifyDatabase(database(tmp), key()));
        Connection connection;
        connection.open(database(tmp), key(), Connection::Access::ReadOnly);
        Recordset rs;
        rs.open("Select * from Notes", connection);
        // Moves to the note with ID 1, which holds the photo.
        rs.find("ID = 1");
        QCOMPARE(rs.value("Photo").toByteArray(), photo);
        rs.open("Select * from Documents", connection);
        QCOMPARE(rs.value("Data").toByteArray(), document);
    }

    // No Options row means no start-up password: the window shows, and the
    // row is written for next time.
    void databaseWithoutOptionsRowOpens()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        // Removes the Options row while the database keeps a note, so the load still has records
        // to show.
        execute(database(tmp), "DELETE FROM Options");
        execute(database(tmp), "INSERT INTO Notes (Description) VALUES ('kept')");
        ProgramSession session(tmp.path());
        session.start();
        QVERIFY2(dialogs->messageTexts().isEmpty(), qPrintable(dialogs->messageTexts().join("\n")));
        QVERIFY(session.mainWindow()->isVisible());
        QVERIFY(!session.mainWindow()->passwordPrompt());
        QCOMPARE(session.mainWindow()->context().records->recordCount(), 1);
        session.mainWindow()->context().connection.close();
        // Exactly one Options row is written, stamped with the current version, with option 2
        // still null.
        QCOMPARE(countRows(database(tmp), "Options"), 1);
        QCOMPARE(option(database(tmp), 1).toString(), Schema::versionStamp());
        QVERIFY(option(database(tmp), 2).isNull());
    }

    // What an earlier run left behind when it ended without its clean-up:
    // retrieved documents and working files no process holds are removed.
    void leftoversOfAnEarlierRunAreRemoved()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        // Names the start should recognise as its own leftovers, each given content so that only
        // removal makes it disappear.
        const QStringList leftovers = {"00000letter.txt", "00000photo.jpg", "LarkspenVorelHelp.htm",
                                       "kjobmrh.yop", "psnk485.crv", "psnk485.crv-journal",
                                       "LarkspenC.mdb.partial", "Larkspen.ini.Ab3xQz"};
        for (const QString &name : leftovers)
            writeFile(tmp.file(name), "left over");
        writeFile(tmp.file("00000held.txt"), "open in an editor");
        writeFile(tmp.file("notes.txt"), "the user's own");
        // The test keeps this file open for the whole start, and the check expects it kept.
        // notes.txt matches none of the leftovers and stays too.
        QFile held(tmp.file("00000held.txt"));
        QVERIFY(held.open(QIODevice::ReadOnly));
        ProgramSession session(tmp.path());
        session.start();
        QVERIFY(session.mainWindow()->isVisible());
        QStringList left = files(tmp.path());
        left.removeAll("Larkspen.ini");
        QCOMPARE(left, (QStringList{"00000held.txt", "Larkspen.mdb", "notes.txt"}));
    }

    // A write that a crash of an earlier run cut short: the engine's journal
    // is played back when it counts and dropped when it does not; either way
    // the database opens as of its last commit and no journal stays.
    void writeCutShortByACrashIsFinished_data()
    {
        QTest::addColumn<bool>("journalCounts");
        QTest::addColumn<bool>("earlierPageSize");
        QTest::newRow("file half written") << true << false;
        QTest::newRow("journal only begun") << false << false;
        QTest::newRow("file of an earlier version half written") << true << true;
    }
    void writeCutShortByACrashIsFinished()
    {
        QFETCH(bool, journalCounts);
        QFETCH(bool, earlierPageSize);
        TempAppFolder tmp;
        createDatabase(database(tmp));
        // Rewrites the fresh database with the earlier page size, so the third row plays a crash
        // on a file of that layout.
        if (earlierPageSize)
            OlderLayout::useEarlierPageSize(database(tmp), key());
        execute(database(tmp), "INSERT INTO Notes (Description) VALUES ('committed')");
        // As an earlier run left it, so that the start writes nothing.
        setOption(database(tmp), 9, QString("Triger pUpdateTurnedOFF"));
        const QString journal = database(tmp) + "-journal";
        if (journalCounts) {
            // A transaction too large for its cache spills into the file
            // before its end; the pair is copied as a crash would leave it.
            TempAppFolder writer;
            QVERIFY(QFile::copy(database(tmp), database(writer)));
            DatabaseFile file;
            file.open(database(writer), key());
            file.execute("PRAGMA cache_size = 10; BEGIN; UPDATE Notes SET Description = 'uncommitted'; "
                         "INSERT INTO Documents (RecID, Name, DocSize, Data) "
                         "VALUES (1, 'spill', 400000, randomblob(400000))");
            QVERIFY(QFile::remove(database(tmp)));
            QVERIFY(QFile::copy(database(writer), database(tmp)));
            QVERIFY(QFile::copy(database(writer) + "-journal", journal));
            // Rolling back afterwards leaves the writer's copy clean. The copies taken before keep
            // the half-written state.
            file.execute("ROLLBACK");
            // A journal whose header has been written counts. The other row writes 4096 zero
            // bytes, a journal begun but not yet holding a header.
            QVERIFY(readAll(journal).left(8) != QByteArray(8, '\0'));
        } else {
            writeFile(journal, QByteArray(4096, '\0'));
        }
        ProgramSession session(tmp.path());
        session.start();
        QVERIFY(session.mainWindow() && session.mainWindow()->isVisible());
        QVERIFY2(dialogs->messageTexts().isEmpty(), qPrintable(dialogs->messageTexts().join("\n")));
        QStringList left = files(tmp.path());
        left.removeAll("Larkspen.ini");
        // The journal is gone after the start, whether it was played back or dropped.
        QCOMPARE(left, QStringList{"Larkspen.mdb"});
        session.unloadMainWindow();
        DatabaseFile file;
        file.open(database(tmp), key(), true);
        file.checkIntegrity();
        // The spilled insert was never committed, so Documents must be empty after the journal is
        // handled.
        QCOMPARE(file.rowCount("Documents"), 0);
        file.close();
        // The committed row is in the dump once.
        QCOMPARE(dump(database(tmp)).filter("committed").size(), 1);
    }

    void leftoverCompactionCopyIsRemoved()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        // A leftover compaction copy is removed without a message.
        writeFile(tmp.file("LarkspenC.mdb"), "left by an interrupted compaction");
        ProgramSession session(tmp.path());
        session.start();
        QVERIFY(session.mainWindow()->isVisible());
        QVERIFY(!QFile::exists(tmp.file("LarkspenC.mdb")));
        QVERIFY(dialogs->messageTexts().isEmpty());
    }

    void trailingSeparatorIsDropped()
    {
        TempAppFolder tmp;
        // Neither session is started. The folder name and database password are worked out when
        // the session is constructed.
        ProgramSession withSlash(tmp.path() + "/");
        ProgramSession without(tmp.path());
        QCOMPARE(withSlash.state().appFolder, tmp.path());
        QCOMPARE(without.state().appFolder, tmp.path());
        QCOMPARE(withSlash.state().dbPassword, DbPassword::current());
    }

    void nullVersionStampAsksNothing()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        // A null stamp means neither a version question nor a kept copy under LarkspenWas.mdb.
        setOption(database(tmp), 1, QVariant());
        ProgramSession session(tmp.path());
        session.start();
        QVERIFY(dialogs->messageTexts().isEmpty());
        QVERIFY(session.mainWindow()->isVisible());
        QVERIFY(!QFile::exists(tmp.file("LarkspenWas.mdb")));
    }

    void windowStateComesFromIni()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        // Spaces and a CRLF around the value are accepted, and "2" gives a maximised window.
        writeFile(tmp.file("Larkspen.ini"), "  2  \r\n");
        ProgramSession session(tmp.path());
        session.start();
        QVERIFY(session.mainWindow()->windowState() & Qt::WindowMaximized);
    }

    // The start-up password prompt.

    void startupPasswordRight()
    {
        // The Options row holds the value StartupPassword::stored makes from "Secret 1", not the
        // text itself.
        StartedAtPrompt started(StartupPassword::stored("Secret 1"));
        ProgramSession &session = *started.session;
        MainWindow *w = started.window;
        QVERIFY(!w->isVisible());
        PasswordPrompt *prompt = started.prompt;
        QVERIFY(prompt);
        QVERIFY(prompt->isVisible());
        QCOMPARE(prompt->windowTitle(), QString("LarkspenVorel Password"));
        // The box hides what is typed and takes at most 100 characters.
        QCOMPARE(prompt->passwordBox->echoMode(), QLineEdit::Password);
        QCOMPARE(prompt->passwordBox->maxLength(), 100);

        answerPrompt(prompt, "Secret 1");
        QVERIFY(w->isVisible());
        QVERIFY(!prompt->isVisible());
        QVERIFY(!session.hasEnded());
        QVERIFY(dialogs->messageTexts().isEmpty());
        // What the run keeps is the stored hash, never the password.
        QVERIFY(!session.state().startupPassword.isEmpty());
        QVERIFY(!session.state().startupPassword.contains("Secret 1"));

        // A reload in the same run does not ask again.
        session.state().exitCleanupArmed = false;
        session.reloadMainWindow();
        QVERIFY(session.mainWindow() != nullptr);
        QVERIFY(session.mainWindow()->isVisible());
        QVERIFY(!session.mainWindow()->passwordPrompt());
    }

    void startupPasswordWrongTurnsBoxDarkRed()
    {
        StartedAtPrompt started(StartupPassword::stored("Secret 1"));
        MainWindow *w = started.window;
        PasswordPrompt *prompt = started.prompt;
        QVERIFY(prompt && prompt->isVisible());
        QVERIFY(prompt->wrongLabel->isHidden());

        // A case change, a prefix and an empty answer are each refused. Every attempt clears the
        // box and turns it dark red with light text, and the program keeps waiting.
        for (const char *wrong : {"secret 1", "Secret", ""}) {
            answerPrompt(prompt, wrong);
            QVERIFY(!prompt->wrongLabel->isHidden());
            QCOMPARE(prompt->wrongLabel->text(), QString("Wrong password: type it again."));
            QVERIFY(!w->isVisible());
            QVERIFY(prompt->isVisible());
            QCOMPARE(prompt->passwordBox->text(), QString());
            QCOMPARE(prompt->passwordBox->palette().color(QPalette::Base), QColor(128, 0, 0));
            QCOMPARE(prompt->passwordBox->palette().color(QPalette::Text), QColor(227, 227, 251));
        }
        QVERIFY(!started.session->hasEnded());
        QVERIFY(dialogs->messageTexts().isEmpty());
        // There is no limit on attempts.
        answerPrompt(prompt, "Secret 1");
        QVERIFY(w->isVisible());
    }

    void startupPasswordCancelEndsProgram()
    {
        StartedAtPrompt started(StartupPassword::stored("Secret 1"));
        MainWindow *w = started.window;
        PasswordPrompt *prompt = started.prompt;
        QVERIFY(prompt && prompt->isVisible());
        // The button named Command2 cancels. The program ends, both windows close and the database
        // connection is closed.
        prompt->findChild<QPushButton *>("Command2")->click();
        QVERIFY(started.session->hasEnded());
        QVERIFY(!w->isVisible());
        QVERIFY(!prompt->isVisible());
        QVERIFY(!w->context().connection.isOpen());
    }

    void startupPasswordEscapeIsCancel()
    {
        // Escape must not just hide the prompt and leave the program
        // running without any window.
        StartedAtPrompt started(StartupPassword::stored("Secret 1"));
        PasswordPrompt *prompt = started.prompt;
        QVERIFY(prompt && prompt->isVisible());
        QTest::keyClick(prompt->passwordBox, Qt::Key_Escape);
        QVERIFY(started.session->hasEnded());
        QVERIFY(!prompt->isVisible());
    }

    void legacyPlainTextPasswordStillOpens()
    {
        // A plain value stored without StartupPassword::stored must still be accepted when typed
        // as is.
        StartedAtPrompt started(QString("old plain"));
        MainWindow *w = started.window;
        PasswordPrompt *prompt = started.prompt;
        QVERIFY(prompt && prompt->isVisible());
        answerPrompt(prompt, "old plain");
        QVERIFY(w->isVisible());
    }

    void windowStateFileIsOwnerOnlyAndNeverWrittenThroughALink()
    {
        TempAppFolder tmp;
        QTemporaryDir elsewhere;
        const QString planted = elsewhere.filePath("planted");
        const QString ini = tmp.file("Larkspen.ini");
        // Larkspen.ini is a symbolic link to a path in another folder that does not exist yet.
        QVERIFY(QFile::link(planted, ini));
        // With umask 0 the file mode comes only from the program. The earlier umask is put back
        // right after the write.
        const mode_t umaskBefore = ::umask(0);
        WindowStateFile::write(tmp.path(), Qt::WindowMaximized);
        ::umask(umaskBefore);
        // The link is replaced by a regular file of the program's own, and nothing is created at
        // the link's target.
        QVERIFY(!QFileInfo::exists(planted));
        QVERIFY(!QFileInfo(ini).isSymLink());
        QCOMPARE(readAll(ini), QByteArray("2\n"));
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(ini).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        // No temporary file is left beside the ini.
        QCOMPARE(files(tmp.path()), QStringList{"Larkspen.ini"});
    }

    void chromiumProfilesOfKilledRunsGoAtStart()
    {
        // One left by a run that was killed (its owner no longer runs), one of
        // a run still going (this process), and one just being made by
        // another run (no owner yet).
        QProcess ended;
        // A finished process gives an owner ID for a run that no longer exists. If processId
        // reports 0, 999999 is used instead.
        ended.start("true");
        QVERIFY(ended.waitForFinished());
        const qint64 gone = ended.processId() ? ended.processId() : 999999;
        // The three folders follow the name pattern the start looks for. Only "killed" and
        // "running" get an owner file, and "starting" has none.
        QTemporaryDir killed(QDir::tempPath() + "/larkspen-chromium-XXXXXX");
        QTemporaryDir running(QDir::tempPath() + "/larkspen-chromium-XXXXXX");
        QTemporaryDir starting(QDir::tempPath() + "/larkspen-chromium-XXXXXX");
        writeFile(killed.filePath("larkspen-owner"), QByteArray::number(gone));
        writeFile(running.filePath("larkspen-owner"), QByteArray::number(QCoreApplication::applicationPid()));
        TempAppFolder tmp;
        createDatabase(database(tmp));
        auto session = startOn(tmp);
        // Only the profile whose owner has ended is removed. The one owned by this process and the
        // one without an owner stay.
        QVERIFY(!QFileInfo::exists(killed.path()));
        QVERIFY(QFileInfo::exists(running.path()));
        QVERIFY(QFileInfo::exists(starting.path()));
    }

    void startFailureEndsProgram()
    {
        // The empty database cannot be written: the start routine's message,
        // then the end.
        TempAppFolder tmp;
        // The folder does not exist, so the empty database cannot be written and the start ends
        // with exit code 1.
        ProgramSession session(tmp.path() + "/no such folder");
        session.start();
        QVERIFY(session.hasEnded());
        QCOMPARE(session.exitCode(), 1);
        const QStringList texts = dialogs->messageTexts();
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts[0].startsWith("Error: "));
        // The message ends with the full text advising a first run from writable media, including
        // the administrator note.
        QVERIFY(texts[0].endsWith(
            ". Run Application first from a writable media to create DataBase.\r\n\r\n"
            "Newer Windows Versions as Windows Vista or Windows 7, Run Application One Time as "
            "Administrator. Read ReadMe.chm"));
        QVERIFY(!session.mainWindow() || !session.mainWindow()->isVisible());
    }
};

LARKSPEN_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
