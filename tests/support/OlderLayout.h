#pragma once

#include <QString>

// Databases as earlier versions of the program left them, for tests and
// benchmarks of the conversions and the upgrade.
namespace OlderLayout {

// Takes a database of the current layout back to the time before long values
// had tables of their own: the side tables and the triggers that tie values
// to their rows are dropped, so values written afterwards stay in their cells.
void dropLongValueTables(const QString &path, const QString &key);

// Rewrites an encrypted database, rows and settings alike, with the page size
// earlier versions gave their files.
void useEarlierPageSize(const QString &path, const QString &key);

} // namespace OlderLayout
