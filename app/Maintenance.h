#pragma once

#include <QObject>

class PasswordPrompt;
class ChangePasswordDialog;
class ProgramSession;
class QWidget;
struct AppState;
struct MainContext;

// The database-wide commands of the Utilities menu and the password windows:
// compaction, backup, the change-password dialog and the start-up prompt.
class Maintenance : public QObject
{
    Q_OBJECT
public:
    Maintenance(ProgramSession &session, MainContext &ctx, QWidget *window);
    ~Maintenance() override;

    void compactDB();
    void backupDataBase();
    void changeDBPassword();
    // Shows the start-up password prompt; the main window stays hidden
    // until the right password is given.
    void askStartupPassword();

    // The file the backup dialog proposes: "Larkspen backup <date>.mdb" in
    // the user's documents folder, never the database itself.
    static QString proposedBackup();

    PasswordPrompt *passwordPrompt() const { return passwordPrompt_; }
    ChangePasswordDialog *changePasswordDialog();

private:
    void startupPasswordOk(const QString &typed);
    void changePasswordOk();
    // Offers, once, to protect a file whose password only guards the window.
    void offerFileProtection(const QString &password);

    ProgramSession &session_;
    MainContext &ctx_;
    AppState &app_;
    QWidget *window_;
    PasswordPrompt *passwordPrompt_ = nullptr;
    ChangePasswordDialog *changePasswordDialog_ = nullptr;
};
