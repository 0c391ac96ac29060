#include "Connection.h"

#include "ChangeStamps.h"
#include "LongValues.h"
#include "Recordset.h"
#include "Sqlite.h"

#include <limits>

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
    // A file from before long values had tables of their own is converted
    // once, the first time it is opened for writing.
    // The same for the change stamps a merge of two copies relies on.
    if (access == Access::ReadWrite) {
        LongValues::upgradeOnOpen(db_);
        ChangeStamps::upgradeOnOpen(db_);
    }
}

void Connection::close()
{
    // Recordsets detach themselves while closing, so work on a copy.
    const QList<Recordset *> open = recordsets_;
    for (Recordset *rs : open)
        rs->detachFromConnection();
    recordsets_.clear();
    Sqlite::closeHandle(reader_);
    reader_ = nullptr;
    Sqlite::closeHandle(db_);
    db_ = nullptr;
    key_ = FileKey();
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
    Sqlite::exec(db_, sql);
}

void Connection::attach(Recordset *rs)
{
    if (!recordsets_.contains(rs))
        recordsets_.append(rs);
}

void Connection::detach(Recordset *rs)
{
    recordsets_.removeAll(rs);
}

qint64 Connection::maxLongBinarySize() const
{
    // Values are kept in pieces, so the engine's length limit does not apply;
    // the sizes the tables keep (DocSize, PhotoSize) are 32-bit.
    return std::numeric_limits<qint32>::max();
}
