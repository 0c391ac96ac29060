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
    // Today in the program's one short date form, m/d/yyyy.
    QString todayText() const { return shortDate(today()); }
    // Month/day/year without leading zeros (12/5/2024): the form the program
    // writes every date in, and the form the calendar picks.
    static QString shortDate(const QDate &date)
    {
        return QStringLiteral("%1/%2/%3")
            .arg(date.month())
            .arg(date.day())
            .arg(date.year(), 4, 10, QLatin1Char('0'));
    }
    // A short fixed pause; the window keeps painting while it lasts.
    virtual void sleep(int milliseconds) = 0;

    static Clock &instance();
    // Takes no ownership; nullptr restores the system clock.
    static void install(Clock *clock);
};
