/*
 * Converts between the entry panel's hour, minute and AM/PM boxes and the stored Time text, and
 * reads that text as a QTime. numericValue takes only the leading digits and underlies every
 * check. compose builds the stored form, split takes it apart again, and timeOfDay combines split
 * with numericValue to get a 24-hour time.
 */
#include "ReminderTime.h"

namespace ReminderTime {

int numericValue(const QString &text)
{
    const QString t = text.trimmed();
    int value = 0;
    for (QChar c : t) {
        // Stops at the first non-digit; once the value passes 99999 no digit is added, so at most
        // six are read and int cannot overflow: "1234567" gives 123456, "7:30" gives 7, "x" gives
        // 0.
        if (!c.isDigit() || value > 99999)
            break;
        value = value * 10 + c.digitValue();
    }
    return value;
}

bool hourAccepted(const QString &text)
{
    const int v = numericValue(text);
    // 0 fails the check, so "00" and text without digits are rejected.
    return v > 0 && v <= 12;
}

bool minuteAccepted(const QString &text)
{
    const int v = numericValue(text);
    return v > 0 && v <= 59;
}

QVariant compose(const Parts &parts)
{
    if (parts.hour.isEmpty())
        return QVariant();
    // "7" becomes "07"; a longer text such as "12" or "007" is kept as it is.
    const QString hour = parts.hour.size() == 1 ? QLatin1Char('0') + parts.hour : parts.hour;
    if (parts.minute.isEmpty())
        return QStringLiteral("%1 %2").arg(hour, parts.amPm);
    const QString minute = parts.minute.size() == 1 ? QLatin1Char('0') + parts.minute : parts.minute;
    return QStringLiteral("%1:%2 %3").arg(hour, minute, parts.amPm);
}

Parts split(const QString &time)
{
    Parts parts;
    const qsizetype colon = time.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        // With a colon the hour is everything before it, untrimmed; the minutes are the next two
        // characters; AM/PM is the last two: "07:30 PM" gives "07", "30", "PM".
        parts.hour = time.left(colon);
        parts.minute = time.mid(colon + 1, 2).trimmed();
        parts.amPm = time.right(2);
        return parts;
    }
    const QString t = time.trimmed();
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    parts.hour = blank < 0 ? t : t.left(blank);
    const QString tail = t.right(2).toUpper();
    // Without a colon the minutes stay empty, and any ending except PM becomes AM: "7" gives hour
    // "7", AM.
    parts.amPm = tail == QLatin1String("PM") ? QStringLiteral("PM") : QStringLiteral("AM");
    return parts;
}

QTime timeOfDay(const QString &time)
{
    const Parts parts = split(time.trimmed());
    // Empty minutes read as 0, so "07 PM" is 19:00; unlike minuteAccepted, 0 is allowed here.
    const int minute = numericValue(parts.minute);
    if (!hourAccepted(parts.hour) || minute > 59)
        return {};
    const QString amPm = parts.amPm.toUpper();
    // With a colon amPm is the raw last two characters, so "07:30" yields "30" and is invalid.
    if (amPm != QLatin1String("AM") && amPm != QLatin1String("PM"))
        return {};
    // 12 % 12 is 0, so "12 AM" is 00:00 and "12 PM" is 12:00.
    const int hour = numericValue(parts.hour) % 12 + (amPm == QLatin1String("PM") ? 12 : 0);
    return QTime(hour, minute);
}

QString toggled(const QString &amPm)
{
    // Any text other than exactly "AM", including empty, becomes "AM".
    return amPm == QLatin1String("AM") ? QStringLiteral("PM") : QStringLiteral("AM");
}

} // namespace ReminderTime
