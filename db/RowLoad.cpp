#include "RowLoad.h"

#include "Connection.h"
#include "QueryShape.h"
#include "RowStore.h"
#include "Sqlite.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>
#include <thread>

namespace {

// Below this many row ids reading half the rows elsewhere saves too little
// (and the first time, the second connection derives the key).
constexpr quint64 SplitSpan = 50000;
// Ranges handed out one at a time: the more there are, the less a core waits
// at the end for the other to finish its last one.
constexpr int Ranges = 256;
// Room for this many rows is reserved ahead in each row index at most.
constexpr quint64 MaxReservedRows = quint64(1) << 22;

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

void readRange(Sqlite::Statement &rows, const QueryShape &shape, const std::vector<bool> &sizes, Span range,
               RowStore &store, const std::atomic<bool> *stop = nullptr)
{
    rows.reset();
    rows.bind(1, range.first);
    rows.bind(2, range.last);
    while (rows.step() && !(stop && stop->load(std::memory_order_relaxed)))
        store.appendFrom(rows.get(), shape.hasRowid, sizes);
}

void readAll(sqlite3 *db, const QueryShape &shape, RowStore &store)
{
    const std::vector<bool> sizes = shape.blobSizes();
    Sqlite::Statement rows(db, shape.loadSql);
    while (rows.step())
        store.appendFrom(rows.get(), shape.hasRowid, sizes);
}

} // namespace

void RowLoad::load(Connection &connection, const QueryShape &shape, RowStore &store)
{
    sqlite3 *db = connection.handle();
    // Inside the caller's transaction only this connection sees its changes.
    if (!shape.wholeTable || !sqlite3_get_autocommit(db)) {
        readAll(db, shape, store);
        return;
    }
    Sqlite::ReadTransaction lock(db);
    const std::optional<Span> span = rowidSpan(db, shape);
    // Row ids may be anywhere in 64 bits: the span is counted unsigned.
    const quint64 spanWidth = span ? quint64(span->last) - quint64(span->first) : 0;
    if (!span || spanWidth < SplitSpan) {
        readAll(db, shape, store);
        return;
    }
    const quint64 width = spanWidth / Ranges + 1;
    const auto range = [&](int i) {
        const quint64 first = quint64(span->first) + width * quint64(i);
        return Span{qint64(first), i == Ranges - 1 ? span->last : qint64(first + width - 1)};
    };
    // The first connection takes ranges from the front into the caller's
    // store, the second from the back into one of its own, one range at a
    // time: the second, which starts late the first time (opening the file),
    // takes fewer, and the rows end up in order with one copy of the second's
    // share of the row index.
    RowStore back;
    back.reset(store.columnCount(), store.copiedColumns());
    // Growing a row index would copy it into fresh memory again and again;
    // room reserved but never filled costs no memory.
    const size_t room = size_t(std::min<quint64>(spanWidth + 1, MaxReservedRows));
    store.reserveRows(room);
    back.reserveRows(room);
    std::mutex taking;
    int front = 0;
    int rear = Ranges - 1;
    const auto take = [&](bool fromFront) {
        const std::lock_guard<std::mutex> guard(taking);
        if (front > rear)
            return -1;
        return fromFront ? front++ : rear--;
    };
    std::vector<RowStore::Run> runs(Ranges);
    std::vector<std::atomic<bool>> done(Ranges);
    std::atomic<bool> stop = false;
    const std::vector<bool> sizes = shape.blobSizes();
    const auto work = [&](sqlite3 *handle, RowStore &into, bool fromFront) {
        Sqlite::Statement rows(handle, shape.rangeSql());
        for (int i; !stop && (i = take(fromFront)) >= 0;) {
            const int first = into.rowCount();
            readRange(rows, shape, sizes, range(i), into, &stop);
            runs[size_t(i)] = {first, into.rowCount()};
            done[size_t(i)] = !stop;
        }
    };
    {
        std::jthread reader([&] {
            try {
                work(connection.reader(), back, false);
            } catch (...) {
                // The first connection reads on until it meets the range
                // this one left unfinished, and then reads that one.
            }
        });
        try {
            work(db, store, true);
        } catch (...) {
            stop = true;
            throw;
        }
    }
    // The first connection took the ranges before `front`. A range the
    // second left unfinished can only be the last it took, which is `front`;
    // its finished ones follow, lowest first.
    std::vector<RowStore::Run> backRuns;
    for (int i = front; i < Ranges; ++i) {
        if (done[size_t(i)]) {
            backRuns.push_back(runs[size_t(i)]);
        } else {
            Sqlite::Statement again(db, shape.rangeSql());
            readRange(again, shape, sizes, range(i), store);
        }
    }
    store.appendRuns(back, backRuns);
}
