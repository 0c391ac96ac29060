#include "BlobIo.h"

#include "Connection.h"
#include "LongValues.h"
#include "Sqlite.h"

#include <QDir>
#include <QIODevice>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// An open handle on a value kept in its own cell; closed on every path out.
class BlobHandle
{
public:
    BlobHandle(sqlite3 *db, const QString &table, const QString &column, qint64 rowid) : db_(db)
    {
        const int rc = sqlite3_blob_open(db, "main", table.toUtf8().constData(), column.toUtf8().constData(),
                                         rowid, 0, &blob_);
        if (rc != SQLITE_OK) {
            const DbError e = Sqlite::error(db, rc);
            sqlite3_blob_close(blob_);
            throw e;
        }
    }
    ~BlobHandle() { sqlite3_blob_close(blob_); }
    BlobHandle(const BlobHandle &) = delete;
    BlobHandle &operator=(const BlobHandle &) = delete;

    qint64 size() const { return sqlite3_blob_bytes(blob_); }
    void read(char *into, qint64 n, qint64 offset)
    {
        Sqlite::check(db_, sqlite3_blob_read(blob_, into, int(n), int(offset)));
    }

private:
    sqlite3 *db_;
    sqlite3_blob *blob_ = nullptr;
};

// Where a stored value's bytes are: in pieces of a long value, or in its cell.
class StoredValue
{
public:
    StoredValue(sqlite3 *db, const QString &table, const QString &column, qint64 rowid)
        : db_(db), value_(LongValues::referenceOf(db, table, column, rowid))
    {
        if (value_ >= 0)
            size_ = LongValues::size(db, value_);
        else {
            cell_ = std::make_unique<BlobHandle>(db, table, column, rowid);
            size_ = cell_->size();
        }
    }
    qint64 size() const { return size_; }
    void read(char *into, qint64 n, qint64 offset)
    {
        if (cell_)
            cell_->read(into, n, offset);
        else
            LongValues::read(db_, value_, offset, n, into);
    }

private:
    sqlite3 *db_;
    qint64 value_;
    qint64 size_ = 0;
    std::unique_ptr<BlobHandle> cell_;
};

[[noreturn]] void stageFailed(const QString &why)
{
    throw DbError(DbError::InvalidArgument, QStringLiteral("Cannot stage long binary data: %1").arg(why));
}

// The stage's spill file, unbuffered: a write that fails reports its cause at
// once instead of at a later flush.
class SpillFile : public QTemporaryFile
{
public:
    using QTemporaryFile::QTemporaryFile;
    bool openUnbuffered() { return open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
};

} // namespace

void BlobIo::Stage::spill()
{
    auto file = std::make_unique<SpillFile>(QDir::tempPath() + QStringLiteral("/larkspen-blob-XXXXXX"));
    if (!file->openUnbuffered())
        stageFailed(file->errorString());
    if (!writeAll(*file, memory_.constData(), memory_.size()))
        stageFailed(file->errorString());
    file_ = std::move(file);
    memory_ = QByteArray();
}

void BlobIo::Stage::append(const QByteArray &bytes)
{
    if (source_)
        stageFailed(QStringLiteral("bytes cannot follow a streamed value"));
    if (!file_ && size_ + bytes.size() > MemoryLimit)
        spill();
    if (file_) {
        if (!writeAll(*file_, bytes.constData(), bytes.size()))
            stageFailed(file_->errorString());
    } else {
        memory_ += bytes;
    }
    size_ += bytes.size();
}

void BlobIo::Stage::streamFrom(QIODevice &source, qint64 size)
{
    memory_ = QByteArray();
    file_.reset();
    source_ = &source;
    sourceStart_ = source.isSequential() ? 0 : source.pos();
    size_ = size;
}

qint64 BlobIo::Stage::writeValue(sqlite3 *db)
{
    QIODevice *from = source_ ? source_ : file_.get();
    if (!from) {
        qint64 done = 0;
        return LongValues::write(db, size_, [&](char *into, qint64 max) {
            const qint64 n = std::min(max, size_ - done);
            std::memcpy(into, memory_.constData() + done, size_t(n));
            done += n;
            return n;
        });
    }
    if (!from->isSequential() && !from->seek(source_ ? sourceStart_ : 0))
        stageFailed(from->errorString());
    return LongValues::write(db, size_, [&](char *into, qint64 max) {
        // A source that fails (a disk that cannot be read) says why; one
        // that merely ends early is reported by the writer.
        const qint64 n = from->read(into, max);
        if (n < 0)
            throw DbError(DbError::InvalidArgument,
                          QStringLiteral("Cannot read long binary data: %1").arg(from->errorString()));
        return n;
    });
}

