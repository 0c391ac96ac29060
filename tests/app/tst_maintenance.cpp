// Database maintenance and exit: compaction, backup, change
// password, Exit and the exit clean-up.

#include "StartupFixture.h"
#include "TestMain.h"

#include "app/DurableFile.h"
#include "app/FileProtection.h"
#include "app/StartupPassword.h"
#include "records/RecordCommands.h"
#include "app/PasswordPrompt.h"
#include "ui/MainContext.h"

#include <QFileInfo>
#include <QMenu>

using namespace StartupFixture;

namespace {

// Marks a main window so that a reload (a new window) can be told apart
// even when the new one happens to take the old one's address.
void mark(MainWindow *w) { w->setProperty("tst_generation", 1); }
// Returns false for a null pointer as well, so a missing window also counts as unmarked. That is
// why the reload checks test the pointer for null separately before relying on !isMarked.
bool isMarked(MainWindow *w) { return w && w->property("tst_generation").isValid(); }

} // namespace

// Each slot builds its own temporary folder and session, so no file state passes between slots.
// Any answer the scripted dialogs must give is queued before the action that opens the dialog is
// triggered. The recorded questions and message texts are read afterwards. The dialogs and clock
// used unqualified here come from ScriptedDesktopTest.
class TestMaintenance : public ScriptedDesktopTest
{
    Q_OBJECT

private slots:

    // Compaction.

    void compactionShrinksFileWithDeletedData()
    {
        TempAppFolder tmp;
        // The database is made before any session opens it, so the setup writes straight to the
        // file.
        createDatabase(database(tmp));
        execute(database(tmp), "INSERT INTO Notes (Description) VALUES ('stays')");
        // The 4,000,000-byte random blob is inserted and then deleted. The freed pages stay in the
        // file, so the file is still larger than the blob, which the check below relies on.
        execute(database(tmp),
                "INSERT INTO Documents (RecID, Name, DocSize, Data) "
                "VALUES (1, 'big.bin', 4000000, randomblob(4000000))");
        execute(database(tmp), "DELETE FROM Documents");
        // The size is read while no session has the file open, so it is the file's size on disk
        // before compaction.
        const qint64 before = QFileInfo(database(tmp)).size();
        QVERIFY(before > 4000000);

        // The window is marked just before the command. Only a rebuilt window will then lack the
        // marker, even if it reuses the old address.
        auto session = startOn(tmp);
        MainWindow *w = session->mainWindow();
        QVERIFY(w->isVisible());
        QVERIFY(w->compactAction->isEnabled());
        mark(w);
        // The recorder is created before the trigger so it catches the progress text shown during
        // the work.
        ShowRecorder recorder;
        w->compactAction->trigger();

        // On failure, QVERIFY2 prints any error text that was shown, so the cause appears in the
        // test log.
        QVERIFY2(dialogs->messageTexts().isEmpty(), qPrintable(dialogs->messageTexts().join("\n")));
        QCOMPARE(recorder.progressTexts.value(0),
                 QString("Compact DataBase | Compacting DataBase | Please Wait ..."));
        QVERIFY(!session->progressBox().isVisible());
        MainWindow *reloaded = session->mainWindow();
        QVERIFY(reloaded);
        // Compaction ends with a reload, so the window shown now must be a new one.
        QVERIFY(!isMarked(reloaded));
        QVERIFY(reloaded->isVisible());
        // The exit clean-up stays armed across the reload, so closing the new window still runs
        // it.
        QVERIFY(session->state().exitCleanupArmed);
        // The clock records requested pauses instead of waiting. Compaction must ask for at least
        // one second in total.
        QVERIFY(clock->sleptMilliseconds() >= 1000);

        // The temporary compaction copy must not remain next to the database once it has replaced
        // it.
        QVERIFY(!QFile::exists(tmp.file("LarkspenC.mdb")));
        const qint64 after = QFileInfo(database(tmp)).size();
        // Worked numbers: before is above 4,000,000, so after must be below about 1,000,000. That
        // is only possible if the deleted blob's space was given back.
        QVERIFY2(after < before / 4, qPrintable(QString("%1 -> %2").arg(before).arg(after)));
        // The result must not begin with the plain SQLite header, so compaction does not write out
        // an unprotected file.
        QVERIFY(!readAll(database(tmp)).startsWith("SQLite format 3"));
        // The reloaded window's connection is closed first, so countRows can open the file on its
        // own connection.
        reloaded->context().connection.close();
        // The kept note survives while the deleted document stays gone, so compaction changed the
        // size but not the content.
        QCOMPARE(countRows(database(tmp), "Notes"), 1);
        QCOMPARE(countRows(database(tmp), "Documents"), 0);
        // Nothing but the database (and the window state) is left.
        QStringList left = files(tmp.path());
        // The window-state file is allowed to remain. Any other leftover, such as the temporary
        // copy, makes the comparison fail.
        left.removeAll("Larkspen.ini");
        QCOMPARE(left, QStringList{"Larkspen.mdb"});
    }

