#pragma once

#include <QString>

// The program's tables. Column positions that other parts of the program
// address by number are fixed here and must not move.
namespace Schema {

// The version stamp an empty database carries in Options, position 1.
QString versionStamp();

// Writes a new database with the seven tables, the Options row and the
// default Categories and FrmFillFldsLbls rows, keyed with `key`. Fails with
// DbError(AlreadyExists) when the file exists.
void createEmptyDatabase(const QString &path, const QString &key);

} // namespace Schema
