/*
 * Defines fsync, fdatasync, rename, link, linkat and open in the executable, so calls to them
 * resolve here first. Each finds the next definition through RTLD_NEXT and passes the call on. A
 * global journal, guarded by one mutex, exists only while a SyncJournal lives. Syncs add the inode
 * and size, and successful renames and links add the inode that got the name. With links refused,
 * link and linkat fail with EPERM and O_TMPFILE opens fail with EOPNOTSUPP.
 */
#include "SyncJournal.h"

#include <QFile>
#include <QMutex>

#include <cerrno>
#include <cstdarg>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex mutex;
QList<SyncJournal::Step> *journal = nullptr;
bool linksRefused = false;

bool refusingLinks()
{
    const QMutexLocker lock(&mutex);
    // Without a journal this is false, so links are refused only while a SyncJournal exists.
    return journal && linksRefused;
}

template <typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void noteSync(int fd)
{
    struct stat st;
    // The file is examined before the real sync runs, so the size recorded is the size about to be
    // synced.
    if (::fstat(fd, &st) != 0)
        return;
    const QMutexLocker lock(&mutex);
    if (journal)
        journal->append({SyncJournal::Step::Sync, st.st_ino, qint64(st.st_size), QString()});
}

void noteName(int dirfd, const char *path)
{
    struct stat st;
    // Looked up after the rename or link succeeds, so the recorded inode is the one the new name
    // now points to; a relative path resolves against dirfd.
    if (::fstatat(dirfd, path, &st, 0) != 0)
        return;
    const QMutexLocker lock(&mutex);
    if (journal)
        journal->append({SyncJournal::Step::Name, st.st_ino, -1, QFile::decodeName(path)});
}

} // namespace

extern "C" {

int fsync(int fd)
{
    noteSync(fd);
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

int fdatasync(int fd)
{
    noteSync(fd);
    static const auto real = next<int (*)(int)>("fdatasync");
    return real(fd);
}

int rename(const char *from, const char *to)
{
    static const auto real = next<int (*)(const char *, const char *)>("rename");
    const int result = real(from, to);
    if (result == 0)
        noteName(AT_FDCWD, to);
    return result;
}

int link(const char *from, const char *to)
{
    if (refusingLinks()) {
        errno = EPERM;
        return -1;
    }
    static const auto real = next<int (*)(const char *, const char *)>("link");
    const int result = real(from, to);
    if (result == 0)
        noteName(AT_FDCWD, to);
    return result;
}

int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    // O_TMPFILE includes the O_DIRECTORY bit, so all of its bits must be set for the open to count
    // as an unnamed file.
    if ((flags & O_TMPFILE) == O_TMPFILE && refusingLinks()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static const auto real = next<int (*)(const char *, int, ...)>("open");
    return real(path, flags, mode);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    if (refusingLinks()) {
        errno = EPERM;
        return -1;
    }
    static const auto real = next<int (*)(int, const char *, int, const char *, int)>("linkat");
    const int result = real(fromDir, from, toDir, to, flags);
    if (result == 0)
        noteName(toDir, to);
    return result;
}

} // extern "C"

SyncJournal::SyncJournal(Links links)
{
    const QMutexLocker lock(&mutex);
    journal = new QList<Step>;
    linksRefused = links == Links::Refused;
}

SyncJournal::~SyncJournal()
{
    const QMutexLocker lock(&mutex);
    delete journal;
    journal = nullptr;
}

QList<SyncJournal::Step> SyncJournal::steps() const
{
    const QMutexLocker lock(&mutex);
    return *journal;
}

QString SyncJournal::syncedBeforeNamed(const QString &path) const
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("%1 does not exist").arg(path);
    const QList<Step> all = steps();
    qsizetype named = -1;
    // The loop keeps the last Name step for this path and inode, so earlier namings of the same
    // file do not count.
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i].kind == Step::Name && all[i].name == path && all[i].inode == st.st_ino)
            named = i;
    if (named < 0)
        return QStringLiteral("%1 was not given its name by a rename or link").arg(path);
    // Only a sync before that step, of the same inode at its present size, passes. Example: a file
    // synced at 10 bytes, grown to 20, then renamed fails, because the only sync recorded 10.
    for (qsizetype i = 0; i < named; ++i)
        if (all[i].kind == Step::Sync && all[i].inode == st.st_ino && all[i].size == qint64(st.st_size))
            return {};
    return QStringLiteral("%1 was named before its %2 bytes were synced").arg(path).arg(qint64(st.st_size));
}
