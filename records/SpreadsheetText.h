#pragma once

#include <QString>

// Values a spreadsheet would not keep as typed: one that starts like a
// formula (=, +, -, @, a tab or a carriage return) would be run as one, and
// one that reads as a number would lose its leading zeros or its form
// (0042, 1e5, 3.50). Written to a CSV file such a value carries a leading
// apostrophe, which spreadsheets keep as text; so does a value that starts
// with an apostrophe itself, so that reading one apostrophe off always gives
// the value back.
namespace SpreadsheetText {

QString guarded(const QString &value);
// The value guarded() was given.
QString unguarded(const QString &cell);

} // namespace SpreadsheetText
