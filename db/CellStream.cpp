#include "CellStream.h"

#include "LongValues.h"
#include "ReadAhead.h"
#include "Sqlite.h"

#include <algorithm>

namespace {

// Pieces read ahead; a few keep both threads busy, more only cost memory.
constexpr int Slots = 4;
constexpr qint64 SlotBytes = LongValues::PieceSize;
// A value this short is read on the caller's thread: a thread of its own
// would cost more than it saves.
constexpr qint64 ThreadedFrom = 2 * SlotBytes;

} // namespace

struct CellStream::Slot
{
    std::unique_ptr<char[]> bytes;
    qint64 length = 0;
};

CellStream::CellStream(const QString &path, const FileKey &key) : path_(path), key_(key) {}

CellStream::~CellStream()
{
    finish();
    Sqlite::closeHandle(db_);
}

void CellStream::finish()
{
    if (reader_.joinable()) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        changed_.notify_all();
        reader_.join();
    }
    sqlite3_blob_close(blob_);
    blob_ = nullptr;
    size_ = delivered_ = 0;
    filled_ = emptied_ = 0;
    holding_ = stopping_ = false;
    failure_ = nullptr;
}

qint64 CellStream::start(const QString &table, const QString &column, qint64 rowid)
{
    finish();
    if (!db_) {
        // Large values are read page after page: read ahead in long runs.
        db_ = Sqlite::openFile(path_, key_, true, ReadAhead::vfsName());
        // The read lock is taken at the first read and held to the end.
        Sqlite::exec(db_, QStringLiteral("BEGIN; SELECT count(*) FROM sqlite_master"));
    }
    Sqlite::check(db_, sqlite3_blob_open(db_, "main", table.toUtf8().constData(), column.toUtf8().constData(), rowid,
                                         0, &blob_));
    size_ = sqlite3_blob_bytes(blob_);
    if (!slots_) {
        slots_.reset(new Slot[Slots]);
        for (int i = 0; i < Slots; ++i)
            slots_[i].bytes.reset(new char[SlotBytes]);
    }
    if (size_ >= ThreadedFrom)
        reader_ = std::thread(&CellStream::readAhead, this);
    return size_;
}

void CellStream::readAhead()
{
    try {
        for (qint64 index = 0; index * SlotBytes < size_; ++index) {
            {
                std::unique_lock<std::mutex> hold(lock_);
                changed_.wait(hold, [&] { return stopping_ || index - emptied_ < Slots; });
                if (stopping_)
                    return;
            }
            // The slot is this thread's until it is counted as filled.
            Slot &slot = slots_[index % Slots];
            slot.length = std::min(SlotBytes, size_ - index * SlotBytes);
            Sqlite::check(db_, sqlite3_blob_read(blob_, slot.bytes.get(), int(slot.length), int(index * SlotBytes)));
            {
                std::lock_guard<std::mutex> hold(lock_);
                filled_ = index + 1;
            }
            changed_.notify_all();
        }
    } catch (...) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            failure_ = std::current_exception();
        }
        changed_.notify_all();
    }
}

const char *CellStream::next(qint64 want)
{
    if (want != std::min(SlotBytes, size_ - delivered_) || want <= 0)
        throw DbError(DbError::InvalidArgument, QStringLiteral("A stored value was read out of step."));
    if (!reader_.joinable()) {
        Sqlite::check(db_, sqlite3_blob_read(blob_, slots_[0].bytes.get(), int(want), int(delivered_)));
        delivered_ += want;
        return slots_[0].bytes.get();
    }
    const Slot *slot = nullptr;
    {
        std::unique_lock<std::mutex> hold(lock_);
        // The piece given last time is read: its slot is the thread's again.
        if (holding_) {
            ++emptied_;
            holding_ = false;
            changed_.notify_all();
        }
        changed_.wait(hold, [&] { return failure_ || filled_ > emptied_; });
        if (failure_)
            std::rethrow_exception(failure_);
        slot = &slots_[emptied_ % Slots];
        holding_ = true;
    }
    // Slots hold the value's pieces in turn, each as long as a piece.
    delivered_ += slot->length;
    return slot->bytes.get();
}
