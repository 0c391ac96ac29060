/*
 * Carries the window's database maintenance: the start-up password prompt, the offer to protect
 * the file with that password, compacting, backup and changing the password. The stored password
 * is read and written through the shared passwordOptions recordset in MainContext, while work that
 * copies, compacts or re-keys the file is handed to ProgramSession. The prompt and the
 * change-password dialog are created on first use and kept; the prompt has no parent, so this
 * object deletes it. Backup and password change continue through local references to the session,
 * because the main window, and this object with it, is replaced during those calls.
 */
#include "Maintenance.h"

#include "MainWindow.h"
#include "ProgressBox.h"
#include "PasswordPrompt.h"
#include "DurableFile.h"
#include "ChangePasswordDialog.h"
#include "ProgramSession.h"
#include "StartupPassword.h"
#include "db/DbError.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QLineEdit>
#include <QScreen>

namespace {

// Where the file keeps the answer No to protecting it with its password.
constexpr int DeclinedColumn = 10;
// Written into column 10 when the user answers No, and compared there before the offer is made
// again.
const QLatin1String Declined("File protection declined");

} // namespace

Maintenance::Maintenance(ProgramSession &session, MainContext &ctx, QWidget *window)
    : QObject(window)
    , session_(session)
    , ctx_(ctx)
    , app_(session.state())
    , window_(window)
{
}

Maintenance::~Maintenance()
{
    // The prompt is a window of its own (no parent): it goes with us.
    delete passwordPrompt_;
}

// Created once with its okClicked connection, so repeated calls never connect the slot twice.
ChangePasswordDialog *Maintenance::changePasswordDialog()
{
    if (!changePasswordDialog_) {
        changePasswordDialog_ = new ChangePasswordDialog(window_);
        connect(changePasswordDialog_, &ChangePasswordDialog::okClicked, this, &Maintenance::changePasswordOk);
    }
    return changePasswordDialog_;
}

void Maintenance::askStartupPassword()
{
    if (!passwordPrompt_) {
        // No parent, so the prompt can show while the main window stays hidden.
        passwordPrompt_ = new PasswordPrompt(nullptr);
        // Closing the prompt keeps the object, which is reused until a correct password arrives.
        passwordPrompt_->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(passwordPrompt_, &PasswordPrompt::okClicked, this, &Maintenance::startupPasswordOk);
        connect(passwordPrompt_, &PasswordPrompt::cancelClicked, this, [this] {
            // Cancelling the prompt closes the connection and ends the program.
            passwordPrompt_->hide();
            ctx_.connection.close();
            session_.endProgram();
        });
    }
    // Each call clears the previous attempt and centres the prompt on the primary screen; without
    // a primary screen it stays where it is.
    passwordPrompt_->passwordBox->clear();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        passwordPrompt_->move(screen->availableGeometry().center() - passwordPrompt_->rect().center());
    passwordPrompt_->show();
    passwordPrompt_->passwordBox->setFocus();
}

void Maintenance::startupPasswordOk(const QString &typed)
{
    try {
        ctx_.passwordOptions->moveFirst();
        // Column 2 of the Options row holds the stored password, which StartupPassword::matches
        // compares with the typed text.
        if (StartupPassword::matches(ctx_.passwordOptions->value(2), typed)) {
            window_->show();
            passwordPrompt_->hide();
            // deleteLater because this runs inside the prompt's own signal; clearing the pointer
            // keeps the destructor from deleting it again and makes the next ask create a new one.
            passwordPrompt_->deleteLater();
            passwordPrompt_ = nullptr;
            offerFileProtection(typed);
            return;
        }
    } catch (const DbError &e) {
        // A database error is shown and the prompt then marks the attempt wrong as well; other
        // exception types propagate.
        Dialogs::instance().inform(window_, e.description());
    }
    passwordPrompt_->markWrong();
}

void Maintenance::offerFileProtection(const QString &password)
{
    // A file of an older version: its password only guards the window.
    if (app_.readOnlyMode || app_.dbPassword.isRaw())
        return;
    try {
        // Once the Declined answer is stored, the offer is skipped on every later start.
        if (ctx_.passwordOptions->value(DeclinedColumn).toString() == Declined)
            return;
    } catch (const DbError &) {
        return; // an Options table without the column: nowhere to keep the answer
    }
    const auto answer = Dialogs::instance().message(
        window_,
        QStringLiteral("Your Password guards the program's window, but not the DataBase file: anyone "
                       "with a copy of 'Larkspen.mdb' can read it.\r\n\r\nProtect the DataBase file "
                       "with your Password now? A forgotten Password cannot be recovered."),
        Dialogs::defaultTitle(), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        // Yes re-keys the file with the password just typed, and no answer is stored.
        session_.changeStartupPassword(password);
        return;
    }
    // Asked once: the answer is kept in the file.
    try {
        ctx_.passwordOptions->setValue(DeclinedColumn, QString(Declined));
        ctx_.passwordOptions->update();
    } catch (const DbError &) {
        // A failed write is cancelled so the recordset is not left with a pending edit; the answer
        // is then lost and the offer comes again next start.
        ctx_.passwordOptions->cancelUpdate();
    }
}

void Maintenance::compactDB()
{
    // Disarms the exit cleanup that the load arms, before the window is hidden and the session
    // compacts the file.
    app_.exitCleanupArmed = false;
    ProgressBox &progress = session_.progressBox();
    progress.unload(); // design captions
    progress.showNow();
    window_->hide();
    session_.unloadFormsFill();
    // Lets the hidden window and unloaded forms settle before compacting starts.
    QApplication::processEvents();
    session_.compactDatabase();
}

