#pragma once

#include "FileKey.h"

#include <QString>

struct sqlite3;

// The program's tables. Column positions that other parts of the program
// address by number are fixed here and must not move.
namespace Schema {

// The version stamp an empty database carries in Options, position 1.
QString versionStamp();

// Writes a new database with the seven tables, the Options row and the
// default Categories and FrmFillFldsLbls rows, keyed with `key`. Fails with
// DbError(AlreadyExists) when the file exists.
void createEmptyDatabase(const QString &path, const FileKey &key);

// Checks, without writing to it, that `path` is a database of this program
// that `key` opens: a file whose first pages read and that holds the Notes
// and Options tables. Throws DbError: FileNotFound, NotADatabase (another
// key, another kind of file, an empty file or a folder), or Damaged.
// Returns whether it is used as it is: false for a file of this version in
// the earlier form, whose long values its first read-write open moves into
// pieces. A file an older version wrote counts as ready whatever its form:
// its upgrade builds a new file in the current form (see
// writtenByOlderVersion).
bool verifyDatabase(const QString &path, const FileKey &key);
// Whether `key` (empty: none) reads `path` as a database, whatever it holds:
// told apart from a file of another kind or key when verifyDatabase fails.
bool readsAsDatabase(const QString &path, const FileKey &key);

// Whether an older version of the program wrote the file open on `db`: the
// first Options row carries another stamp (a Null stamp, no row or no Options
// table do not count). Such a file is upgraded by copying it into a new one,
// and until that is in place it is never written, not even to bring it into
// the current form.
bool writtenByOlderVersion(sqlite3 *db);

} // namespace Schema
