#pragma once

#include "FileKey.h"

#include <QByteArray>
#include <QString>

struct sqlite3;

// The page key the cipher derives from a password and a file's salt. The
// derivation is made slow on purpose (a quarter of a million rounds, about
// 0.12 s), and the program opens the same file many times: at start, for a
// second reading handle, after each maintenance step. The key is derived here
// once per file and password and kept for the life of the process, so every
// later handle is keyed with it directly. It is worth no more to an onlooker
// than the password the program holds anyway.
namespace DerivedKey {

// The key for the file at `path` with `password`, in the cipher's raw key
// form ("x'…'"), using the derivation settings `db` (a handle not yet keyed)
// would apply. Empty where the cipher is best left to derive it itself: no
// password, a password already in raw form, or a file too short to hold its
// salt.
QByteArray rawKey(sqlite3 *db, const QString &path, const FileKey &password);

// The key to create a new file with: for a password, the page key derived
// with a fresh salt, in the cipher's raw form that names the salt too, and
// kept as rawKey keeps it, so the handles that open the new file next are
// keyed without deriving it again. The password as it is where rawKey would
// give nothing.
FileKey forNewFile(sqlite3 *db, const FileKey &password);

} // namespace DerivedKey
