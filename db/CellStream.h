#pragma once

#include "FileKey.h"

#include <QString>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;
struct sqlite3_blob;

// Reads binary values held in the cells of a file, a large one on a thread
// of its own a few pieces ahead of the caller: checking and decrypting the
// file's pages then runs on one core while the caller encrypts what it
// writes on another. The file is opened read-only, at the first value, on a
// handle of its own and inside one read transaction, so every value comes
// from the same state of the file.
class CellStream
{
public:
    CellStream(const QString &path, const FileKey &key);
    ~CellStream();
    CellStream(const CellStream &) = delete;
    CellStream &operator=(const CellStream &) = delete;

    // Starts on the value in `table`.`column` of row `rowid`; returns its
    // length in bytes. Ends any value still being read.
    qint64 start(const QString &table, const QString &column, qint64 rowid);

    // The value's next `want` bytes, in order: a piece of
    // LongValues::PieceSize bytes, or what is left when less. They stay
    // readable until the following call. Throws the DbError the reading met.
    const char *next(qint64 want);

private:
    struct Slot;
    void readAhead();
    void finish();

    QString path_;
    FileKey key_;
    sqlite3 *db_ = nullptr;
    sqlite3_blob *blob_ = nullptr;
    qint64 size_ = 0;
    qint64 delivered_ = 0;

    // Read ahead: slots filled in turn by the thread and emptied in turn by
    // read(); `filled_` and `emptied_` count slots since the value started.
    std::unique_ptr<Slot[]> slots_;
    std::thread reader_;
    std::mutex lock_;
    std::condition_variable changed_;
    qint64 filled_ = 0;
    qint64 emptied_ = 0;
    bool holding_ = false; // the caller still reads the oldest filled slot
    bool stopping_ = false;
    std::exception_ptr failure_;
};
