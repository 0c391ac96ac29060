#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

// Records, while it lives, the order in which this process puts files on
// disk and names them: each fsync or fdatasync (the file's inode and size at
// that moment) and each rename or link (the inode that gets the name). The
// system calls are taken over for the whole test executable (this file must
// be linked into it, not into a shared library) and passed on unchanged,
// except that a journal may also play a file system that has neither hard
// links nor unnamed files (FAT, many network shares), so the copying paths
// are taken.
class SyncJournal
{
public:
    enum class Links { Allowed, Refused };

    struct Step
    {
        enum Kind { Sync, Name } kind;
        ino_t inode = 0;
        qint64 size = -1;   // Sync: the file's size when synced
        QString name;       // Name: the path it got
    };

    explicit SyncJournal(Links links = Links::Allowed);
    ~SyncJournal();
    SyncJournal(const SyncJournal &) = delete;
    SyncJournal &operator=(const SyncJournal &) = delete;

    QList<Step> steps() const;
    // Empty when the file now at `path` was synced, at its present size,
    // before the last step that gave it that name; otherwise what went wrong.
    QString syncedBeforeNamed(const QString &path) const;
};
