#pragma once

#include "Criterion.h"

#include <QString>
#include <QVariant>

#include <cstdlib>
#include <vector>

struct sqlite3_stmt;

// The rows of an open recordset, held compactly: one 16-byte cell per value
// and all text in one growing byte arena, so 100,000 records cost little
// more than their text. Long binary columns keep only their size.
class RowStore
{
public:
    struct Cell {
        enum Type : quint8 { Null, Integer, Real, Text, Bytes, BlobSize };
        Type type = Null;
        quint32 size = 0; // Text/Bytes: byte length in the arena
        union {
            qint64 integer = 0; // Integer; BlobSize: stored length
            double real;
            quint64 offset; // Text/Bytes: where in the arena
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

    const Cell &cell(int row, int column) const { return cells_[size_t(row) * size_t(columns_) + size_t(column)]; }
    void set(int row, int column, const QVariant &value);
    void setBlobSize(int row, int column, qint64 size);

    QVariant value(int row, int column) const;
    // Bytes a value takes when stored: UTF-8 length of text, blob length.
    qint64 actualSize(int row, int column) const;
    // The evaluator's view of a cell: no copy of the text.
    Criterion::Cell criterionCell(int row, int column) const;

    const char *bytes(const Cell &c) const { return arena_ + c.offset; }
    qint64 textBytes() const { return qint64(arenaSize_); }

private:
    Cell readCell(sqlite3_stmt *stmt, int index, bool blobSize);
    quint64 store(const char *data, size_t size);

    int columns_ = 0;
    std::vector<Cell> cells_;
    std::vector<qint64> rowids_;
    // realloc()ed rather than a std::vector so that growing a large arena
    // can move pages instead of copying them.
    char *arena_ = nullptr;
    size_t arenaSize_ = 0;
    size_t arenaCapacity_ = 0;
};
