#pragma once

#include "Criterion.h"
#include "HugePages.h"
#include "TextColumn.h"

#include <QString>
#include <QVariant>

#include <vector>

struct sqlite3_stmt;

// The rows of an open recordset, held compactly: each row is one packed
// record (a bit per column that holds something, then only those cells) in
// large blocks, so a million records with most of their columns empty cost
// little more than their text. Long binary columns keep only their size.
// Columns that searches read whole are kept contiguous instead, each in a
// TextColumn beside the records; their cells that it cannot keep stay in
// the records.
class RowStore
{
public:
    // A decoded cell; Text and Bytes point into the store.
    struct Cell {
        enum Type : quint8 { Null, Integer, Real, Text, Bytes, BlobSize };
        Type type = Null;
        bool ascii = false; // Text/Bytes as stored: no byte above 127
        quint32 size = 0;   // Text/Bytes: byte length
        union {
            qint64 integer = 0; // Integer; BlobSize: stored length
            double real;
            const char *bytes; // Text/Bytes
        };
    };

    RowStore() = default;
    ~RowStore();
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    // `copied`: the columns also kept contiguous (none when empty).
    void reset(int columnCount, const std::vector<bool> &copied = {});
    int columnCount() const { return columns_; }
    const std::vector<bool> &copiedColumns() const { return copied_; }
    // The contiguous copy of a column, or nullptr.
    const TextColumn *textColumn(int column) const
    {
        const int k = copyOf_[size_t(column)];
        return k < 0 ? nullptr : &copies_[size_t(k)];
    }
    int rowCount() const { return int(rowids_.size()); }

    // Appends a row read from a statement positioned on it: column 0 is the
    // row id when `hasRowid`, the rest are the recordset's columns; columns
    // flagged in `blobSizes` hold a byte length instead of the value.
    void appendFrom(sqlite3_stmt *stmt, bool hasRowid, const std::vector<bool> &blobSizes);
    // Makes room for this many rows in all, so appending moves nothing.
    void reserveRows(size_t rows);
    // Consecutive rows of another store.
    using Run = TextColumn::Run;
    // Takes over the blocks of `other` (same columns) and appends its rows in
    // the order of `runs`; rows no run names are left out.
    void appendRuns(RowStore &other, const std::vector<Run> &runs);
    // Appends an all-Null row (an added row not yet committed).
    int appendEmpty();
    // Overwrites one row from a statement, as appendFrom reads it.
    void replaceFrom(int row, sqlite3_stmt *stmt, bool hasRowid, const std::vector<bool> &blobSizes);

    qint64 rowid(int row) const { return rowids_[size_t(row)]; }
    void setRowid(int row, qint64 id) { rowids_[size_t(row)] = id; }

    Cell cell(int row, int column) const;
    void set(int row, int column, const QVariant &value);
    void setBlobSize(int row, int column, qint64 size);

    QVariant value(int row, int column) const;
    // Bytes a value takes when stored: UTF-8 length of text, blob length.
    qint64 actualSize(int row, int column) const;
    // The evaluator's view of a cell: no copy of the text.
    Criterion::Cell criterionCell(int row, int column) const;

private:
    // Blocks never move: growing the store copies nothing, and they are
    // backed by huge pages where the system offers them.
    static constexpr size_t BlockBytes = size_t(4) << 20;

    void writeRow(int row, const std::vector<Cell> &cells);
    std::vector<Cell> readRow(int row) const;
    // The row's cells, pointing into the statement's current row.
    const std::vector<Cell> &cellsFrom(sqlite3_stmt *stmt, bool hasRowid, const std::vector<bool> &blobSizes);
    char *reserve(size_t size, quint64 *where);
    const char *record(int row) const
    {
        const quint64 at = records_[size_t(row)];
        return blocks_[size_t(at >> 32)] + (at & 0xffffffffu);
    }
    void freeBlocks();

    int columns_ = 0;
    std::vector<bool> copied_;
    std::vector<int> copyOf_; // column -> index in copies_
    std::vector<int> columnOfCopy_; // index in copies_ -> column
    std::vector<TextColumn> copies_;
    std::vector<qint64, HugePages::Allocator<qint64>> rowids_;
    std::vector<quint64, HugePages::Allocator<quint64>> records_; // block (high half) and offset of each row's record
    std::vector<char *> blocks_;
    size_t used_ = BlockBytes; // in the current (last standard) block
    int currentBlock_ = -1;
    std::vector<Cell> scratch_;
    std::vector<int> keptByCopy_; // writeRow's: columns its copies took, in order
};
