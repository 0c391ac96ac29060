#pragma once

#include "FileKey.h"

#include <QString>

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
// Returns whether its long values are kept in pieces already (false for a
// file of the earlier form, which its first read-write open converts).
bool verifyDatabase(const QString &path, const FileKey &key);

} // namespace Schema
