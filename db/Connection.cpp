#include "Connection.h"

#include "Recordset.h"
#include "Sqlite.h"

Connection::Connection() = default;

Connection::~Connection()
{
    close();
}

void Connection::open(const QString &path, const QString &key, Access access)
{
    if (db_)
        throw DbError(DbError::InvalidArgument,
                      QStringLiteral("Operation is not allowed when the object is open."));
    db_ = Sqlite::openFile(path, key, access == Access::ReadOnly);
    path_ = path;
}

void Connection::close()
{
    // Recordsets detach themselves while closing, so work on a copy.
    const QList<Recordset *> open = recordsets_;
    for (Recordset *rs : open)
        rs->detachFromConnection();
    recordsets_.clear();
    Sqlite::closeHandle(db_);
    db_ = nullptr;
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
    // The limit counts the whole row, so a value can never have all of it.
    constexpr qint64 RowReserve = 1000000;
    // Without a connection, the engine's default limit.
    const qint64 limit = db_ ? sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, -1) : 1000000000;
    return limit - RowReserve;
}
