#pragma once

#include <QString>
#include <QTime>
#include <QVariant>

// A reminder's time of day as the entry panel's hour, minute and AM/PM
// boxes give it and as the Time column keeps it: "07:30 PM", or "07 PM"
// without minutes.
namespace ReminderTime {

struct Parts
{
    QString hour;
    QString minute;
    QString amPm;
};

// The number the text starts with (blanks first skipped), 0 without one.
int numericValue(const QString &text);
bool hourAccepted(const QString &text);   // 1 to 12
bool minuteAccepted(const QString &text); // 1 to 59

// The Time value: Null without an hour; the hour two digits; the minutes two
// digits, so 7 h 5 min is 07:05 and never the ambiguous 07:5.
QVariant compose(const Parts &parts);
// The boxes for a stored Time. "07:30 PM": hour "07", minute "30", "PM".
// A time without a colon ("07 PM") is split at its first blank: the hour,
// no minutes, and AM or PM.
Parts split(const QString &time);
// The time of day a stored Time names ("07:30 PM", "07 PM", "12 AM" is
// midnight); invalid when the text names none.
QTime timeOfDay(const QString &time);
// The AM/PM box after a click.
QString toggled(const QString &amPm);

} // namespace ReminderTime