void Maintenance::backupDataBase()
{
    // Its own connection must not be open while the file is copied.
    session_.unloadFormsFill();
    const QString chosen = Dialogs::instance().saveFile(
        window_, QStringLiteral("Backup DataBase"), proposedBackup(),
        QStringLiteral("DataBase (*.mdb)"));
    // An empty name means the save dialog was cancelled; only a beep follows.
    if (chosen.isEmpty()) {
        QApplication::beep();
        return;
    }
    const QString database = app_.file(QStringLiteral("Larkspen.mdb"));
    // Writing the backup over the open database itself is refused.
    if (DurableFile::sameFile(chosen, database)) {
        QApplication::beep();
        Dialogs::instance().message(
            window_,
            QStringLiteral("'%1' is the DataBase itself: a backup cannot be written over it. "
                           "Choose another file.")
                .arg(QDir::toNativeSeparators(chosen)),
            Dialogs::defaultTitle(), QMessageBox::Warning, QMessageBox::Ok);
        return;
    }
    ProgramSession &session = session_; // this window is replaced by the reload below
    AppState &app = app_;
    try {
        // The window's connection is closed before the copy, following the comment above.
        ctx_.connection.close();
        ctx_.contentPanel->hide();
        ProgressBox &progress = session.progressBox();
        progress.setTexts(QStringLiteral("Backup DataBase"), QStringLiteral("Backup DataBase"),
                          progress.secondLine());
        progress.showNow();
        session.copyDatabaseTo(chosen);
        QApplication::processEvents();
    } catch (const std::exception &e) {
        QApplication::beep();
        Dialogs::instance().inform(window_, DbError::describe(e));
        // After a failed copy the message is shown and the progress caption reset; the reload
        // below still runs either way.
        session.progressBox().setFirstLine(QStringLiteral("Initializing"));
    }
    // Disarmed so the reload's own load sequence, which arms it again, starts from the same state
    // as a first start.
    app.exitCleanupArmed = false;
    session.reloadMainWindow();
}

QString Maintenance::proposedBackup()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when no documents folder exists.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // The proposed name carries today's date in ISO form, year-month-day.
    return QDir(folder).filePath(QStringLiteral("Larkspen backup %1.mdb")
                                     .arg(Clock::instance().today().toString(Qt::ISODate)));
}

void Maintenance::changeDBPassword()
{
    ChangePasswordDialog *dialog = changePasswordDialog();
    const auto clear = [dialog] {
        for (QLineEdit *box : {dialog->currentPasswordBox, dialog->newPasswordBox, dialog->confirmPasswordBox})
            box->clear();
    };
    clear();
    dialog->currentPasswordBox->setFocus();
    // changePasswordOk calls accept only after every check passes, so only a fully checked
    // password reaches the code below.
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The file is re-keyed with the main window unloaded, this object with it.
    ProgramSession &session = session_;
    const QString chosen = dialog->newPasswordBox->text();
    // The boxes are cleared before re-keying, so the dialog does not keep the passwords.
    clear();
    // The message is parented to the session's current main window, since this window is replaced
    // during the change; an empty password means removal.
    if (session.changeStartupPassword(chosen))
        Dialogs::instance().inform(session.mainWindow(),
                                   chosen.isEmpty() ? QStringLiteral("Password Removed: the DataBase file now opens "
                                                                     "without a password.")
                                                    : QStringLiteral("Password Changed Successfully"));
}

void Maintenance::changePasswordOk()
{
    ChangePasswordDialog *dialog = changePasswordDialog();
    const QString current = dialog->currentPasswordBox->text();
    const QString chosen = dialog->newPasswordBox->text();
    // Both boxes empty is no change at all: a beep and nothing else.
    if (current.isEmpty() && chosen.isEmpty()) {
        QApplication::beep();
        return;
    }
    try {
        ctx_.passwordOptions->moveFirst();
        const QVariant stored = ctx_.passwordOptions->value(2);
        // With a password stored, the current one must be typed before any comparison.
        if (current.isEmpty() && StartupPassword::isSet(stored)) {
            Dialogs::instance().inform(window_, QStringLiteral("Enter Current Password"));
            return;
        }
        // A wrong current password clears only its own box, keeping the new one typed.
        if (!StartupPassword::matches(stored, current)) {
            Dialogs::instance().inform(dialog, QStringLiteral("Invalid Current Password"));
            dialog->currentPasswordBox->clear();
            dialog->currentPasswordBox->setFocus();
            return;
        }
        // The password becomes the file's key: a typo would lock it for good.
        if (chosen != dialog->confirmPasswordBox->text()) {
            Dialogs::instance().inform(dialog, QStringLiteral("The New Password and its confirmation differ. "
                                                              "Type the New Password twice, the same."));
            dialog->newPasswordBox->clear();
            dialog->confirmPasswordBox->clear();
            dialog->newPasswordBox->setFocus();
            return;
        }
        // An empty new password removes protection, so it needs a Yes to a warning whose default
        // answer is No.
        if (chosen.isEmpty()
            && Dialogs::instance().message(dialog,
                                           QStringLiteral("Remove the Password? The DataBase file will then open "
                                                          "without a password: anyone with a copy of it can read "
                                                          "it."),
                                           Dialogs::defaultTitle(), QMessageBox::Warning,
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes) {
            dialog->newPasswordBox->setFocus();
            return;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Clock::instance().sleep(2000);
        QApplication::restoreOverrideCursor();
        // The change itself re-keys the file once the dialog is closed.
        dialog->accept();
    } catch (const std::exception &e) {
        // The wait cursor is restored only if it was set before the failure.
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        Dialogs::instance().inform(window_, DbError::describe(e));
    }
}
