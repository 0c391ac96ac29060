/*
 * Writes an export to a temporary file beside the target and renames it into place. open creates
 * the temporary file; commit flushes it, copies an existing regular target's permission bits in
 * KeepTargetMode, syncs it to disk and renames it over the target. Until the rename succeeds,
 * QTemporaryFile deletes its file when it is destroyed.
 */
#include "ExportFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString &what, int error)
{
    // The message is the given name followed by the C library's text for the error number.
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

} // namespace

ExportFile::ExportFile(const QString &target, Mode mode)
    : target_(target), mode_(mode), file_(target + QStringLiteral(".XXXXXX"))
{
}

QIODevice &ExportFile::open()
{
    // mkstemp: created new, owner-only, whatever the umask.
    if (!file_.open())
        throw std::runtime_error(QStringLiteral("Cannot write '%1': %2").arg(target_, file_.errorString()).toStdString());
    return file_;
}

void ExportFile::commit()
{
    if (!file_.flush())
        throw std::runtime_error(QStringLiteral("Cannot write '%1': %2").arg(target_, file_.errorString()).toStdString());
    const QByteArray target = QFile::encodeName(target_);
    struct stat old;
    // lstat does not follow a link, so a link at the target's name leaves the new file owner-only;
    // the mask 07777 keeps only the permission, setuid, setgid and sticky bits.
    if (mode_ == Mode::KeepTargetMode && ::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode)
        && ::fchmod(file_.handle(), old.st_mode & 07777) != 0)
        fail(target_, errno);
    if (::fsync(file_.handle()) != 0)
        fail(target_, errno);
    if (::rename(QFile::encodeName(file_.fileName()).constData(), target.constData()) != 0)
        fail(target_, errno);
    // Auto-removal is turned off only after the rename; any throw before it leaves the temporary
    // file to be deleted.
    file_.setAutoRemove(false);
    file_.close();
}
