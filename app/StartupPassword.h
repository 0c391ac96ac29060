#pragma once

#include <QString>
#include <QVariant>

// The start-up password guards the program's window. It is stored as an
// Argon2id hash string (libsodium's crypto_pwhash_str), never in the clear.
// A plain-text value left by an older database is still accepted.
namespace StartupPassword {

// The text to store for a newly chosen password; Null for the empty text
// (no password).
QVariant stored(const QString &password);

// Whether the stored column holds a password at all.
bool isSet(const QVariant &storedValue);

// Whether typed is the password the stored value stands for. Comparison is
// exact and case-sensitive; with nothing stored only the empty text matches.
bool matches(const QVariant &storedValue, const QString &typed);

} // namespace StartupPassword
