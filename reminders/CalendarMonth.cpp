/*
 * Holds the displayed date and its month's first day, both set by scroll; reset is scroll by zero.
 * Every cell query works from the first day, so each result holds only for the month last scrolled
 * to.
 */
#include "CalendarMonth.h"

#include "ui/Clock.h"

#include <QLocale>

void CalendarMonth::reset(const QDate &today)
{
    scroll(today, 0, 0);
}

void CalendarMonth::scroll(const QDate &today, int years, int months)
{
    // QDate::addMonths keeps the day where it exists and otherwise takes the
    // month's last day (31 January + 1 month is the last of February).
    displayed_ = today.addMonths(12 * years + months);
    monthStart_ = QDate(displayed_.year(), displayed_.month(), 1);
}

int CalendarMonth::firstCell() const
{
    // Turns Sunday's 7 into cell 0 and keeps Monday 1 to Saturday 6. A month starting on a
    // Wednesday (3) begins in cell 3.
    return monthStart_.dayOfWeek() % 7; // Qt counts Monday 1 ... Sunday 7
}

int CalendarMonth::dayInCell(int cell) const
{
    // With firstCell 3, cell 3 holds day 1 and cell 2 gives 0. In a 30-day month, cell 33 holds
    // day 31, which does not exist, so it gives 0.
    const int day = cell - firstCell() + 1;
    if (cell < 0 || cell >= cellCount || day < 1 || day > monthStart_.daysInMonth())
        return 0;
    return day;
}

int CalendarMonth::todayCell(const QDate &today) const
{
    // Only when the scrolled-to date is today itself, which happens with both scroll offsets at
    // zero.
    if (displayed_ != today)
        return -1;
    return firstCell() + today.day() - 1;
}

QString CalendarMonth::monthName() const
{
    return QLocale::c().toString(displayed_, QStringLiteral("MMM"));
}

QString CalendarMonth::yearText() const
{
    // The year is padded to four digits with leading zeros.
    return QStringLiteral("%1").arg(displayed_.year(), 4, 10, QLatin1Char('0'));
}

QString CalendarMonth::statusText(const QDate &today)
{
    return QLocale::c().toString(today, QStringLiteral("ddd MMM dd, yyyy"));
}

QString CalendarMonth::pickText(int cell) const
{
    const int day = dayInCell(cell);
    if (day == 0)
        return QString();
    return Clock::shortDate(QDate(monthStart_.year(), monthStart_.month(), day));
}
