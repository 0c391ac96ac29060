#include "BlobIo.h"

#include "Sqlite.h"

#include <QDir>
#include <QIODevice>

namespace {

// An open handle on one stored value; closed on every path out.
class BlobHandle
{
public:
    BlobHandle(sqlite3 *db, const QString &table, const QString &column, qint64 rowid, bool write) : db_(db)
    {
        const int rc = sqlite3_blob_open(db, "main", table.toUtf8().constData(), column.toUtf8().constData(),
                                         rowid, write ? 1 : 0, &blob_);
        if (rc != SQLITE_OK) {
            const DbError e = Sqlite::error(db, rc, write);
            sqlite3_blob_close(blob_);
            throw e;
        }
    }
    ~BlobHandle() { sqlite3_blob_close(blob_); }
    BlobHandle(const BlobHandle &) = delete;
    BlobHandle &operator=(const BlobHandle &) = delete;

    qint64 size() const { return sqlite3_blob_bytes(blob_); }
    void read(char *into, int n, qint64 offset)
    {
        Sqlite::check(db_, sqlite3_blob_read(blob_, into, n, int(offset)));
    }
    void write(const char *from, int n, qint64 offset)
    {
        Sqlite::check(db_, sqlite3_blob_write(blob_, from, n, int(offset)), true);
    }

private:
    sqlite3 *db_;
    sqlite3_blob *blob_ = nullptr;
};

[[noreturn]] void stageFailed(const QString &why)
{
    throw DbError(DbError::InvalidArgument, QStringLiteral("Cannot stage long binary data: %1").arg(why));
}

} // namespace

void BlobIo::Stage::spill()
{
    file_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/larkspen-blob-XXXXXX"));
    if (!file_->open())
        stageFailed(file_->errorString());
    if (file_->write(memory_) != memory_.size())
        stageFailed(file_->errorString());
    memory_ = QByteArray();
}

void BlobIo::Stage::append(const QByteArray &bytes)
{
    if (!file_ && size_ + bytes.size() > InlineLimit)
        spill();
    if (file_) {
        if (file_->write(bytes) != bytes.size())
            stageFailed(file_->errorString());
    } else {
        memory_ += bytes;
    }
    size_ += bytes.size();
}

void BlobIo::Stage::appendFrom(QIODevice &source, qint64 size)
{
    QByteArray piece;
    qint64 left = size;
    while (left > 0) {
        piece = source.read(std::min(left, PieceSize));
        if (piece.isEmpty())
            stageFailed(QStringLiteral("the source ended after %1 of %2 bytes").arg(size - left).arg(size));
        append(piece);
        left -= piece.size();
    }
}

void BlobIo::Stage::writeInto(sqlite3 *db, const QString &table, const QString &column, qint64 rowid)
{
    if (size_ == 0)
        return;
    BlobHandle blob(db, table, column, rowid, true);
    if (!file_) {
        for (qint64 offset = 0; offset < size_; offset += PieceSize)
            blob.write(memory_.constData() + offset, int(std::min(size_ - offset, PieceSize)), offset);
        return;
    }
    if (!file_->seek(0))
        stageFailed(file_->errorString());
    QByteArray piece;
    for (qint64 offset = 0; offset < size_;) {
        piece = file_->read(std::min(size_ - offset, PieceSize));
        if (piece.isEmpty())
            stageFailed(file_->errorString());
        blob.write(piece.constData(), int(piece.size()), offset);
        offset += piece.size();
    }
    file_->seek(size_);
}

QByteArray BlobIo::Stage::readAll()
{
    if (!file_)
        return memory_;
    file_->seek(0);
    QByteArray all = file_->read(size_);
    file_->seek(size_);
    return all;
}

QByteArray BlobIo::read(sqlite3 *db, const QString &table, const QString &column, qint64 rowid,
                        qint64 offset, qint64 size)
{
    BlobHandle blob(db, table, column, rowid, false);
    const qint64 n = std::max<qint64>(0, std::min(size, blob.size() - offset));
    QByteArray bytes(n, Qt::Uninitialized);
    if (n > 0)
        blob.read(bytes.data(), int(n), offset);
    return bytes;
}

void BlobIo::copyTo(sqlite3 *db, const QString &table, const QString &column, qint64 rowid, QIODevice &target)
{
    BlobHandle blob(db, table, column, rowid, false);
    const qint64 total = blob.size();
    QByteArray piece;
    for (qint64 offset = 0; offset < total;) {
        const qint64 n = std::min(total - offset, PieceSize);
        piece.resize(n);
        blob.read(piece.data(), int(n), offset);
        if (target.write(piece) != n)
            throw DbError(DbError::InvalidArgument,
                          QStringLiteral("Cannot write long binary data: %1").arg(target.errorString()));
        offset += n;
    }
}
