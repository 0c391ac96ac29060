#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

#include <memory>

struct sqlite3;
class Connection;
class QIODevice;

// Incremental reading and writing of long binary values, so that a document
// of gigabytes never has to sit in memory whole.
namespace BlobIo {

// Size of the pieces moved at a time.
constexpr qint64 PieceSize = 1024 * 1024;
// Bytes handed over in memory are kept there up to this size; beyond it they
// go to a temporary file (owner-only, removed with the stage).
constexpr qint64 MemoryLimit = 8 * 1024 * 1024;

// Bytes waiting to be written into a column at the next update: either bytes
// handed over in pieces, or a device that is read once, at the update, with
// no copy made in between.
class Stage
{
public:
    void append(const QByteArray &bytes);
    // The device must stay open until the update. A device that can seek is
    // read from its present position again if the update is repeated.
    void streamFrom(QIODevice &source, qint64 size);
    qint64 size() const { return size_; }
    // Stores the staged bytes as a new long value and returns its number.
    qint64 writeValue(sqlite3 *db);
    QByteArray readAll();

private:
    void spill();

    QByteArray memory_;
    std::unique_ptr<QTemporaryFile> file_;
    QIODevice *source_ = nullptr;
    qint64 sourceStart_ = 0;
    qint64 size_ = 0;
};

// Reads up to `size` bytes at `offset` of a stored value.
QByteArray read(sqlite3 *db, const QString &table, const QString &column, qint64 rowid,
                qint64 offset, qint64 size);
// Copies a whole stored value into `target`, a piece at a time, in order.
// Outside a transaction of the caller's, a value of more than two pieces is
// read on the connection and its second handle at once (see
// Connection::reader). A file target should be unbuffered, so that a failure
// is reported here, with its cause, and not by a later flush.
void copyTo(Connection &connection, const QString &table, const QString &column, qint64 rowid, QIODevice &target);

// Writes all `n` bytes; false when the device fails, its errorString() then
// giving the cause.
bool writeAll(QIODevice &target, const char *data, qint64 n);

} // namespace BlobIo
