#include "Maintenance.h"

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
        passwordPrompt_ = new PasswordPrompt(nullptr);
        passwordPrompt_->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(passwordPrompt_, &PasswordPrompt::okClicked, this, &Maintenance::startupPasswordOk);
        connect(passwordPrompt_, &PasswordPrompt::cancelClicked, this, [this] {
            passwordPrompt_->hide();
            ctx_.cn.close();
            session_.endProgram();
        });
    }
    passwordPrompt_->passwordBox->clear();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        passwordPrompt_->move(screen->availableGeometry().center() - passwordPrompt_->rect().center());
    passwordPrompt_->show();
    passwordPrompt_->passwordBox->setFocus();
}

void Maintenance::startupPasswordOk(const QString &typed)
{
    try {
        ctx_.rsOptions->moveFirst();
        if (StartupPassword::matches(ctx_.rsOptions->value(2), typed)) {
            window_->show();
            passwordPrompt_->hide();
            passwordPrompt_->deleteLater();
            passwordPrompt_ = nullptr;
            return;
        }
    } catch (const DbError &e) {
        Dialogs::instance().inform(window_, e.description());
    }
    passwordPrompt_->markWrong();
}

void Maintenance::compactDB()
{
    app_.exitCleanupArmed = false;
    ProgressBox &progress = session_.progressBox();
    progress.unload(); // design captions
    progress.showNow();
    window_->hide();
    session_.unloadFormsFill();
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
    if (chosen.isEmpty()) {
        QApplication::beep();
        return;
    }
    const QString database = app_.file(QStringLiteral("Larkspen.mdb"));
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
        ctx_.cn.close();
        ctx_.PictureCont->hide();
        ProgressBox &progress = session.progressBox();
        progress.setTexts(QStringLiteral("Backup DataBase"), QStringLiteral("Backup DataBase"),
                          progress.label2());
        progress.showNow();
        session.copyDatabaseTo(chosen);
        QApplication::processEvents();
    } catch (const std::exception &e) {
        QApplication::beep();
        Dialogs::instance().inform(window_, DbError::describe(e));
        session.progressBox().setLabel1(QStringLiteral("Initializing"));
    }
    app.exitCleanupArmed = false;
    session.reloadMainWindow();
}

QString Maintenance::proposedBackup()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("Larkspen backup %1.mdb")
                                     .arg(Clock::instance().today().toString(Qt::ISODate)));
}

void Maintenance::changeDBPassword()
{
    ChangePasswordDialog *dialog = changePasswordDialog();
    dialog->currentPasswordBox->clear();
    dialog->newPasswordBox->clear();
    dialog->exec();
}

void Maintenance::changePasswordOk()
{
    ChangePasswordDialog *dialog = changePasswordDialog();
    const QString current = dialog->currentPasswordBox->text();
    const QString chosen = dialog->newPasswordBox->text();
    if (current.isEmpty() && chosen.isEmpty()) {
        QApplication::beep();
        return;
    }
    try {
        ctx_.rsOptions->moveFirst();
        const QVariant stored = ctx_.rsOptions->value(2);
        if (current.isEmpty() && StartupPassword::isSet(stored)) {
            Dialogs::instance().inform(window_, QStringLiteral("Enter Current Password"));
            return;
        }
        if (!StartupPassword::matches(stored, current)) {
            Dialogs::instance().inform(window_, QStringLiteral("Invalid Current Password"));
            dialog->currentPasswordBox->clear();
            return;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Clock::instance().sleep(2000);
        const QVariant newValue = StartupPassword::stored(chosen);
        ctx_.rsOptions->setValue(2, newValue);
        ctx_.rsOptions->update();
        QApplication::restoreOverrideCursor();
        app_.startupPassword = newValue.toString();
        dialog->hide();
        Dialogs::instance().inform(window_, QStringLiteral("Password Changed Successfully"));
        dialog->accept();
    } catch (const std::exception &e) {
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        Dialogs::instance().inform(window_, DbError::describe(e));
    }
}