QByteArray BlobIo::Stage::readAll()
{
    QIODevice *from = source_ ? source_ : file_.get();
    if (!from)
        return memory_;
    if (from->isSequential())
        stageFailed(QStringLiteral("the source can only be read once"));
    const qint64 at = from->pos();
    from->seek(source_ ? sourceStart_ : 0);
    QByteArray all = from->read(size_);
    from->seek(at);
    return all;
}

QByteArray BlobIo::read(sqlite3 *db, const QString &table, const QString &column, qint64 rowid,
                        qint64 offset, qint64 size)
{
    StoredValue value(db, table, column, rowid);
    const qint64 n = std::max<qint64>(0, std::min(size, value.size() - offset));
    QByteArray bytes(n, Qt::Uninitialized);
    if (n > 0)
        value.read(bytes.data(), n, offset);
    return bytes;
}

namespace {

// The odd pieces of a value, read on a second connection on a thread of its
// own and handed over in order, at most two ahead of the writer.
class OddPieces
{
public:
    OddPieces(sqlite3 *db, const QString &table, const QString &column, qint64 rowid, qint64 total)
        : thread_([=, this] { run(db, table, column, rowid, total); })
    {
    }
    ~OddPieces()
    {
        {
            std::lock_guard<std::mutex> locked(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }
    OddPieces(const OddPieces &) = delete;
    OddPieces &operator=(const OddPieces &) = delete;

    // The next odd piece, or an empty array where the second connection gave
    // up (it could not open or read): the caller reads that piece itself.
    QByteArray next()
    {
        std::unique_lock<std::mutex> locked(mutex_);
        changed_.wait(locked, [&] { return !ready_.empty() || failed_; });
        if (ready_.empty())
            return QByteArray();
        QByteArray piece = std::move(ready_.front());
        ready_.pop_front();
        changed_.notify_all();
        return piece;
    }

private:
    static constexpr std::size_t Ahead = 2;

    void run(sqlite3 *db, const QString &table, const QString &column, qint64 rowid, qint64 total)
    {
        try {
            StoredValue value(db, table, column, rowid);
            for (qint64 offset = BlobIo::PieceSize; offset < total; offset += 2 * BlobIo::PieceSize) {
                {
                    std::unique_lock<std::mutex> locked(mutex_);
                    changed_.wait(locked, [&] { return ready_.size() < Ahead || stop_; });
                    if (stop_)
                        return;
                }
                QByteArray piece(std::min(total - offset, BlobIo::PieceSize), Qt::Uninitialized);
                value.read(piece.data(), piece.size(), offset);
                std::lock_guard<std::mutex> locked(mutex_);
                ready_.push_back(std::move(piece));
                changed_.notify_all();
            }
        } catch (...) {
            std::lock_guard<std::mutex> locked(mutex_);
            failed_ = true;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QByteArray> ready_;
    bool stop_ = false;
    bool failed_ = false;
    std::jthread thread_; // last: joined before the members it uses go
};

void writePiece(QIODevice &target, const char *data, qint64 n)
{
    if (!BlobIo::writeAll(target, data, n))
        throw DbError(DbError::InvalidArgument,
                      QStringLiteral("Cannot write long binary data: %1").arg(target.errorString()));
}

} // namespace

void BlobIo::copyTo(Connection &connection, const QString &table, const QString &column, qint64 rowid, QIODevice &target)
{
    sqlite3 *db = connection.handle();
    // Inside the caller's transaction only this connection sees its changes.
    const bool shareOut = sqlite3_get_autocommit(db);
    std::optional<Sqlite::ReadTransaction> lock;
    if (shareOut)
        lock.emplace(db);
    StoredValue value(db, table, column, rowid);
    const qint64 total = value.size();
    // Decrypting the pages is most of the work: a second connection reads
    // every other piece at the same time, on the second core.
    std::optional<OddPieces> odd;
    if (shareOut && total > 2 * PieceSize) {
        try {
            odd.emplace(connection.reader(), table, column, rowid, total);
        } catch (const DbError &) {
            // No second handle to be had: this one reads every piece.
        }
    }
    QByteArray piece(std::min(total, PieceSize), Qt::Uninitialized);
    bool gaveUp = false;
    for (qint64 offset = 0, index = 0; offset < total; offset += PieceSize, ++index) {
        const qint64 n = std::min(total - offset, PieceSize);
        if (odd && index % 2 == 1 && !gaveUp) {
            const QByteArray handed = odd->next();
            if (handed.size() == n) {
                writePiece(target, handed.constData(), n);
                continue;
            }
            gaveUp = true;
        }
        value.read(piece.data(), n, offset);
        writePiece(target, piece.constData(), n);
    }
}

bool BlobIo::writeAll(QIODevice &target, const char *data, qint64 n)
{
    // A file reports a write cut short by a full disk as a short count with
    // no error set; writing the rest again gives the system's reason.
    while (n > 0) {
        const qint64 put = target.write(data, n);
        if (put <= 0)
            return false;
        data += put;
        n -= put;
    }
    return true;
}
