#include "RowLoad.h"

#include "Connection.h"
#include "QueryShape.h"
#include "RowStore.h"
#include "Sqlite.h"

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <exception>
#include <optional>
#include <vector>
#include <thread>

namespace {

// Below this many row ids reading half the rows elsewhere saves too little
// (and the first time, the second connection derives the key).
constexpr quint64 SplitSpan = 50000;
// Ranges shared out between the two connections; each leaves at most part of
// a store block unused.
constexpr int Ranges = 16;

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
    Sqlite::ReadTransaction lock(db);
    const std::optional<Span> span = rowidSpan(db, shape);
    // Row ids may be anywhere in 64 bits: the span is counted unsigned.
    const quint64 spanWidth = span ? quint64(span->last) - quint64(span->first) : 0;
    if (!span || spanWidth < SplitSpan) {
        readAll(db, shape, store);
        return;
    }
    // The ranges are handed out one at a time, so the second connection,
    // which starts late the first time (opening the file), takes fewer.
    const quint64 width = spanWidth / Ranges + 1;
    const auto range = [&](int i) {
        const quint64 first = quint64(span->first) + width * quint64(i);
        return Span{qint64(first), i == Ranges - 1 ? span->last : qint64(first + width - 1)};
    };
    std::vector<RowStore> parts(Ranges);
    for (RowStore &part : parts)
        part.reset(store.columnCount());
    std::vector<std::atomic<bool>> done(Ranges);
    std::atomic<int> next = 0;
    std::atomic<bool> stop = false;
    const auto work = [&](sqlite3 *handle) {
        for (int i; !stop && (i = next++) < Ranges;) {
            readRange(handle, shape, range(i), parts[size_t(i)], &stop);
            done[size_t(i)] = !stop;
        }
    };
    {
        std::jthread reader([&] {
            try {
                work(cn.reader());
            } catch (...) {
                // Its range is read again on the first connection, below.
            }
        });
        try {
            work(db);
        } catch (...) {
            stop = true;
            throw;
        }
    }
    for (int i = 0; i < Ranges; ++i) {
        if (!done[size_t(i)]) {
            parts[size_t(i)].reset(store.columnCount());
            readRange(db, shape, range(i), parts[size_t(i)]);
        }
    }
    size_t rows = size_t(store.rowCount());
    for (const RowStore &part : parts)
        rows += size_t(part.rowCount());
    store.reserveRows(rows);
    for (RowStore &part : parts)
        store.appendRows(std::move(part));
}
