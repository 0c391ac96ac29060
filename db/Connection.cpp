#include "Connection.h"

#include "ChangeStamps.h"
#include "LongValues.h"
#include "Recordset.h"
#include "Schema.h"
#include "Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <memory>

#include <sys/stat.h>

namespace {

qint64 modifiedNs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace

Connection::Connection() = default;

Connection::~Connection()
{
    close();
}

void Connection::open(const QString &path, const FileKey &key, Access access)
{
    if (db_)
        throw DbError(DbError::InvalidArgument,
                      QStringLiteral("Operation is not allowed when the object is open."));
    db_ = Sqlite::openFile(path, key, access == Access::ReadOnly);
    path_ = path;
    key_ = key;
    replaced_ = replacedInPlace_ = false;
    device_ = inode_ = 0;
    size_ = -1;
    bool ownWriter = false;
    // A file from before long values had tables of their own is converted
    // once, the first time it is opened for writing; the same for the change
    // stamps a merge of two copies relies on. A file an older version wrote
    // is left as it is: its upgrade copies it into a new file of the current
    // form, and the old one must stay unchanged until that is in place.
    if (access == Access::ReadWrite) {
        try {
            if (!Schema::writtenByOlderVersion(db_)) {
                LongValues::upgradeOnOpen(db_);
                ChangeStamps::upgradeOnOpen(db_);
                // The file as it is opened counts as this program's: its
                // next change names this handle as its writer.
                const QString writer = ChangeStamps::lastWriter(db_);
                Sqlite::rememberWriter(path, writer);
                ownWriter = !writer.isEmpty();
            }
        } catch (...) {
            close();
            throw;
        }
    }
    // No handle of our own on the file: closing one would drop the engine's
    // locks on it (they belong to the process, not to a handle).
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
        if (ownWriter) {
            size_ = st.st_size;
            modified_ = modifiedNs(st);
        }
    }
}

void Connection::close()
{
    // Recordsets detach themselves while closing, so work on a copy.
    const QList<Recordset *> open = recordsets_;
    for (Recordset *recordset : open)
        recordset->detachFromConnection();
    recordsets_.clear();
    Sqlite::closeHandle(reader_);
    reader_ = nullptr;
    Sqlite::closeHandle(db_);
    db_ = nullptr;
    key_ = FileKey();
}

QString Connection::openedFile() const
{
    const QDir handles(QStringLiteral("/proc/self/fd"));
    for (const QString &name : handles.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString handle = handles.filePath(name);
        struct stat st {};
        if (::stat(QFile::encodeName(handle).constData(), &st) == 0 && quint64(st.st_dev) == device_
            && quint64(st.st_ino) == inode_)
            return handle;
    }
    return path_;
}

sqlite3 *Connection::reader()
{
    if (!db_)
        throw DbError(DbError::ObjectClosed,
                      QStringLiteral("Operation is not allowed when the object is closed."));
    if (!reader_)
        reader_ = Sqlite::openFile(path_, key_, true);
    return reader_;
}

void Connection::execute(const QString &sql)
{
    if (!db_)
        throw DbError(DbError::ObjectClosed,
                      QStringLiteral("Operation is not allowed when the object is closed."));
    checkBeforeWrite();
    Sqlite::exec(db_, sql);
}

bool Connection::fileReplaced()
{
    if (replaced_ || !db_ || inode_ == 0)
        return replaced_;
    // A name that leads nowhere for a moment (a service that deletes before
    // it renames) is not yet a replacement: the next check decides.
    struct stat st {};
    if (::stat(QFile::encodeName(path_).constData(), &st) != 0)
        return false;
    if (quint64(st.st_dev) == device_ && quint64(st.st_ino) == inode_) {
        // Without stamps to tell its writes by (read-only, or a file an older
        // version wrote) the connection writes nothing to watch for.
        if (size_ < 0 || (st.st_size == size_ && modifiedNs(st) == modified_))
            return false;
        switch (lastWriter()) {
        case Writes::Ours:
            size_ = st.st_size;
            modified_ = modifiedNs(st);
            return false;
        case Writes::Unknown: // a write still under way, or a file that cannot be read yet
            return false;
        case Writes::Another:
            replacedInPlace_ = true;
            break;
        }
    }
    replaced_ = true;
    // The engine itself refuses every write from now on, whoever asks.
    sqlite3_exec(db_, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    return true;
}

Connection::Writes Connection::lastWriter()
{
    // A handle of its own: this one may be inside a read of its own, whose
    // snapshot would show the file as it was.
    try {
        const std::unique_ptr<sqlite3, void (*)(sqlite3 *)> probe(Sqlite::openFile(path_, key_, true),
                                                                 Sqlite::closeHandle);
        return Sqlite::writtenHere(path_, ChangeStamps::lastWriter(probe.get())) ? Writes::Ours : Writes::Another;
    } catch (const DbError &) {
        return Writes::Unknown;
    }
}

void Connection::checkBeforeWrite()
{
    if (fileReplaced())
        throw DbError(DbError::FileReplaced, QStringLiteral("%1 was replaced by another copy (a sync service?)")
                                                 .arg(QFileInfo(path_).fileName()));
}

void Connection::attach(Recordset *recordset)
{
    if (!recordsets_.contains(recordset))
        recordsets_.append(recordset);
}

void Connection::detach(Recordset *recordset)
{
    recordsets_.removeAll(recordset);
}

qint64 Connection::maxLongBinarySize()
{
    // Values are kept in pieces, so the engine's length limit does not apply;
    // the sizes the tables keep (DocSize, PhotoSize) are 32-bit.
    return std::numeric_limits<qint32>::max();
}