    // A directory created under the name of the compaction copy cannot be replaced by a file, so
    // the compaction fails partway.
    void compactionFailureLeavesDatabaseAsItWas()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        execute(database(tmp), "INSERT INTO Notes (Description) VALUES ('stays')");
        // Something that cannot be replaced stands where the copy goes.
        QVERIFY(QDir(tmp.path()).mkdir("LarkspenC.mdb"));
        auto session = startOn(tmp);
        MainWindow *w = session->mainWindow();
        QVERIFY(w->isVisible());
        // The connection is closed to take a dump of the file, then reopened with the same key.
        // The window therefore faces the command in its normal state.
        w->context().connection.close();
        const QStringList before = dump(database(tmp));
        w->context().connection.open(database(tmp), key());
        mark(w);
        w->compactAction->trigger();

        const QStringList texts = dialogs->messageTexts();
        QCOMPARE(texts.size(), 1);
        // The fixed prefix, with its \r\n, is 79 characters, so a length above 80 shows that at
        // least two characters of the engine's own error text follow it.
        QVERIFY(texts[0].startsWith(
            "Error - It is Recommanded to Compact the DataBase on Startup to Avoid Errors.\r\n"));
        QVERIFY(texts[0].size() > 80); // the engine's description follows
        // The failure is reported as a critical box that offers only Ok.
        QCOMPARE(dialogs->questions()[0].icon, QMessageBox::Critical);
        QCOMPARE(dialogs->questions()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!session->progressBox().isVisible());
        MainWindow *reloaded = session->mainWindow();
        // Even a failed compaction rebuilds the window.
        QVERIFY(reloaded && !isMarked(reloaded));
        QVERIFY(reloaded->isVisible());
        reloaded->context().connection.close();
        // An identical dump shows the failure left every table and row as it was.
        QCOMPARE(dump(database(tmp)), before);
    }

    // Backup.

    void backupToChosenFile()
    {
        // The backup goes to a second temporary folder, so the check on that folder's contents
        // sees only what the backup wrote.
        TempAppFolder tmp, elsewhere;
        createDatabase(database(tmp));
        execute(database(tmp), "INSERT INTO Notes (Description) VALUES ('backed up')");
        execute(database(tmp), "INSERT INTO Documents (RecID, Name, DocSize, Data) "
                               "VALUES (1, 'a.txt', 3, x'616263')");
        const QString target = elsewhere.file("My Backup.mdb");
        // A file already stands at the target, so the backup has to replace an existing file, not
        // create a new one.
        writeFile(target, "an older backup that is replaced");

        auto session = startOn(tmp);
        MainWindow *w = session->mainWindow();
        mark(w);
        ShowRecorder recorder;
        // The queued text is the path the save-file dialog returns when the backup asks for one.
        dialogs->answerText(target);
        w->backupAction->trigger();

        QVERIFY2(dialogs->messageTexts().isEmpty(), qPrintable(dialogs->messageTexts().join("\n")));
        QCOMPARE(dialogs->questions().size(), 1);
        const auto &asked = dialogs->questions()[0];
        QCOMPARE(asked.kind, ScriptedDialogs::Kind::SaveFile);
        // A dated name in the documents folder, never the database itself.
        QCOMPARE(asked.defaultText, Maintenance::proposedBackup());
        QCOMPARE(QFileInfo(asked.defaultText).fileName(), QString("Larkspen backup 2026-12-12.mdb"));
        QVERIFY(!DurableFile::sameFile(asked.defaultText, database(tmp)));
        // The save dialog's filter must offer the database extension.
        QVERIFY(asked.filter.contains("DataBase (*.mdb)"));
        QCOMPARE(recorder.progressTexts.value(0),
                 QString("Backup DataBase | Backup DataBase | Please Wait ..."));

        MainWindow *reloaded = session->mainWindow();
        QVERIFY(reloaded && !isMarked(reloaded));
        QVERIFY(reloaded->isVisible());
        QVERIFY(!session->progressBox().isVisible());
        QVERIFY(session->state().exitCleanupArmed);
        // A backup asks for a pause of at least 500 ms.
        QVERIFY(clock->sleptMilliseconds() >= 500);
        // Only the backup is in the other folder: no partial copy left.
        QCOMPARE(files(elsewhere.path()), QStringList{"My Backup.mdb"});
        // The backup must not begin with the plain SQLite header, so the copy stays protected the
        // way the database itself is.
        QVERIFY(!readAll(target).startsWith("SQLite format 3"));
        reloaded->context().connection.close();
        // The connection is closed before the dumps. Equal dumps show the backup matches the
        // database table by table.
        QCOMPARE(dump(target), dump(database(tmp)));
        QCOMPARE(countRows(target, "Notes"), 1);
        QCOMPARE(countRows(target, "Documents"), 1);
    }

    // An empty answer text stands for a cancelled save dialog.
    void backupCancelledChangesNothing()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        auto session = startOn(tmp);
        MainWindow *w = session->mainWindow();
        mark(w);
        ShowRecorder recorder;
        // The folder listing is taken before the trigger, so any file the cancelled backup might
        // create would show up in the comparison.
        const QStringList before = files(tmp.path());
        dialogs->answerText(QString()); // the dialog is cancelled
        w->backupAction->trigger();

        QCOMPARE(dialogs->questions().size(), 1);
        QVERIFY(dialogs->messageTexts().isEmpty());
        // No progress text was shown, so the backup stopped before any file work began.
        QVERIFY(recorder.progressTexts.isEmpty());
        // No reload: the same window, its connection still open.
        QCOMPARE(session->mainWindow(), w);
        QVERIFY(isMarked(w));
        QVERIFY(w->isVisible());
        QVERIFY(w->context().connection.isOpen());
        // The content panel is still shown inside the window, so cancelling did not leave the
        // window in a half-torn-down state.
        QVERIFY(w->context().contentPanel->isVisibleTo(w));
        QCOMPARE(files(tmp.path()), before);
    }

    void backupFailureReportsAndReloads()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        execute(database(tmp), "INSERT INTO Notes (Description) VALUES ('safe')");
        auto session = startOn(tmp);
        MainWindow *w = session->mainWindow();
        mark(w);
        // A target inside a folder that does not exist cannot be created, so the copy fails.
        dialogs->answerText(tmp.path() + "/no such folder/Backup.mdb");
        w->backupAction->trigger();

        // Exactly one message reports the failure.
        QCOMPARE(dialogs->messageTexts().size(), 1);
        // A failed backup still reloads the window and keeps the exit clean-up armed, just as a
        // successful one does.
        MainWindow *reloaded = session->mainWindow();
        QVERIFY(reloaded && !isMarked(reloaded));
        QVERIFY(reloaded->isVisible());
        QVERIFY(session->state().exitCleanupArmed);
        reloaded->context().connection.close();
        // The original data is untouched by the failed backup.
        QCOMPARE(countRows(database(tmp), "Notes"), 1);
    }

    // Change password.

    void changePasswordWhenNoneIsSet()
    {
        // The inner block ends the first session before the second start, so the second start sees
        // the file as a fresh run would.
        TempAppFolder tmp;
        createDatabase(database(tmp));
        {
            auto session = startOn(tmp);
            // changePassword drives the dialog and returns whether the change was accepted. An
            // empty current password is accepted only because none is set yet.
            QVERIFY(changePassword(*session, "", "New One"));
            QCOMPARE(dialogs->messageTexts(), QStringList{"Password Changed Successfully"});
            // Success asks for a pause of at least two seconds, and the busy cursor is restored
            // afterwards.
            QVERIFY(clock->sleptMilliseconds() >= 2000);
            QVERIFY(!QApplication::overrideCursor());
            // The stored value can be read only with the key derived from the new password. This
            // shows the password now protects the file itself.
            const QString stored = option(database(tmp), 2, FileProtection::keyFor(database(tmp), "New One")).toString();
            // The value is an Argon2id encoded hash, not the password text, and it still verifies
            // against the password.
            QVERIFY(stored.startsWith("$argon2id$"));
            QVERIFY(!stored.contains("New One"));
            QVERIFY(StartupPassword::matches(stored, "New One"));
            // The session keeps a non-empty value for the startup check that does not hold the
            // plain password.
            QCOMPARE(session->state().startupPassword.isEmpty(), false);
            QVERIFY(!session->state().startupPassword.contains("New One"));
        }
        // The next start asks for it before the main window is loaded.
        auto again = startOn(tmp);
        // On the next start there is no main window yet: the file prompt is shown first.
        QVERIFY(!again->mainWindow());
        QVERIFY(again->filePrompt());
        QVERIFY(again->filePrompt()->isVisible());
    }

    void changePasswordWithRightCurrentToEmptyRemovesIt()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        // The window password is stored as a hash before the session starts, so the main window
        // asks for it through its own prompt.
        setWindowPassword(database(tmp), StartupPassword::stored("Old"));
        {
            auto session = startOn(tmp);
            PasswordPrompt *prompt = session->mainWindow()->passwordPrompt();
            answerPrompt(prompt, "Old");
            QVERIFY(session->mainWindow()->isVisible());

            // An empty new password with the right current one is a removal. That needs a
            // confirmation question, then a result message, which makes two texts.
            QVERIFY(changePassword(*session, "Old", ""));
            QCOMPARE(dialogs->messageTexts().size(), 2);
            QVERIFY(dialogs->messageTexts().first().startsWith("Remove the Password? The DataBase file will "
                                                               "then open without a password"));
            // The question's default button is No, so accepting the default keeps the password.
            QCOMPARE(dialogs->questions().first().defaultButton, QMessageBox::No);
            QCOMPARE(dialogs->messageTexts().last(),
                     QString("Password Removed: the DataBase file now opens without a password."));
            // No stored value remains once the password is removed.
            QVERIFY(option(database(tmp), 2).isNull());
        }
        // The dialog record is cleared so the second start is checked against an empty record.
        dialogs->clear();
        auto again = startOn(tmp);
        QVERIFY(again->mainWindow()->isVisible());
        // Without a stored password, the next start shows the main window without a prompt.
        QVERIFY(!again->mainWindow()->passwordPrompt());
    }

    void changePasswordToAnotherOne()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        setWindowPassword(database(tmp), StartupPassword::stored("Old"));
        auto session = startOn(tmp);
        PasswordPrompt *prompt = session->mainWindow()->passwordPrompt();
        answerPrompt(prompt, "Old");
        QVERIFY(changePassword(*session, "Old", "Newer"));
        // The stored value is read with the key derived from the new password. It must match the
        // new password and reject the old one.
        const QString stored = option(database(tmp), 2, FileProtection::keyFor(database(tmp), "Newer")).toString();
        QVERIFY(StartupPassword::matches(stored, "Newer"));
        QVERIFY(!StartupPassword::matches(stored, "Old"));
        // A reload in the same run does not ask for it.
        session->state().exitCleanupArmed = false;
        session->reloadMainWindow();
        QVERIFY(session->mainWindow()->isVisible());
        QVERIFY(!session->mainWindow()->passwordPrompt());
    }

    void changePasswordNeedsCurrentWhenSet()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        const QVariant hash = StartupPassword::stored("Old");
        setWindowPassword(database(tmp), hash);
        auto session = startOn(tmp);
        PasswordPrompt *prompt = session->mainWindow()->passwordPrompt();
        answerPrompt(prompt, "Old");

        // Once a password is set, an empty current one is refused with its own message. The stored
        // hash compares equal to the original value, so nothing was written.
        QVERIFY(!changePassword(*session, "", "Other"));
        QCOMPARE(dialogs->messageTexts(), QStringList{"Enter Current Password"});
        QCOMPARE(option(database(tmp), 2), hash);
    }

    void changePasswordWrongCurrent()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        const QVariant hash = StartupPassword::stored("Old");
        setWindowPassword(database(tmp), hash);
        auto session = startOn(tmp);
        PasswordPrompt *prompt = session->mainWindow()->passwordPrompt();
        answerPrompt(prompt, "Old");

        // "unset" marks that the handler has not yet acted. The check at the top lets it act only
        // once even if the dialog opens again.
        QString currentAfter = "unset";
        ModalAnswer<ChangePasswordDialog> answer([&](ChangePasswordDialog *d) {
            if (currentAfter != "unset")
                return;
            // The current password differs from "Old" only in letter case, so the comparison must
            // be case-sensitive to refuse it.
            d->currentPasswordBox->setText("old"); // case matters
            d->newPasswordBox->setText("Other");
            // Command1 submits the dialog. After a wrong current password the dialog stays open.
            d->findChild<QPushButton *>("Command1")->click();
            currentAfter = d->currentPasswordBox->text();
            QVERIFY(d->isVisible());
            // The dialog empties the current box, puts the focus back on it, and keeps the new
            // password that was typed.
            QCOMPARE(QApplication::focusWidget(), d->currentPasswordBox);
            QCOMPARE(d->newPasswordBox->text(), QString("Other"));
            // Command2 closes the dialog without a change, as changePasswordCancel also shows.
            d->findChild<QPushButton *>("Command2")->click();
        });
        session->mainWindow()->changePasswordAction->trigger();
        // An empty string, not "unset", proves the handler ran and the box was cleared.
        QCOMPARE(currentAfter, QString());
        QCOMPARE(dialogs->messageTexts(), QStringList{"Invalid Current Password"});
        QCOMPARE(option(database(tmp), 2), hash);
    }

    // The new password is the file's key: a typo must not lock it, and an
    // empty one removes the protection only when the user says so.
    void changePasswordTypedTwiceAndRemovalConfirmed()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        const QVariant hash = StartupPassword::stored("Old");
        setWindowPassword(database(tmp), hash);
        auto session = startOn(tmp);
        answerPrompt(session->mainWindow()->passwordPrompt(), "Old");

        // The fourth argument is the confirmation. Differing by one letter, it must be refused
        // before anything is stored.
        QVERIFY(!changePassword(*session, "Old", "Newer", QString("Newr")));
        QCOMPARE(dialogs->messageTexts(),
                 QStringList{"The New Password and its confirmation differ. Type the New Password twice, the same."});
        QCOMPARE(option(database(tmp), 2), hash);
        dialogs->clear();

        // The removal question will be answered No.
        dialogs->answerButton(QMessageBox::No);
        bool answered = false;
        // The new password is left empty with the right current password. That asks for removal,
        // which triggers the confirmation.
        ModalAnswer<ChangePasswordDialog> answer([&](ChangePasswordDialog *d) {
            if (answered)
                return;
            answered = true;
            d->currentPasswordBox->setText("Old");
            d->findChild<QPushButton *>("Command1")->click();
            QVERIFY(d->isVisible()); // No: nothing removed, the dialog stays
            d->findChild<QPushButton *>("Command2")->click();
        });
        session->mainWindow()->changePasswordAction->trigger();
        QCOMPARE(dialogs->questions().size(), 1);
        // The confirmation is parented to the change-password dialog, so it appears over that
        // dialog, not over the main window.
        QCOMPARE(dialogs->questions().first().parent.data(),
                 static_cast<QWidget *>(session->mainWindow()->maintenance().changePasswordDialog()));
        QCOMPARE(option(database(tmp), 2), hash);
        // The change-password action carries no icon.
        QVERIFY(session->mainWindow()->changePasswordAction->icon().isNull());
    }

    void changePasswordCurrentTypedWhileNoneSet()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        auto session = startOn(tmp);
        // A current password typed while none is set is refused as invalid, and nothing is stored.
        QVERIFY(!changePassword(*session, "guess", "Other"));
        QCOMPARE(dialogs->messageTexts(), QStringList{"Invalid Current Password"});
        QVERIFY(option(database(tmp), 2).isNull());
    }

    void changePasswordBothEmptyDoesNothing()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        auto session = startOn(tmp);
        // Both boxes empty: the change returns false without any message or pause.
        QVERIFY(!changePassword(*session, "", ""));
        QVERIFY(dialogs->messageTexts().isEmpty());
        QCOMPARE(clock->sleptMilliseconds(), 0);
        QVERIFY(option(database(tmp), 2).isNull());
    }

    void changePasswordReplacesLegacyPlainText()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        // A plain-text value stands where a hash would be stored.
        setWindowPassword(database(tmp), QString("plain old"));
        auto session = startOn(tmp);
        PasswordPrompt *prompt = session->mainWindow()->passwordPrompt();
        // The prompt accepts the plain-text value as the password.
        answerPrompt(prompt, "plain old");
        QVERIFY(session->mainWindow()->isVisible());

        // After the change, the stored value is an Argon2id hash, so the plain text is replaced.
        QVERIFY(changePassword(*session, "plain old", "plain new"));
        const QString stored = option(database(tmp), 2, FileProtection::keyFor(database(tmp), "plain new")).toString();
        QVERIFY(stored.startsWith("$argon2id$"));
        QVERIFY(StartupPassword::matches(stored, "plain new"));
    }

    void changePasswordCancel()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        auto session = startOn(tmp);
        // The dialog is created before it is first shown, so its settings and a leftover text can
        // be set up in advance.
        ChangePasswordDialog *dialog = session->mainWindow()->maintenance().changePasswordDialog();
        QCOMPARE(dialog->windowTitle(), QString("Change Password"));
        QCOMPARE(dialog->currentPasswordBox->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog->newPasswordBox->echoMode(), QLineEdit::Password);
        // Both boxes hide what is typed and accept at most 100 characters.
        QCOMPARE(dialog->currentPasswordBox->maxLength(), 100);
        QCOMPARE(dialog->newPasswordBox->maxLength(), 100);
        // Text left in the current box before opening must be gone when the dialog shows.
        dialog->currentPasswordBox->setText("left over");
        ModalAnswer<ChangePasswordDialog> answer([&](ChangePasswordDialog *d) {
            // The boxes are emptied each time the dialog opens.
            QCOMPARE(d->currentPasswordBox->text(), QString());
            d->newPasswordBox->setText("never stored");
            d->findChild<QPushButton *>("Command2")->click();
        });
        session->mainWindow()->changePasswordAction->trigger();
        // A count of one means the dialog opened once and the cancel closed it for good.
        QCOMPARE(answer.count(), 1);
        QVERIFY(!dialog->isVisible());
        QVERIFY(dialogs->messageTexts().isEmpty());
        // Cancelling after typing a new password stores nothing.
        QVERIFY(option(database(tmp), 2).isNull());
    }

    // Exit.

    void exitCleanupWithDocumentHeldOpen()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        auto session = startOn(tmp);
        MainWindow *w = session->mainWindow();
        // Only files whose names begin with "00000", plus the help page, are removed by the
        // clean-up. "notes 00000.txt" has the digits elsewhere in its name, so it must survive.
        // The bare "00000" file with no extension must still go.
        writeFile(tmp.file("00000letter.txt"), "held open");
        writeFile(tmp.file("00000photo.jpg"), "not held");
        writeFile(tmp.file("00000"), "no extension");
        writeFile(tmp.file("LarkspenVorelHelp.htm"), "<html></html>");
        writeFile(tmp.file("notes 00000.txt"), "not a retrieved document");
        // The read handle stays open across both close attempts, so that document counts as still
        // in use.
        QFile held(tmp.file("00000letter.txt"));
        QVERIFY(held.open(QIODevice::ReadOnly));

        // Cancel: the window stays, the held document stays.
        dialogs->answerButton(QMessageBox::Cancel);
        // Choosing Cancel makes close() return false, so the window stays.
        QVERIFY(!w->close());
        QCOMPARE(dialogs->questions().size(), 1);
        const auto &asked = dialogs->questions()[0];
        QCOMPARE(asked.text,
                 QString("Retrieved Documents not Deleted. You must close all Open Documents "
                         "before Exit, or Delete Retrieved Documents manually."));
        QCOMPARE(asked.title, QString("LarkspenVorel Documents Security"));
        QCOMPARE(asked.icon, QMessageBox::Warning);
        QCOMPARE(asked.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QVERIFY(w->isVisible());
        QVERIFY(!session->hasEnded());
        QVERIFY(w->context().connection.isOpen());
        QVERIFY(QFile::exists(tmp.file("00000letter.txt")));
        // The files that could be deleted are already gone after the cancelled close. The clean-up
        // therefore runs before the question is asked.
        QVERIFY(!QFile::exists(tmp.file("00000photo.jpg")));
        QVERIFY(!QFile::exists(tmp.file("00000")));
        QVERIFY(!QFile::exists(tmp.file("LarkspenVorelHelp.htm")));
        QVERIFY(QFile::exists(tmp.file("notes 00000.txt")));

        // OK: the program ends and leaves the held document on disk.
        dialogs->clear();
        // The record is cleared, so the one message counted below is the warning asked again on
        // this second close.
        dialogs->answerButton(QMessageBox::Ok);
        w->close();
        QCOMPARE(dialogs->messageTexts().size(), 1);
        QVERIFY(session->hasEnded());
        QVERIFY(!w->isVisible());
        // Ending the session closes the connection, and the file that was held open is left on
        // disk.
        QVERIFY(!w->context().connection.isOpen());
        QVERIFY(QFile::exists(tmp.file("00000letter.txt")));
        // The handle is released only after the checks, so the file was still held when the
        // clean-up ran.
        held.close();
    }

    void exitCleanupDeletesRetrievedDocuments()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        auto session = startOn(tmp);
        MainWindow *w = session->mainWindow();
        writeFile(tmp.file("00000letter.txt"), "retrieved");
        writeFile(tmp.file("LarkspenVorelHelp.htm"), "<html></html>");
        // With nothing held open, close succeeds at once without any question. The retrieved
        // document and the help page are deleted, and the database is kept.
        QVERIFY(w->close());
        QVERIFY(dialogs->questions().isEmpty());
        QVERIFY(session->hasEnded());
        QVERIFY(!QFile::exists(tmp.file("00000letter.txt")));
        QVERIFY(!QFile::exists(tmp.file("LarkspenVorelHelp.htm")));
        QVERIFY(QFile::exists(database(tmp)));
    }

    // Exit leaves the way the close box does: the same clean-up and question.
    void exitMenuRunsTheCleanup()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        auto session = startOn(tmp);
        MainWindow *w = session->mainWindow();
        writeFile(tmp.file("00000letter.txt"), "retrieved");
        writeFile(tmp.file("00000held.txt"), "held open");
        QFile held(tmp.file("00000held.txt"));
        QVERIFY(held.open(QIODevice::ReadOnly));

        dialogs->answerButton(QMessageBox::Cancel);
        // The menu entry goes through the same clean-up and question as closing the window.
        w->exitAction->trigger();
        QCOMPARE(dialogs->questions().size(), 1);
        QCOMPARE(dialogs->questions()[0].title, QString("LarkspenVorel Documents Security"));
        QVERIFY(!session->hasEnded());
        QVERIFY(w->isVisible());
        // The document that was not held is already deleted by the cancelled first attempt.
        QVERIFY(!QFile::exists(tmp.file("00000letter.txt")));

        dialogs->answerButton(QMessageBox::Ok);
        w->exitAction->trigger();
        QVERIFY(session->hasEnded());
        QVERIFY(!w->isVisible());
        // After Ok the session ends and the held document is left on disk.
        QVERIFY(QFile::exists(tmp.file("00000held.txt")));
    }

    // Backup, compaction and refresh bring the window back where it was.
    void reloadKeepsTheWindowsPlace_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("maximised");
        // Three commands times two window states give six rows.
        for (const char *command : {"compact", "backup", "refresh"}) {
            QTest::addRow("%s", command) << command << false;
            QTest::addRow("%s, maximised", command) << command << true;
        }
    }

    void reloadKeepsTheWindowsPlace()
    {
        QFETCH(QString, command);
        QFETCH(bool, maximised);
        TempAppFolder tmp, elsewhere;
        createDatabase(database(tmp));
        auto session = startOn(tmp);
        MainWindow *w = session->mainWindow();
        // The normal geometry is read back after setting it, so any adjustment by the window
        // system becomes part of the expected value.
        w->setGeometry(QRect(37, 53, 910, 690));
        const QRect normal = w->geometry();
        if (maximised)
            w->showMaximized();
        mark(w);
        if (command == "compact") {
            w->compactAction->trigger();
        } else if (command == "backup") {
            dialogs->answerText(elsewhere.file("copy.mdb"));
            w->backupAction->trigger();
        } else {
            // A refresh reloads the window through the toolbar command.
            w->commands().toolbarClick(RecordCommands::Refresh);
        }
        MainWindow *reloaded = session->mainWindow();
        QVERIFY(reloaded && !isMarked(reloaded));
        QVERIFY(reloaded->isVisible());
        // The reloaded window is maximised only if the old one was.
        QCOMPARE(reloaded->isMaximized(), maximised);
        // A maximised window's own size is the screen's business.
        if (!maximised)
            QCOMPARE(reloaded->geometry(), normal);
        // The normal geometry is restored in both cases, so un-maximising the new window returns
        // it to the old place.
        QCOMPARE(reloaded->normalGeometry(), normal);
    }

    // The progress box stays painted and modal while the file work runs.
    void longWorkKeepsTheProgressBoxUp_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("compact") << "compact";
        QTest::newRow("backup") << "backup";
    }

    void longWorkKeepsTheProgressBoxUp()
    {
        QFETCH(QString, command);
        TempAppFolder tmp, elsewhere;
        createDatabase(database(tmp));
        // A 40,000,000-byte document makes the file work long enough to be sampled while it runs.
        storeDocument(database(tmp), 40000000);
        auto session = startOn(tmp);
        MainWindow *w = session->mainWindow();
        const QString target = elsewhere.file("copy.mdb");
        // Samples are taken only while the work is visible on disk. For compaction, that is while
        // the partial copy file exists. For a backup, it is while a file is open in the target
        // folder.
        WorkWatcher watcher(session->progressBox(), command == "compact"
                                                        ? WorkWatcher::fileExists(tmp.file("LarkspenC.mdb.partial"))
                                                        : WorkWatcher::fileOpenIn(elsewhere.path()));
        if (command == "compact") {
            w->compactAction->trigger();
        } else {
            dialogs->answerText(target);
            w->backupAction->trigger();
        }
        QVERIFY2(dialogs->messageTexts().isEmpty(), qPrintable(dialogs->messageTexts().join("\n")));
        // At least one sample is required, so the zero count below cannot pass just because
        // nothing was sampled.
        QVERIFY(watcher.samples() > 0);
        // No sample may find the progress box down while the file work runs.
        QCOMPARE(watcher.samplesWithoutTheBox(), 0);
        QVERIFY(session->mainWindow()->isVisible());
    }

    // Same file by identity: its own path, or a link to it elsewhere.
    void backupOverTheDatabaseIsRefused_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the database's own path") << false;
        QTest::newRow("a link to it") << true;
    }

    void backupOverTheDatabaseIsRefused()
    {
        QFETCH(bool, throughLink);
        TempAppFolder tmp, elsewhere;
        createDatabase(database(tmp));
        execute(database(tmp), "INSERT INTO Notes (Description) VALUES ('precious')");
        QString chosen = database(tmp);
        if (throughLink) {
            chosen = elsewhere.file("Larkspen.mdb");
            // The link points at the database, so only a check by file identity, not by path, can
            // tell that the two are the same file.
            QVERIFY(QFile::link(database(tmp), chosen));
        }
        auto session = startOn(tmp);
        MainWindow *w = session->mainWindow();
        mark(w);
        // The bytes are read with the connection closed, and the connection is reopened with the
        // same key before the command.
        w->context().connection.close();
        const QByteArray before = readAll(database(tmp));
        w->context().connection.open(database(tmp), key());
        dialogs->answerText(chosen);
        w->backupAction->trigger();

        QCOMPARE(dialogs->messageTexts().size(), 1);
        // The refusal names the chosen path with native separators, whether the path is the
        // database's own or the link's.
        QCOMPARE(dialogs->messageTexts()[0],
                 QString("'%1' is the DataBase itself: a backup cannot be written over it. Choose "
                         "another file.").arg(QDir::toNativeSeparators(chosen)));
        // The refusal is shown as a warning.
        QCOMPARE(dialogs->questions().last().icon, QMessageBox::Warning);
        // Nothing happened: the same window, the same file.
        QCOMPARE(session->mainWindow(), w);
        QVERIFY(isMarked(session->mainWindow()));
        QVERIFY(w->context().connection.isOpen());
        w->context().connection.close();
        QCOMPARE(readAll(database(tmp)), before);
    }

    void menusAsDesigned()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        auto session = startOn(tmp);
        MainWindow *w = session->mainWindow();
        // What the user reads: the access key's "&" marks a letter, it is no letter.
        const auto shown = [](const QAction *a) { return QString(a->text()).remove('&'); };
        QCOMPARE(shown(w->changePasswordAction), QString(" Change Password"));
        QCOMPARE(shown(w->compactAction), QString(" Compact DataBase"));
        QCOMPARE(shown(w->backupAction), QString(" Backup DataBase"));
        QCOMPARE(shown(w->exitAction), QString(" Exit"));
        QCOMPARE(shown(w->fileMenu->menuAction()), QString("File"));
        QCOMPARE(shown(w->utilitiesMenu->menuAction()), QString("Utilities"));
        // The rich-text, picture and view menus exist but their menu entries are hidden.
        QVERIFY(!w->richTextPopup->menuAction()->isVisible());
        QVERIFY(!w->picturePopup->menuAction()->isVisible());
        QVERIFY(!w->viewMenu->menuAction()->isVisible());
        // Import is no longer the design's hidden entry: it reads other programs' files.
        QCOMPARE(shown(w->importAction), QString(" Import…"));
        // The import entry is shown and ends with an ellipsis character.
        QVERIFY(w->importAction->isVisible());
    }
};

// The Q_OBJECT class is declared in this .cpp file, so the generated moc file is included below
// it.
LARKSPEN_TEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
