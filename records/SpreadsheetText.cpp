/*
 * Adds a leading apostrophe to values a spreadsheet would treat as a formula or a number, and
 * strips one apostrophe back off when reading.
 */
#include "SpreadsheetText.h"

#include <QRegularExpression>

namespace {

bool readsAsNumber(const QString &value)
{
    // Digits with separators, a decimal part, an exponent or a percent sign.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d[\\d,]*)?(\\.\\d*)?([eE][+-]?\\d+)?%?\\s*$"));
    // The pattern alone matches texts made only of signs, such as "." or "%", so a digit is also
    // required.
    return number.match(value).hasMatch() && value.contains(QRegularExpression(QStringLiteral("\\d")));
}

} // namespace

QString SpreadsheetText::guarded(const QString &value)
{
    if (value.isEmpty())
        return value;
    static const QString formulaStarts = QStringLiteral("=+-@\t\r'");
    // An apostrophe is in the list as well, so "'x" becomes "''x", and unguarded gives "'x" back.
    if (formulaStarts.contains(value.front()) || readsAsNumber(value))
        return QLatin1Char('\'') + value;
    return value;
}

QString SpreadsheetText::unguarded(const QString &cell)
{
    return cell.startsWith(QLatin1Char('\'')) ? cell.mid(1) : cell;
}
