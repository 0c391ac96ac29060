#pragma once

#include "HugePages.h"

#include <QtGlobal>

#include <cstddef>
#include <vector>

// One text column of the rows, kept contiguous for the searches that read a
// column whole: each cell's bytes followed by a zero byte, so a search runs
// through the column at memory speed instead of visiting every row's
// record. Rows are grouped 64 to a chunk, whose bytes are contiguous and
// whose rows have one bit each in a 64-bit word.
//
// Only ASCII text without zero bytes, up to LongestCell bytes, is kept here.
// Every other cell (Null aside), and a cell written again later, is marked
// instead: its row's own record holds it (see RowStore).
class TextColumn
{
public:
    static constexpr int ChunkRows = 64;
    static constexpr size_t LongestCell = size_t(1) << 20;

    TextColumn() = default;
    ~TextColumn();
    TextColumn(TextColumn &&other) noexcept;
    TextColumn &operator=(TextColumn &&other) noexcept;
    TextColumn(const TextColumn &) = delete;
    TextColumn &operator=(const TextColumn &) = delete;

    void clear();
    int rowCount() const { return rows_; }
    // Makes room for this many rows in all, so appending moves no row index.
    void reserveRows(size_t rows);

    // The next row's cell.
    void appendNull();
    // Returns false (the cell is marked) for text the copy does not keep.
    bool appendText(const char *bytes, size_t size);
    void appendMarked();
    // Consecutive rows of another copy.
    struct Run {
        int first = 0;
        int end = 0;
    };
    // Appends the rows of `other` in the order of `runs` and takes over its
    // blocks: its whole chunks of 64 rows lying in one piece are shared, not
    // copied, so the text is never held twice. `other` is left empty.
    void appendRuns(TextColumn &other, const std::vector<Run> &runs);
    // The row's cell no longer matches its copy.
    void mark(int row) { marked_[size_t(row / ChunkRows)] |= quint64(1) << (row % ChunkRows); }
    bool isMarked(int row) const { return (marked_[size_t(row / ChunkRows)] >> (row % ChunkRows)) & 1; }
    bool isNull(int row) const { return (nulls_[size_t(row / ChunkRows)] >> (row % ChunkRows)) & 1; }
    // An unmarked row's text: its bytes, followed by a zero byte.
    const char *text(int row, size_t *size) const
    {
        const char *at = cellStart(row);
        *size = size_t(cellEnd(row) - at) - 1;
        return at;
    }

    struct Chunk {
        const char *begin = nullptr; // the cells of its rows, each ended by a zero byte
        const char *end = nullptr;
        int rows = 0;                // up to ChunkRows
        quint64 nulls = 0;           // bit per row: Null
        quint64 marked = 0;          // bit per row: not copied, read the record
    };
    int chunkCount() const { return int(starts_.size()); }
    Chunk chunk(int index) const;

private:
    // A column's first block is small, for the many small recordsets.
    static constexpr size_t FirstBlockBytes = size_t(64) << 10;

    const char *chunkEnd(size_t chunk) const { return chunk < ends_.size() ? ends_[chunk] : at_; }
    const char *cellStart(int row) const { return starts_[size_t(row / ChunkRows)] + offsets_[size_t(row)]; }
    // Past the zero byte that ends the row's cell.
    const char *cellEnd(int row) const
    {
        return (row + 1) % ChunkRows && row + 1 < rows_ ? cellStart(row + 1) : chunkEnd(size_t(row / ChunkRows));
    }
    // Room for `size` more bytes of the current chunk, which stays contiguous.
    char *room(size_t size);
    void startRow();
    void markLastRow();
    // Appends row `row` of `other` by copying its cell.
    void copyRow(const TextColumn &other, int row);
    // Appends rows [row, row + 64) of `other` as one chunk pointing into its
    // bytes, if they lie in one piece there; returns false otherwise.
    bool shareChunk(const TextColumn &other, int row);
    void freeBlocks();

    int rows_ = 0;
    std::vector<const char *> starts_; // first byte of each chunk
    std::vector<const char *> ends_;   // past the last byte of each chunk but one still being written
    std::vector<quint32, HugePages::Allocator<quint32>> offsets_; // each row's cell, from its chunk's first byte
    std::vector<quint64> nulls_;
    std::vector<quint64> marked_;
    std::vector<char *> blocks_;
    char *at_ = nullptr;    // next free byte of the last block
    char *limit_ = nullptr; // end of the last block
    size_t blockBytes_ = 0; // of the last block
};
