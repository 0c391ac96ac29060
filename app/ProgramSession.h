#pragma once

#include "ui/AppState.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <memory>

class MainWindow;
class ProgressBox;
class FormsFillWindow;
class PasswordPrompt;
class DesktopNotifier;
class ReminderAlerts;
class ReplacedDatabase;

// The program's process-wide state and the routines that load, reload and
// replace the main window: the start routine, the compaction, the reload
// and the writing of the empty database.
class ProgramSession : public QObject
{
    Q_OBJECT
public:
    explicit ProgramSession(const QString &programFolder, QObject *parent = nullptr);
    ~ProgramSession() override;

    AppState &state() { return state_; }
    const AppState &state() const { return state_; }

    // The start routine: first-run provisioning, then the main window.
    void start();

    void reloadMainWindow();
    void compactDatabase();
    // Writes the empty database (resource 107) to path.
    void writeResourceFile(int resource, const QString &path);
    // Copies the database file to target, replacing target only once the
    // copy is complete and on disk.
    void copyDatabaseTo(const QString &target);
    // Sets, changes or removes (the empty text) the start-up password: the
    // database file is re-keyed with it and the main window loaded again.
    // Returns whether it changed; a failure is reported and leaves the file
    // as it was.
    bool changeStartupPassword(const QString &password);
    // Tells the user that the database cannot be used, and why, then ends
    // the program. `untouched`: nothing has written to the file in this run.
    void refuseDatabase(const std::exception &failure, bool untouched);

    MainWindow *mainWindow() const;
    // The password prompt of a protected file while it is up, before the load.
    PasswordPrompt *filePrompt() const { return filePrompt_.get(); }
    // Creates the main window and runs its load, unless it is loaded.
    void loadMainWindow();
    // Closes the main window (its query-unload runs) and discards it.
    void unloadMainWindow();
    ProgressBox &progressBox();
    // The forms-fill window, made on first use; closing it restores the
    // main window. Unloaded before the database file is replaced.
    FormsFillWindow &formsFill();
    void unloadFormsFill();
    bool formsFillShown() const;
    // Desktop notifications of due reminders, for the whole run.
    ReminderAlerts &reminderAlerts();
    // The watch on the database file being replaced under the program.
    ReplacedDatabase &replacedDatabase();

    // Ends the program: the event loop stops and every window goes.
    void endProgram(int code = 0);
    bool hasEnded() const { return ended_; }
    int exitCode() const { return exitCode_; }

    // The message shown when the start routine fails.
    static QString startFailureMessage(const QString &description);

signals:
    void ended(int code);

private:
    // Checks the existing database before the load; false when the load
    // must wait (the password prompt is up) or cannot happen (refused).
    bool checkDatabase(const QString &database);
    // The prompt for the start-up password of a protected file; its answer
    // opens the file and the start goes on.
    void askFileKey(const QString &database);
    // Working files of an upgrade or compaction that was cut short, held
    // open by no process.
    void removeInterruptedWork();
    // Converts a database of the earlier form (long values in their cells).
    void moveLongValuesToPieces(const QString &database);
    // Takes the progress box away once the main window is loaded; what was
    // typed while it showed goes to the window.
    void handOverFromProgressBox();

    AppState state_;
    // Where the main window was when it was last unloaded, so a reload puts
    // it back there.
    QByteArray geometry_;
    QPointer<MainWindow> mainWindow_;
    std::unique_ptr<ProgressBox> progressBox_;
    std::unique_ptr<PasswordPrompt> filePrompt_;
    std::unique_ptr<FormsFillWindow> formsFillWindow_;
    std::unique_ptr<DesktopNotifier> notifier_;
    std::unique_ptr<ReminderAlerts> reminderAlerts_;
    ReplacedDatabase *replacedDatabase_ = nullptr;
    bool ended_ = false;
    int exitCode_ = 0;
};
