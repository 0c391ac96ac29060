#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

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
    // stored as a long value, in pieces, like every such value. Throws
    // DbError.
    qint64 append(const QString &table, const QStringList &columns, const QVariantList &values);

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
