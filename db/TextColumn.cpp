#include "TextColumn.h"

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
}

char *TextColumn::room(size_t size)
{
    if (size_t(limit_ - at_) >= size)
        return at_;
    // The chunk so far moves to a new block, so its bytes stay in one piece.
    char *chunkStart = const_cast<char *>(starts_.back());
    const size_t kept = size_t(at_ - chunkStart);
    const size_t bytes = std::max(BlockBytes, 2 * (kept + size));
    auto *block = static_cast<char *>(std::malloc(bytes));
    if (!block)
        throw std::bad_alloc();
    blocks_.push_back(block);
    if (kept)
        std::memcpy(block, chunkStart, kept);
    starts_.back() = block;
    at_ = block + kept;
    limit_ = block + bytes;
    return at_;
}

void TextColumn::startRow()
{
    if (rows_ % ChunkRows == 0) {
        if (!starts_.empty())
            ends_.push_back(at_);
        starts_.push_back(at_);
        nulls_.push_back(0);
        marked_.push_back(0);
    }
    ++rows_;
    room(1);
    offsets_.push_back(quint32(at_ - starts_.back()));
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
    marked_.back() |= quint64(1) << ((rows_ - 1) % ChunkRows);
    *room(1) = 0;
    ++at_;
}

bool TextColumn::appendText(const char *bytes, size_t size, bool ascii)
{
    // A zero byte inside would end the cell early; a chunk's offsets must
    // stay within 32 bits.
    if (!ascii || size > LongestCell || (size && std::memchr(bytes, 0, size))) {
        appendMarked();
        return false;
    }
    startRow();
    char *to = room(size + 1);
    if (size)
        std::memcpy(to, bytes, size);
    to[size] = 0;
    at_ = to + size + 1;
    return true;
}

void TextColumn::appendRows(const TextColumn &other, int first, int end)
{
    for (int row = first; row < end; ++row) {
        if (other.isNull(row)) {
            appendNull();
        } else if (other.isMarked(row)) {
            appendMarked();
        } else {
            size_t size = 0;
            const char *text = other.text(row, &size);
            appendText(text, size, true);
        }
    }
}

TextColumn::Chunk TextColumn::chunk(int index) const
{
    Chunk c;
    c.begin = starts_[size_t(index)];
    c.end = size_t(index) < ends_.size() ? ends_[size_t(index)] : at_;
    c.rows = std::min(ChunkRows, rows_ - index * ChunkRows);
    c.nulls = nulls_[size_t(index)];
    c.marked = marked_[size_t(index)];
    return c;
}
