#pragma once

#include <QString>

class QFile;

// Files the user picks on disk. A name that is not valid UTF-8 reaches the
// program with its odd bytes replaced, so opening it by that text fails;
// such a file is found again by its native name in its folder.
namespace LocalFile {

// Opens `path` for reading; false (with `error` set) when it cannot.
bool openForReading(QFile &file, const QString &path, QString &error);

} // namespace LocalFile
