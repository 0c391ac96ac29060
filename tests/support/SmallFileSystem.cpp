/*
 * Mounts a size-limited tmpfs over a folder by running the mount command. It unmounts on
 * destruction only if that mount succeeded. fill appends to one filler file until free space falls
 * to the requested margin, and drain deletes that file.
 */
#include "SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/statvfs.h>

SmallFileSystem::SmallFileSystem(const QString &folder, int megabytes) : folder_(folder)
{
    QDir().mkpath(folder_);
    mounted_ = QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                  QStringLiteral("size=%1m").arg(megabytes), QStringLiteral("tmpfs"), folder_})
               == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    if (mounted_)
        QProcess::execute(QStringLiteral("umount"), {folder_});
}

QString SmallFileSystem::fillerName()
{
    return QStringLiteral("filler.bin");
}

qint64 SmallFileSystem::freeBytes() const
{
    struct statvfs info;
    if (::statvfs(QFile::encodeName(folder_).constData(), &info) != 0)
        return -1;
    // f_bavail counts the blocks free to unprivileged writers, in units of f_frsize.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

void SmallFileSystem::fill(qint64 leave)
{
    QFile filler(folder_ + QLatin1Char('/') + fillerName());
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return;
    const QByteArray block(64 * 1024, 'f');
    // Free space is measured again after every write, so each chunk is at most 64 KiB and never
    // more than the room left. A failed or empty write ends the loop.
    for (qint64 room = freeBytes() - leave; room > 0; room = freeBytes() - leave) {
        const qint64 n = std::min<qint64>(room, block.size());
        if (filler.write(block.constData(), n) <= 0)
            break;
    }
}

void SmallFileSystem::drain()
{
    QFile::remove(folder_ + QLatin1Char('/') + fillerName());
}
