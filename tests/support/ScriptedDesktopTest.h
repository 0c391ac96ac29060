#pragma once

#include "ScriptedClock.h"
#include "ScriptedDialogs.h"
#include "ScriptedShell.h"

#include <QObject>
#include <memory>

// The scripted desktop (message boxes and file dialogs, clock, shell) that
// one test function runs against. Dropping it also lets windows scheduled
// for deletion go and clears a quit the program asked for.
struct ScriptedDesktop
{
    ScriptedDialogs dialogs;
    ScriptedClock clock;
    ScriptedShell shell;

    ~ScriptedDesktop();

    // The program's end asks the application to quit. With no event loop
    // running that only leaves the thread's "quit now" mark set, and every
    // later modal dialog would return at once; running the application's
    // loop once clears the mark again.
    static void clearRequestedQuit();
};

// A test whose every function starts with a fresh scripted desktop and
// drops it at the end.
class ScriptedDesktopTest : public QObject
{
    Q_OBJECT
protected:
    ScriptedDialogs *dialogs = nullptr;
    ScriptedClock *clock = nullptr;
    ScriptedShell *shell = nullptr;

protected slots:
    void init();
    void cleanup();

private:
    std::unique_ptr<ScriptedDesktop> desktop_;
};
