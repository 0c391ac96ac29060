#pragma once

#include <QString>

// Databases as earlier versions of the program left them, for tests and
// benchmarks of the conversions and the upgrade.
namespace OlderLayout {

// Creates an empty database as the program made it before long values had
// tables of their own: without the side tables and the triggers that tie
// values to their rows, so values written afterwards stay in their cells,
// and with the page size of that time.
void createFileBeforeLongValues(const QString &path, const QString &key);

// Rewrites an encrypted database, rows and settings alike, with the page size
// earlier versions gave their files.
void useEarlierPageSize(const QString &path, const QString &key);

} // namespace OlderLayout
