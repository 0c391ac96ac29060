#include "RowLoad.h"

#include "Connection.h"
#include "QueryShape.h"
#include "RowStore.h"
#include "Sqlite.h"

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <exception>
#include <optional>
#include <thread>

namespace {

// Below this many row ids reading half the rows elsewhere saves too little
// (and the first time, the second connection derives the key).
constexpr qint64 SplitSpan = 50000;

struct Span {
    qint64 first;
    qint64 last;
};

std::optional<Span> rowidSpan(sqlite3 *db, const QueryShape &shape)
{
    // Two subqueries: the engine answers a lone min() or max() from the
    // b-tree's edge, but scans the table for both in one.
    const QString inner = QStringLiteral("(") + shape.loadSql + QStringLiteral(")");
    Sqlite::Statement span(db, QStringLiteral("SELECT (SELECT min(%1) FROM %2), (SELECT max(%1) FROM %2)")
                                   .arg(shape.rowidRef, inner));
    if (!span.step() || sqlite3_column_type(span.get(), 0) == SQLITE_NULL)
        return std::nullopt;
    return Span{sqlite3_column_int64(span.get(), 0), sqlite3_column_int64(span.get(), 1)};
}

void readRange(sqlite3 *db, const QueryShape &shape, Span range, RowStore &store,
               const std::atomic<bool> *stop = nullptr)
{
    const std::vector<bool> sizes = shape.blobSizes();
    Sqlite::Statement rows(db, shape.rangeSql());
    rows.bind(1, range.first);
    rows.bind(2, range.last);
    while (rows.step() && !(stop && stop->load(std::memory_order_relaxed)))
        store.appendFrom(rows.get(), shape.hasRowid, sizes);
}

// Holds the file's read lock from the first read to the end, so that a
// second connection starting meanwhile sees the same rows: no other
// connection can commit while it is held.
class ReadTransaction
{
public:
    explicit ReadTransaction(sqlite3 *db) : db_(db) { Sqlite::exec(db_, QStringLiteral("BEGIN")); }
    ~ReadTransaction()
    {
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    sqlite3 *db_;
};

void readAll(sqlite3 *db, const QueryShape &shape, RowStore &store)
{
    const std::vector<bool> sizes = shape.blobSizes();
    Sqlite::Statement rows(db, shape.loadSql);
    while (rows.step())
        store.appendFrom(rows.get(), shape.hasRowid, sizes);
}

} // namespace

void RowLoad::load(Connection &cn, const QueryShape &shape, RowStore &store)
{
    sqlite3 *db = cn.handle();
    // Inside the caller's transaction only this connection sees its changes.
    if (!shape.wholeTable || !sqlite3_get_autocommit(db)) {
        readAll(db, shape, store);
        return;
    }
    ReadTransaction lock(db);
    const std::optional<Span> span = rowidSpan(db, shape);
    if (!span || span->last - span->first < SplitSpan) {
        readAll(db, shape, store);
        return;
    }
    const qint64 middle = span->first + (span->last - span->first) / 2;
    const Span firstHalf{span->first, middle}, secondHalf{middle + 1, span->last};

    RowStore second;
    second.reset(store.columnCount());
    std::atomic<bool> stop = false;
    bool secondRead = false;
    {
        std::jthread reader([&] {
            try {
                readRange(cn.reader(), shape, secondHalf, second, &stop);
                secondRead = !stop;
            } catch (...) {
                // Read on this connection instead, below.
            }
        });
        try {
            readRange(db, shape, firstHalf, store);
        } catch (...) {
            stop = true;
            throw;
        }
    }
    if (secondRead)
        store.appendRows(std::move(second));
    else
        readRange(db, shape, secondHalf, store);
}
