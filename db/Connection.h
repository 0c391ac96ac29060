#pragma once

#include "FileKey.h"

#include <QList>
#include <QString>

struct sqlite3;
class Recordset;

// One open database file, opened with the file's key (the database key of
// the settings, or the key derived from the start-up password); the SQL
// functions int() and a like() that also understands '*' and '?' are
// registered on it. Closing it closes every recordset opened on it.
class Connection
{
public:
    enum class Access { ReadWrite, ReadOnly };

    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens an existing file (never creates one). An empty key opens a
    // plain, unencrypted file. Throws DbError: FileNotFound, NotADatabase
    // (wrong password or not a database), or an engine error.
    void open(const QString &path, const FileKey &key, Access access = Access::ReadWrite);
    void close();
    int state() const { return db_ ? 1 : 0; }
    bool isOpen() const { return db_ != nullptr; }

    // Runs one or more statements that return no rows.
    void execute(const QString &sql);

    // Whether another copy now carries the open file's name: a sync service
    // renamed its copy over it, or wrote its copy's bytes into the file
    // itself (some tools and backup restores do). From then on the
    // connection writes nothing: what it would write would land in a file
    // without a name, or by row numbers into rows of another copy. After a
    // rename it still reads the file it opened, which is how its changes
    // reach the new one.
    bool fileReplaced();
    // Replaced by a write into the file itself: what it held is gone.
    bool replacedInPlace() const { return replacedInPlace_; }
    // Called before every write: throws DbError FileReplaced once the file
    // was replaced.
    void checkBeforeWrite();
    // A name that reads the file this connection opened even once another
    // took its name: the engine's own open handle, as the system lists it.
    QString openedFile() const;

    // The largest long binary value the layer stores: what a 32-bit size
    // column can record.
    static qint64 maxLongBinarySize();

    sqlite3 *handle() const { return db_; }
    QString path() const { return path_; }
    // A second, read-only handle on the same file with the same key, for
    // reading on another thread at the same time as this one. Opened on
    // first use and kept until close().
    sqlite3 *reader();

private:
    friend class Recordset;
    void attach(Recordset *recordset);
    void detach(Recordset *recordset);

    sqlite3 *db_ = nullptr;
    QString path_;
    // A write into the file that is not this program's shows on its size or
    // modification time; the writer name the file holds then tells another
    // copy from a write of this program.
    enum class Writes { Ours, Another, Unknown };
    Writes lastWriter();

    // The device and inode the name led to when the file was opened, and its
    // size and modification time when it was last known to be as this
    // program left it.
    quint64 device_ = 0;
    quint64 inode_ = 0;
    qint64 size_ = -1;
    qint64 modified_ = 0;
    bool replaced_ = false;
    bool replacedInPlace_ = false;
    FileKey key_;
    sqlite3 *reader_ = nullptr;
    QList<Recordset *> recordsets_;
};
