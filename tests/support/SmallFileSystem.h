#pragma once

#include <QString>

// A folder on a file system of its own, a few megabytes large, so that a test
// can fill it up: a tmpfs mounted over the folder, unmounted when this goes.
// Mounting needs the right to; where it is refused, isMounted() is false and
// the test skips (a file-size limit, see FileSizeLimit, runs everywhere).
class SmallFileSystem
{
public:
    SmallFileSystem(const QString &folder, int megabytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return mounted_; }
    QString path() const { return folder_; }
    qint64 freeBytes() const;

    // Writes a filler file until no more than `leave` bytes are free; 0
    // fills the file system to the last block.
    void fill(qint64 leave = 0);
    // Removes the filler again.
    void drain();
    // The filler's name, to leave out when a test lists the folder.
    static QString fillerName();

private:
    QString folder_;
    bool mounted_ = false;
};
