#pragma once

#include <QString>
#include <functional>

class MainWindow;
class ProgramSession;
struct AppState;
struct MainContext;

// The main window's load sequence: opens the database and the recordsets,
// checks the database, fills the views, and ends by showing the window or
// the start-up password prompt.
class MainWindowLoad
{
public:
    MainWindowLoad(MainWindow &window, ProgramSession &session);

    void run();

private:
    // Runs one load step; a failure is reported and the load goes on.
    void step(const std::function<void()> &body);
    void reportLoadError(const QString &description);
    void enterReadOnlyMode();
    // A write that only a writable database accepts; a failure is how the
    // load learns that it is not.
    void readOnlyProbe();
    void checkVersion();
    // Whether the database has its Options row (start-up password, stamp).
    bool hasOptionsRow() const;
    // Whether an older version wrote the database, which is then upgraded.
    bool olderVersion() const;

    MainWindow &window_;
    ProgramSession &session_;
    MainContext &ctx_;
    AppState &app_;
    // The load found reminders for today and shows them.
    bool remindersDue_ = false;
    // The version check replaced the database with its upgrade.
    bool upgraded_ = false;
};
