#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

class Connection;

// Adds rows to the file's tables as one transaction: every row, or, when the
// work fails or is abandoned before commit(), none. Each statement is
// prepared once, so many rows go in quickly (an import).
class RowAppender
{
public:
    // Starts the transaction; throws DbError (a read-only file, a busy one).
    explicit RowAppender(Connection &connection);
    // Rolls back what commit() did not make permanent.
    ~RowAppender();
    RowAppender(const RowAppender &) = delete;
    RowAppender &operator=(const RowAppender &) = delete;

    // Adds a row with these columns' values (the others take their
    // defaults) and returns its key. Bytes for a long binary column are
    // stored as a long value, in pieces, like every such value; so is a
    // streamed() value. Throws DbError.
    qint64 append(const QString &table, const QStringList &columns, const QVariantList &values);

    // A value for a long binary column of `size` bytes that `read` delivers
    // in order (see LongValues::Reader): stored as it comes, a piece at a
    // time, never whole in memory.
    struct Stream
    {
        qint64 size = 0;
        std::function<qint64(char *into, qint64 max)> read;
    };
    static QVariant streamed(qint64 size, std::function<qint64(char *into, qint64 max)> read);

    // Makes every row permanent; throws DbError (a full disk), after which
    // nothing was added.
    void commit();

    // Whether a transaction (an appender's) is open on the connection:
    // rows not yet committed are then visible to its readers.
    static bool inTransaction(Connection &connection);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

Q_DECLARE_METATYPE(RowAppender::Stream)
