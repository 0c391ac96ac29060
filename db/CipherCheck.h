#pragma once

#include <QString>

namespace CipherCheck {

// The SQLCipher version the engine reports, or the empty text when the
// linked engine is a plain SQLite that would ignore the database key.
QString version();

} // namespace CipherCheck
