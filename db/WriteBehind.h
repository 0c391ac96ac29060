#pragma once

#include <QString>

// Starts the disk writes of a file while it is being filled, a stretch at a
// time, so that the sync at its end finds little left to write. Left alone,
// the system may keep a gigabyte of it in memory until that sync and only
// then write it all, while the program waits.
class WriteBehind
{
public:
    explicit WriteBehind(const QString &path);
    ~WriteBehind();
    WriteBehind(const WriteBehind &) = delete;
    WriteBehind &operator=(const WriteBehind &) = delete;

    // Counts bytes handed to the file's writer; every few megabytes, starts
    // the writes of whatever of the file is still only in memory.
    void wrote(qint64 bytes);

private:
    int fd_ = -1;
    qint64 pending_ = 0;
};
