#pragma once

#include <QDate>
#include <QDateTime>

// Time of day, today's date and short pauses, so tests can set the time
// and make pauses instant.
class Clock
{
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
    // A short fixed pause; the window keeps painting while it lasts.
    virtual void sleep(int milliseconds) = 0;

    static Clock &instance();
    // Takes no ownership; nullptr restores the system clock.
    static void install(Clock *clock);
};
