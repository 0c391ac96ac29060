/*
 * Merges another database file into the open one, either one the user picks or the conflict copies
 * found beside it, and then reloads the main window so it shows the result. mergeFile gets a key
 * for the source through keyFor, which tries the open database's key, then the settings key, and
 * last asks for the file's own start-up password. It then runs DatabaseMerge::mergeInto on a
 * background thread against a new Connection to Larkspen.mdb and returns a report, or an empty
 * text when nothing was merged. Callers keep a reference to the session, because the reload
 * replaces the window that owns this object.
 */
#include "MergeCommand.h"

#include "BackgroundWork.h"
#include "ConflictCopies.h"
#include "FileProtection.h"
#include "MainWindow.h"
#include "ProgramSession.h"
#include "PasswordPrompt.h"
#include "ProgressBox.h"
#include "db/CipherPages.h"
#include "db/Connection.h"
#include "db/DatabaseMerge.h"
#include "db/DbError.h"
#include "db/DbPassword.h"
#include "db/Schema.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

// The window is the QObject parent, so this object is deleted together with the window it serves.
MergeCommand::MergeCommand(ProgramSession &session, MainContext &ctx, QWidget *window)
    : QObject(window)
    , session_(session)
    , ctx_(ctx)
    , window_(window)
{
}

void MergeCommand::offerWhenShown()
{
    // Once the window has painted, so the question has it behind; with a
    // start-up password, once the password was given.
    if (window_->isVisible())
        QTimer::singleShot(0, this, &MergeCommand::offerConflictCopies);
    else
        window_->installEventFilter(this);
}

// On the first Show of the window the filter removes itself, so the offer is queued once per
// offerWhenShown call; the base result is returned so the Show event still reaches the window.
bool MergeCommand::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_ && event->type() == QEvent::Show) {
        window_->removeEventFilter(this);
        QTimer::singleShot(0, this, &MergeCommand::offerConflictCopies);
    }
    return QObject::eventFilter(watched, event);
}

void MergeCommand::mergeDataBase()
{
    const QString chosen = Dialogs::instance().openFile(window_, QStringLiteral("Merge DataBase"),
                                                        ctx_.app->appFolder, QStringLiteral("DataBase (*.mdb)"));
    // An empty name means the user cancelled the file dialog.
    if (chosen.isEmpty())
        return;
    ProgramSession &session = session_; // this window is replaced by the reload below
    const QString report = mergeFile(chosen);
    // An empty report means the merge failed and was already reported, or the user cancelled the
    // password prompt; the window is not reloaded then.
    if (report.isEmpty())
        return;
    session.reloadMainWindow();
    // The message is parented to the new main window, because the one this command belongs to has
    // been replaced.
    Dialogs::instance().inform(session.mainWindow(), report, QMessageBox::Information);
}

void MergeCommand::offerConflictCopies()
{
    // In read-only mode the copies are not even mentioned.
    if (ctx_.app->readOnlyMode)
        return;
    QStringList chosen;
    // Every question is asked before any merge starts, so the user answers them all while the
    // database is still untouched.
    for (const QString &copy : ConflictCopies::find(ctx_.app->appFolder)) {
        const auto answer = Dialogs::instance().message(
            window_,
            QStringLiteral("'%1' is a copy of Larkspen.mdb that a sync service kept because both computers "
                           "changed the DataBase.\r\n\r\nMerge its changes into Larkspen.mdb now? The copy is "
                           "then moved to the folder 'merged' beside it.")
                .arg(QFileInfo(copy).fileName()),
            Dialogs::defaultTitle(), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes)
            chosen << copy;
    }
    ProgramSession &session = session_; // this window is replaced by the reload below
    QStringList reports;
    // Each chosen copy is merged in turn; a copy whose merge fails stays where it was and adds no
    // report.
    for (const QString &copy : chosen) {
        const QString report = mergeFile(copy);
        if (report.isEmpty())
            continue;
        try {
            ConflictCopies::moveToMerged(copy);
            reports << report;
        } catch (const std::exception &e) {
            reports << report + QStringLiteral("\r\n") + QString::fromUtf8(e.what());
        }
    }
    // With no successful merge there is nothing new to show, so there is no reload.
    if (reports.isEmpty())
        return;
    session.reloadMainWindow();
    Dialogs::instance().inform(session.mainWindow(), reports.join(QStringLiteral("\r\n\r\n")),
                               QMessageBox::Information);
}

void MergeCommand::reportNotMerged(const QString &path, const std::exception &e)
{
    QApplication::beep();
    Dialogs::instance().message(window_,
                                QStringLiteral("'%1' was not merged; the DataBase is as it was.\r\n%2")
                                    .arg(QDir::toNativeSeparators(path), DbError::describe(e)),
                                Dialogs::defaultTitle(), QMessageBox::Critical, QMessageBox::Ok);
}

