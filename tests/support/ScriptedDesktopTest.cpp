/*
 * Gives each test function a fresh set of scripted dialogs, clock and shell, and tears it down
 * afterwards.
 */
#include "ScriptedDesktopTest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

ScriptedDesktop::~ScriptedDesktop()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    clearRequestedQuit();
}

void ScriptedDesktop::clearRequestedQuit()
{
    // The zero-delay timer fires once the loop below is running, so exec returns at once.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

void ScriptedDesktopTest::init()
{
    desktop_ = std::make_unique<ScriptedDesktop>();
    dialogs = &desktop_->dialogs;
    clock = &desktop_->clock;
    shell = &desktop_->shell;
}

void ScriptedDesktopTest::cleanup()
{
    desktop_.reset();
    dialogs = nullptr;
    clock = nullptr;
    shell = nullptr;
}
