#pragma once

#include <QDate>
#include <QString>

// The month the calendar shows, without widgets: which of the 37 day cells
// (seven to a row, the week starting on Sunday) hold which day, where today
// is marked, and the texts of the header, the status line and a pick.
class CalendarMonth
{
public:
    static constexpr int cellCount = 37;
    // The range of both scroll bars.
    static constexpr int scrollMin = -1500;
    static constexpr int scrollMax = 1500;

    // Shows today's month.
    void reset(const QDate &today);
    // Shows today moved by 12 x years + months calendar months; the day is
    // kept where the month has it, otherwise the month's last day is taken.
    void scroll(const QDate &today, int years, int months);

    QDate displayedDate() const { return displayed_; }
    QDate monthStart() const { return monthStart_; }

    // The cell of the month's first day: Sunday 0 ... Saturday 6.
    int firstCell() const;
    // The day of the month a cell shows, 0 when the cell stays hidden.
    int dayInCell(int cell) const;
    // The cell marked as today: only when the displayed date is today.
    int todayCell(const QDate &today) const;

    QString monthName() const;  // "Dec"
    QString yearText() const;   // "2024"
    // Today as the status line writes it: "Wed Dec 11, 2024".
    static QString statusText(const QDate &today);
    // The date a click on a shown cell picks, m/d/yyyy without leading zeros.
    QString pickText(int cell) const;

private:
    QDate displayed_;
    QDate monthStart_;
};