QString MergeCommand::mergeFile(const QString &path)
{
    const QString database = ctx_.app->file(QStringLiteral("Larkspen.mdb"));
    const FileKey key = ctx_.app->dbPassword;
    FileKey sourceKey;
    // keyFor throws for a file that cannot be used at all; this is reported like a failed merge.
    try {
        sourceKey = keyFor(path);
    } catch (const std::exception &e) {
        reportNotMerged(path, e);
        return QString();
    }
    // An empty key without an exception means the user cancelled the password prompt, which needs
    // no message.
    if (sourceKey.isEmpty())
        return QString();
    session_.unloadFormsFill();
    // Left up until the main window is reloaded: with no window open, closing
    // the old main window would end the program.
    ProgressBox &progress = session_.progressBox();
    // The title and first line change, and the box's current second line is kept.
    progress.setTexts(QStringLiteral("Merge DataBase"), QStringLiteral("Merge DataBase"), progress.secondLine());
    progress.showNow();
    DatabaseMerge::Outcome outcome;
    try {
        // The target is opened inside the background work with the open database's key; any
        // exception thrown there reaches the catch below.
        BackgroundWork::run([&] {
            Connection target;
            target.open(database, key);
            outcome = DatabaseMerge::mergeInto(target, path, sourceKey);
        });
    } catch (const std::exception &e) {
        // On failure the progress box goes at once, because no reload follows to take it down.
        progress.unload();
        reportNotMerged(path, e);
        return QString();
    }
    // Closing the window for the reload is not leaving the program.
    ctx_.app->exitCleanupArmed = false;
    QString report = QStringLiteral("'%1' merged: %2 added, %3 updated, %4 changed on both sides (the earlier kept as a "
                                    "copy marked \" (conflict)\"), %5 deleted.")
                         .arg(QFileInfo(path).fileName())
                         .arg(outcome.added)
                         .arg(outcome.updated)
                         .arg(outcome.conflicts)
                         .arg(outcome.deleted);
    // Example: with 3 future change times the report gains a second line starting "3 change
    // time(s)".
    if (outcome.future > 0)
        report += QStringLiteral("\r\n%1 change time(s) lay later than now (a clock set wrong?) and were taken as "
                                 "made now.")
                      .arg(outcome.future);
    return report;
}

FileKey MergeCommand::keyFor(const QString &path)
{
    const FileKey settingsKey(DbPassword::current());
    // The open database's key is tried first, then the key from the settings; the first key that
    // opens the file is used without asking.
    for (const FileKey &key : {ctx_.app->dbPassword, settingsKey})
        if (FileProtection::opensWith(path, key))
            return key;
    // A database that one of these keys (or none) reads, without this
    // program's tables: asking for a password would change nothing.
    for (const FileKey &key : {ctx_.app->dbPassword, settingsKey, FileKey()})
        if (Schema::readsAsDatabase(path, key))
            throw DbError(DbError::NotADatabase,
                          QStringLiteral("It is a database of another program: it holds no records of Larkspen Vorel."));
    // A file whose pages cannot be encrypted is checked with the settings key, and verifyDatabase
    // names the fault; a file that may be encrypted goes on to the prompt.
    if (!CipherPages::mayBeEncrypted(path))
        Schema::verifyDatabase(path, settingsKey); // throws what is wrong with it
    // Protected by a start-up password of its own.
    PasswordPrompt prompt(window_);
    prompt.setWindowTitle(QStringLiteral("Merge DataBase - %1").arg(QFileInfo(path).fileName()));
    FileKey found;
    // The check runs inside the prompt's own modal loop; the prompt is disabled while the key is
    // derived and enabled again before the answer is shown.
    connect(&prompt, &PasswordPrompt::okClicked, &prompt, [&](const QString &typed) {
        prompt.setEnabled(false);
        FileKey tried;
        // A failure to derive a key is handled like a wrong password: the prompt stays open.
        try {
            tried = FileProtection::keyFor(path, typed);
        } catch (const std::exception &) {
        }
        prompt.setEnabled(true);
        // The derived key must also open the file; only then does the dialog close with found set.
        if (!tried.isEmpty() && FileProtection::opensWith(path, tried)) {
            found = tried;
            prompt.done(QDialog::Accepted);
        } else {
            prompt.markWrong();
        }
    });
    // Cancel, and through PasswordPrompt::reject also Escape, closes the dialog with found left
    // empty.
    connect(&prompt, &PasswordPrompt::cancelClicked, &prompt, [&] { prompt.done(QDialog::Rejected); });
    prompt.passwordBox->setFocus();
    prompt.exec();
    return found;
}
