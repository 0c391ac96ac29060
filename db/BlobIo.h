#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

#include <memory>

struct sqlite3;
class QIODevice;

// Incremental reading and writing of long binary values, so that a document
// of hundreds of megabytes never has to sit in memory whole.
namespace BlobIo {

// Size of the pieces moved at a time.
constexpr qint64 PieceSize = 1024 * 1024;
// Values up to this size are written in one go with the row; larger ones
// go in as a zero-filled value first and are then filled piece by piece,
// which costs a second pass over their pages but no memory.
constexpr qint64 InlineLimit = 8 * 1024 * 1024;

// Bytes waiting to be written into a column at the next update: kept in
// memory up to InlineLimit, beyond that in a temporary file (owner-only,
// removed with the stage) so that a large document never sits in memory.
class Stage
{
public:
    void append(const QByteArray &bytes);
    void appendFrom(QIODevice &source, qint64 size);
    qint64 size() const { return size_; }
    // Writes the staged bytes into an existing zero-filled blob.
    void writeInto(sqlite3 *db, const QString &table, const QString &column, qint64 rowid);
    QByteArray readAll();

private:
    void spill();

    QByteArray memory_;
    std::unique_ptr<QTemporaryFile> file_;
    qint64 size_ = 0;
};

// Reads up to `size` bytes at `offset` of a stored value.
QByteArray read(sqlite3 *db, const QString &table, const QString &column, qint64 rowid,
                qint64 offset, qint64 size);
// Copies a whole stored value into `target`, a piece at a time.
void copyTo(sqlite3 *db, const QString &table, const QString &column, qint64 rowid, QIODevice &target);

} // namespace BlobIo
