/*
 * Replaces the program's clock with one the test moves by hand, while it lives. sleep advances the
 * time by the amount asked and adds it to a total, so waits finish at once.
 */
#pragma once

#include "ui/Clock.h"

#include <QCoreApplication>

// A clock whose time the test sets; sleeps return at once, moving the time on.
class ScriptedClock : public Clock
{
public:
    explicit ScriptedClock(const QDateTime &start = QDateTime(QDate(2026, 12, 12), QTime(9, 0)))
        : now_(start)
    {
        Clock::install(this);
    }
    ~ScriptedClock() override { Clock::install(nullptr); }

    void setNow(const QDateTime &now) { now_ = now; }
    void advance(int milliseconds) { now_ = now_.addMSecs(milliseconds); }
    int sleptMilliseconds() const { return slept_; }

    QDateTime now() const override { return now_; }
    void sleep(int milliseconds) override
    {
        slept_ += milliseconds;
        advance(milliseconds);
        // Pending events still run, as they would during a real wait.
        QCoreApplication::processEvents();
    }

private:
    QDateTime now_;
    int slept_ = 0;
};
