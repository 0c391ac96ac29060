/*
 * Opens a file the user picked, first by its path as given and, when that fails, by a native byte
 * name found again in its folder. The folder scan runs only when the decoded file name holds a
 * replacement character, and it succeeds only when exactly one entry decodes to that same text.
 * The descriptor opened that way is handed to the QFile, which then owns it.
 */
#include "LocalFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The native name of the one entry of the folder whose decoded name is the
// one given; empty when there is none, or more than one.
QByteArray nativeName(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // A name with no replacement character was not damaged in decoding, so there is nothing to
    // look up.
    if (!name.contains(QChar::ReplacementCharacter))
        return {};
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return {};
    QByteArray found;
    int matches = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (QFile::decodeName(entry->d_name) == name) {
            found = folder + '/' + entry->d_name;
            ++matches;
        }
    }
    ::closedir(dir);
    // Two entries decoding to the same text cannot be told apart, so more than one match counts as
    // none.
    return matches == 1 ? found : QByteArray();
}

} // namespace

bool LocalFile::openForReading(QFile &file, const QString &path, QString &error)
{
    file.setFileName(path);
    if (file.open(QIODevice::ReadOnly))
        return true;
    // The error of the first attempt is kept for the caller when no native name is found.
    error = file.errorString();
    const QByteArray native = nativeName(path);
    if (native.isEmpty())
        return false;
    // O_CLOEXEC keeps this descriptor out of programs started later.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // With AutoCloseHandle the QFile closes the descriptor itself; only when open fails is it
    // closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = file.errorString();
        return false;
    }
    return true;
}
