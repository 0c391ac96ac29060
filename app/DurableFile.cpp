/*
 * Copies, links, renames and syncs files through POSIX calls, so each result is on disk before it
 * is relied on. Every failure throws DurableFile::Failure carrying strerror's text. Descriptor
 * closes file descriptors on every way out. syncFolderOf fsyncs the folder after a name changes,
 * so the new entry survives a crash. copy writes only a new file. copyOver builds a complete file
 * and renames it over the target. linkOrCopy hard-links and falls back to copy. replace is a
 * rename followed by a folder sync.
 */
#include "DurableFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(int error)
{
    throw DurableFile::Failure(std::strerror(error));
}

// Closes a descriptor on every path out.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        // After close() or a failed open the descriptor is -1, so nothing is closed twice.
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    // Closing reports the last deferred write error on some file systems.
    void close()
    {
        const int fd = fd_;
        // The descriptor is cleared before closing, so the destructor does not close it again even
        // when close fails.
        fd_ = -1;
        if (::close(fd) != 0)
            fail(errno);
    }

private:
    int fd_;
};

void syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0)
        fail(errno);
}

void copyBytes(int from, int to)
{
    // 4 << 20 bytes is 4 MiB per read.
    constexpr size_t PieceSize = 4 << 20;
    std::unique_ptr<char[]> buffer(new char[PieceSize]);
    for (;;) {
        const ssize_t got = ::read(from, buffer.get(), PieceSize);
        if (got < 0) {
            // A read interrupted by a signal is simply retried.
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (got == 0)
            return;
        // write may accept only part of a piece, so the loop continues until all got bytes are
        // written.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.get() + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno);
            }
            done += put;
        }
    }
}

// Where a copy waits for its final name; the process number keeps two
// programs writing to the same target apart.
QString partialName(const QString &target)
{
    // For example, "/data/Larkspen.mdb" written by process 4211 waits as
    // "/data/Larkspen.mdb.4211.partial".
    return QStringLiteral("%1.%2.partial").arg(target).arg(::getpid());
}

} // namespace

void DurableFile::copy(const QString &source, const QString &target)
{
    const QByteArray targetName = QFile::encodeName(target);
    Descriptor in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        fail(errno);
    // O_EXCL makes the open fail if the target exists, so an existing file is never overwritten.
    // The new file is created with mode 0600.
    Descriptor out(::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        fail(errno);
    try {
        copyBytes(in.get(), out.get());
        if (::fsync(out.get()) != 0)
            fail(errno);
        // Closing explicitly lets a deferred write error throw. The catch below then unlinks the
        // incomplete target.
        out.close();
    } catch (...) {
        ::unlink(targetName.constData());
        throw;
    }
}

void DurableFile::copyOver(const QString &source, const QString &target)
{
    const QString partial = partialName(target);
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    Descriptor in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        fail(errno);
    // O_TMPFILE creates a file with no name in the target's folder, so it is on the same file
    // system and can later be linked there.
    Descriptor out(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        // These errors mean the kernel or file system offers no O_TMPFILE here. In that case the
        // copy goes through a named partial file instead.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail(errno);
        copy(source, partial);
        try {
            replace(partial, target);
        } catch (...) {
            QFile::remove(partial);
            throw;
        }
        return;
    }
    copyBytes(in.get(), out.get());
    if (::fsync(out.get()) != 0)
        fail(errno);
    // An unnamed file can only be linked under a new name, not renamed over
    // an old one: the name it gets first lives only between these two calls.
    const QByteArray self = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(out.get());
    const QByteArray partialPath = QFile::encodeName(partial);
    // Linking through /proc/self/fd with AT_SYMLINK_FOLLOW gives the unnamed file the partial
    // name.
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, partialPath.constData(), AT_SYMLINK_FOLLOW) != 0)
        fail(errno);
    try {
        out.close();
        // The rename puts the finished file in place in one step; the target is never seen half
        // written.
        replace(partial, target);
    } catch (...) {
        ::unlink(partialPath.constData());
        throw;
    }
}

void DurableFile::linkOrCopy(const QString &source, const QString &target)
{
    // The source is synced first, so the bytes reached through the new name are already on disk.
    sync(source);
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        // These errors mean no hard link can be made here, for example across file systems or past
        // the link limit. Any other error, such as an existing target, throws.
        if (error != EPERM && error != EXDEV && error != EOPNOTSUPP && error != EMLINK && error != ENOSYS)
            fail(error);
        copy(source, target);
    }
    // Syncing the folder makes the new name itself durable.
    syncFolderOf(target);
}

void DurableFile::sync(const QString &path)
{
    Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0 || ::fsync(file.get()) != 0)
        fail(errno);
}

void DurableFile::replace(const QString &from, const QString &to)
{
    // rename replaces an existing target atomically.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(errno);
    syncFolderOf(to);
}

bool DurableFile::sameFile(const QString &a, const QString &b)
{
    struct stat first;
    struct stat second;
    // Two paths are the same file when device and inode match, as with a hard link. The result is
    // false if either stat fails.
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
           && ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}
