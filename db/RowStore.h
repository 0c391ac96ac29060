#pragma once

#include "Criterion.h"

#include <QString>
#include <QVariant>

#include <vector>

struct sqlite3_stmt;

// The rows of an open recordset, held compactly: one 16-byte cell per value
// and the text bytes packed into large blocks, so 100,000 records cost
// little more than their text. Long binary columns keep only their size.
class RowStore
{
public:
    struct Cell {
        enum Type : quint8 { Null, Integer, Real, Text, Bytes, BlobSize };
        Type type = Null;
        quint32 size = 0; // Text/Bytes: byte length
        union {
            qint64 integer = 0; // Integer; BlobSize: stored length
            double real;
            quint64 offset; // Text/Bytes: text block (high half) and offset in it
        };
    };

    RowStore() = default;
    ~RowStore();
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    void reset(int columnCount);
    int columnCount() const { return columns_; }
    int rowCount() const { return int(rowids_.size()); }

    // Appends a row read from a statement positioned on it: column 0 is the
    // row id when `hasRowid`, the rest are the recordset's columns; columns
    // flagged in `blobSizes` hold a byte length instead of the value.
    void appendFrom(sqlite3_stmt *stmt, bool hasRowid, const std::vector<bool> &blobSizes);
    // Appends an all-Null row (an added row not yet committed).
    int appendEmpty();
    // Overwrites one row from a statement, as appendFrom reads it.
    void replaceFrom(int row, sqlite3_stmt *stmt, bool hasRowid, const std::vector<bool> &blobSizes);

    qint64 rowid(int row) const { return rowids_[size_t(row)]; }
    void setRowid(int row, qint64 id) { rowids_[size_t(row)] = id; }

    const Cell &cell(int row, int column) const { return cellAt(size_t(row) * size_t(columns_) + size_t(column)); }
    void set(int row, int column, const QVariant &value);
    void setBlobSize(int row, int column, qint64 size);

    QVariant value(int row, int column) const;
    // Bytes a value takes when stored: UTF-8 length of text, blob length.
    qint64 actualSize(int row, int column) const;
    // The evaluator's view of a cell: no copy of the text.
    Criterion::Cell criterionCell(int row, int column) const;

    const char *bytes(const Cell &c) const { return textBlocks_[size_t(c.offset >> 32)] + (c.offset & 0xffffffffu); }
    qint64 textBytes() const { return textBytes_; }

private:
    // Cells and text live in fixed blocks that never move: growing the store
    // copies nothing, and the blocks are backed by huge pages where the
    // system offers them, which keeps opening 100,000 rows fast.
    static constexpr size_t BlockBytes = size_t(4) << 20;
    static constexpr size_t CellsPerBlock = BlockBytes / sizeof(Cell);

    Cell &cellAt(size_t index) { return cellBlocks_[index / CellsPerBlock][index % CellsPerBlock]; }
    const Cell &cellAt(size_t index) const { return cellBlocks_[index / CellsPerBlock][index % CellsPerBlock]; }
    Cell &newCell();
    Cell readCell(sqlite3_stmt *stmt, int index, bool blobSize);
    quint64 store(const char *data, size_t size);
    void freeBlocks();

    int columns_ = 0;
    size_t cellCount_ = 0;
    std::vector<Cell *> cellBlocks_;
    std::vector<qint64> rowids_;
    std::vector<char *> textBlocks_;
    size_t textUsed_ = BlockBytes; // in the current (last) standard block
    int currentTextBlock_ = -1;
    qint64 textBytes_ = 0;
};
