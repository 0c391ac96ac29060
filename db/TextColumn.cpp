/*
 * Keeps a text column's cells as zero-terminated bytes in growing malloc or huge-page blocks, 64
 * rows to a chunk that always lies in one piece. Every append goes through startRow, which opens a
 * chunk each 64 rows and stores the row's offset from its chunk's start, and room, which moves the
 * chunk being written to a bigger block when the current one is full. Null and marked cells still
 * take one zero byte, so each cell ends where the next begins. appendRuns rebuilds a column from
 * another, pointing whole chunks into the other's blocks and taking those blocks over.
 */
#include "TextColumn.h"

#include "AsciiText.h"
#include "HugePages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

TextColumn::~TextColumn()
{
    freeBlocks();
}

TextColumn::TextColumn(TextColumn &&other) noexcept
{
    *this = std::move(other);
}

TextColumn &TextColumn::operator=(TextColumn &&other) noexcept
{
    if (this != &other) {
        // This object's own blocks go first; the members taken below replace the only pointers to
        // them.
        freeBlocks();
        rows_ = std::exchange(other.rows_, 0);
        starts_ = std::move(other.starts_);
        nulls_ = std::move(other.nulls_);
        marked_ = std::move(other.marked_);
        ends_ = std::move(other.ends_);
        offsets_ = std::move(other.offsets_);
        blocks_ = std::move(other.blocks_);
        at_ = std::exchange(other.at_, nullptr);
        limit_ = std::exchange(other.limit_, nullptr);
        blockBytes_ = std::exchange(other.blockBytes_, 0);
        other.clear();
    }
    return *this;
}

void TextColumn::freeBlocks()
{
    for (char *block : blocks_)
        std::free(block);
    blocks_.clear();
}

void TextColumn::clear()
{
    freeBlocks();
    rows_ = 0;
    starts_.clear();
    // shrink_to_fit hands the vectors' memory back as well, not just their rows.
    starts_.shrink_to_fit();
    nulls_.clear();
    nulls_.shrink_to_fit();
    marked_.clear();
    marked_.shrink_to_fit();
    ends_.clear();
    ends_.shrink_to_fit();
    offsets_.clear();
    offsets_.shrink_to_fit();
    at_ = limit_ = nullptr;
    blockBytes_ = 0;
}

void TextColumn::reserveRows(size_t rows)
{
    offsets_.reserve(rows);
    // Chunks round up: 130 rows need 3.
    const size_t chunks = (rows + ChunkRows - 1) / ChunkRows;
    starts_.reserve(chunks);
    ends_.reserve(chunks);
    nulls_.reserve(chunks);
    marked_.reserve(chunks);
}

char *TextColumn::room(size_t size)
{
    if (size_t(limit_ - at_) >= size)
        return at_;
    // The chunk so far moves to a new block, so its bytes stay in one piece.
    char *chunkStart = const_cast<char *>(starts_.back());
    const size_t kept = size_t(at_ - chunkStart);
    // Blocks grow eightfold up to a huge page: a small column wastes little,
    // a large one takes few pages of the small kind.
    size_t bytes = std::max(blockBytes_ ? std::min(8 * blockBytes_, HugePages::HugePage) : FirstBlockBytes,
                            kept + size);
    char *block = nullptr;
    if (bytes < HugePages::HugePage) {
        block = static_cast<char *>(std::malloc(bytes));
        if (!block)
            throw std::bad_alloc();
    } else {
        bytes = HugePages::roundUp(bytes);
        block = HugePages::allocate(bytes);
    }
    blockBytes_ = bytes;
    blocks_.push_back(block);
    if (kept)
        std::memcpy(block, chunkStart, kept);
    // Offsets are relative to the chunk's start, so they stay valid after the move; the old block
    // stays in blocks_ for the earlier chunks that point into it.
    starts_.back() = block;
    at_ = block + kept;
    limit_ = block + bytes;
    return at_;
}

void TextColumn::startRow()
{
    if (rows_ % ChunkRows == 0) {
        // The previous chunk's end is fixed now, before at_ moves on; the chunk being written has
        // no entry in ends_ and ends at at_.
        if (ends_.size() < starts_.size())
            ends_.push_back(at_);
        starts_.push_back(at_);
        nulls_.push_back(0);
        marked_.push_back(0);
    }
    ++rows_;
    // The first row has no block yet; room(1) gives the chunk a real start before the offset is
    // taken.
    room(1);
    offsets_.push_back(quint32(at_ - starts_.back()));
}

