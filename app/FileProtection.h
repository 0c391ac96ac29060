#pragma once

#include "db/FileKey.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// The start-up password protects the database file itself: a protected file
// is keyed with a page key derived from the password and the file's own
// random salt (see FileKey), so a copy of the file reads with nothing less
// than the password. Without a start-up password the file is keyed with the
// database key of the settings.
namespace FileProtection {

// The working copy a change of key builds beside the database, and what the
// engine may leave beside it, by file name.
QStringList workingFiles();

// The key the database file at `database` would open with for `password`.
FileKey keyFor(const QString &database, const QString &password);

// The key a file gets when `password` becomes its start-up password: one
// derived with a fresh salt, or for the empty text (no password) the
// database key of the settings.
FileKey newKey(const QString &password);

// Whether `key` opens the database file: false for another key; any other
// failure (a damaged file) is thrown.
bool opensWith(const QString &database, const FileKey &key);

// Replaces the database file with a copy keyed with `newKey` whose start-up
// password column holds `storedPassword`. The live file is never written:
// the copy is complete, checked and on disk before it is renamed into place
// over the old one, so a crash at any moment leaves the file opening with
// the old key or the new one.
void changeKey(const QString &database, const FileKey &oldKey, const FileKey &newKey,
               const QVariant &storedPassword);

// Replaces another copy of the database, `copy`, with one keyed with
// `newKey`, built the same way under the working name in `workFolder`; the
// copy's content is not changed. The new file is owner-only.
void changeKeyOfCopy(const QString &copy, const QString &workFolder, const FileKey &oldKey, const FileKey &newKey);

} // namespace FileProtection