void TextColumn::markLastRow()
{
    // The bit of the row just started: row 70 is bit 6 of chunk 1.
    marked_.back() |= quint64(1) << ((rows_ - 1) % ChunkRows);
    *room(1) = 0;
    ++at_;
}

void TextColumn::appendNull()
{
    startRow();
    nulls_.back() |= quint64(1) << ((rows_ - 1) % ChunkRows);
    *room(1) = 0;
    ++at_;
}

void TextColumn::appendMarked()
{
    startRow();
    markLastRow();
}

bool TextColumn::appendText(const char *bytes, size_t size)
{
    startRow();
    // Copied and checked in one pass; text that fails is left behind unused.
    // A zero byte inside would end the cell early; a chunk's offsets must
    // stay within 32 bits.
    if (size <= LongestCell) {
        char *to = room(size + 1);
        // On failure at_ is not advanced, so the bytes copied here are overwritten by the next
        // cell.
        if (AsciiText::copyNotingPlainAscii(to, bytes, size)) {
            to[size] = 0;
            at_ = to + size + 1;
            return true;
        }
    }
    markLastRow();
    return false;
}

void TextColumn::copyRow(const TextColumn &other, int row)
{
    if (other.isNull(row)) {
        appendNull();
    } else if (other.isMarked(row)) {
        appendMarked();
    } else {
        size_t size = 0;
        const char *text = other.text(row, &size);
        startRow();
        char *to = room(size + 1);
        // The copy includes the ending zero byte.
        std::memcpy(to, text, size + 1);
        at_ = to + size + 1;
    }
}

bool TextColumn::shareChunk(const TextColumn &other, int row)
{
    // Row 100 gives first 1, last 2, shift 36: rows 36–63 of chunk 1 and 0–35 of chunk 2. Row 128
    // gives one chunk, shift 0.
    const size_t first = size_t(row / ChunkRows);
    const size_t last = size_t((row + ChunkRows - 1) / ChunkRows);
    const int shift = row % ChunkRows;
    // Two chunks of `other` are one piece unless a new block began between them.
    if (last != first && other.chunkEnd(first) != other.starts_[last])
        return false;
    const char *begin = other.cellStart(row);
    if (ends_.size() < starts_.size())
        ends_.push_back(at_);
    starts_.push_back(begin);
    ends_.push_back(other.cellEnd(row + ChunkRows - 1));
    const auto joined = [&](const std::vector<quint64> &bits) {
        // Shifts the row's bit to bit 0 and fills the top bits from the next chunk.
        return shift ? (bits[first] >> shift) | (bits[last] << (ChunkRows - shift)) : bits[first];
    };
    nulls_.push_back(joined(other.nulls_));
    marked_.push_back(joined(other.marked_));
    for (int r = row; r < row + ChunkRows; ++r)
        offsets_.push_back(quint32(other.cellStart(r) - begin));
    rows_ += ChunkRows;
    return true;
}

void TextColumn::appendRuns(TextColumn &other, const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        int row = run.first;
        // Whole chunks of this copy start every 64 rows.
        for (; row < run.end && rows_ % ChunkRows; ++row)
            copyRow(other, row);
        for (; run.end - row >= ChunkRows; row += ChunkRows)
            if (!shareChunk(other, row))
                for (int r = row; r < row + ChunkRows; ++r)
                    copyRow(other, r);
        for (; row < run.end; ++row)
            copyRow(other, row);
    }
    // Shared chunks point into these blocks, so this column frees them from now on.
    blocks_.insert(blocks_.end(), other.blocks_.begin(), other.blocks_.end());
    other.blocks_.clear();
    other.clear();
}

TextColumn::Chunk TextColumn::chunk(int index) const
{
    Chunk c;
    c.begin = starts_[size_t(index)];
    c.end = chunkEnd(size_t(index));
    // The last chunk may be partial: 130 rows leave chunk 2 with 2 rows.
    c.rows = std::min(ChunkRows, rows_ - index * ChunkRows);
    c.nulls = nulls_[size_t(index)];
    c.marked = marked_[size_t(index)];
    return c;
}
