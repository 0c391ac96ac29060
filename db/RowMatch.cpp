/*
 * Works out, for a criterion tree over a RowStore, which rows match, as one 64-bit word per chunk
 * of 64 rows. evaluate walks And, Or and Not and combines the words of its children. Each Compare
 * leaf goes to compare. compare reads the column's TextColumn copy where it covers the chunk, and
 * leaves the rows that copy lacks or has marked to fromRecords. A contains-search on a copy scans
 * the chunk's bytes at once through containing.
 */
#include "RowMatch.h"

#include "CriterionNode.h"
#include "FoldedFind.h"
#include "RowStore.h"
#include "TextColumn.h"

#include <cstring>

namespace {

constexpr int ChunkRows = TextColumn::ChunkRows;
static_assert(ChunkRows == 64, "a chunk's rows are the bits of one word");

// The bits of the rows a chunk has: fewer than 64 in the last one.
quint64 rowsOf(int rows)
{
    // The branch is needed because shifting a 64-bit value by 64 is undefined: 5 rows give (1 <<
    // 5) - 1 = 0x1F, and 64 or more rows give all ones.
    return rows >= ChunkRows ? ~quint64(0) : (quint64(1) << rows) - 1;
}

} // namespace

RowMatch::RowMatch(const Criterion &criterion, const RowStore &store)
    : root_(criterion.root())
    , store_(store)
    , words_((size_t(store.rowCount()) + ChunkRows - 1) / ChunkRows)
    , known_((words_.size() + 63) / 64)
{
}

quint64 RowMatch::evaluate(const Criterion::Node &node, int chunk) const
{
    switch (node.type) {
    case Criterion::Node::And: {
        const quint64 left = evaluate(*node.left, chunk);
        // When no row of the chunk passes the left side, the right side is never evaluated.
        return left ? left & evaluate(*node.right, chunk) : 0;
    }
    case Criterion::Node::Or:
        return evaluate(*node.left, chunk) | evaluate(*node.right, chunk);
    case Criterion::Node::Not:
        return ~evaluate(*node.left, chunk);
    case Criterion::Node::Compare:
        break;
    }
    return compare(node, chunk);
}

quint64 RowMatch::compare(const Criterion::Node &node, int chunk) const
{
    const int first = chunk * ChunkRows;
    const quint64 all = rowsOf(store_.rowCount() - first);
    const TextColumn *column = store_.textColumn(node.column);
    // Without a copy, or when the copy ends before this chunk, every row of the chunk is read from
    // its record.
    if (!column || chunk >= column->chunkCount())
        return fromRecords(node, chunk, all);
    const TextColumn::Chunk c = column->chunk(chunk);
    // Rows added after the copy was made, and marked ones, go by their records.
    const quint64 copied = rowsOf(c.rows) & ~c.marked;
    quint64 result = 0;
    const QByteArray *lower = (node.op == Criterion::Node::Op::Like || node.op == Criterion::Node::Op::NotLike)
                                  ? node.pattern->asciiContained() : nullptr;
    // The text must hold no zero byte, because containing relies on each cell's terminating zero.
    // An empty text is in every row. Null rows are cleared for both Like and NotLike.
    if (lower && !lower->contains('\0')) {
        const quint64 holding = lower->isEmpty() ? ~quint64(0) : containing(*column, chunk, *lower);
        result = (node.op == Criterion::Node::Op::Like ? holding : ~holding) & ~c.nulls;
    } else {
        Criterion::Cell cell;
        const char *p = c.begin;
        // Cells lie one after another, each ended by a zero, so every row is stepped over, tested
        // or not, to reach the next one.
        for (int r = 0; r < c.rows; ++r) {
            const size_t size = std::strlen(p);
            const quint64 bit = quint64(1) << r;
            if (copied & bit) {
                cell.type = (c.nulls & bit) ? Criterion::Cell::Null : Criterion::Cell::Text;
                cell.utf8 = p;
                cell.size = qsizetype(size);
                cell.ascii = Criterion::Cell::Ascii;
                if (node.holds(cell))
                    result |= bit;
            }
            p += size + 1;
        }
    }
    return (result & copied) | fromRecords(node, chunk, all & ~copied);
}

quint64 RowMatch::containing(const TextColumn &column, int chunk, const QByteArray &lower)
{
    const TextColumn::Chunk c = column.chunk(chunk);
    const char *text = lower.constData();
    const size_t size = size_t(lower.size());
    quint64 found = 0;
    int row = 0;
    const char *rowStart = c.begin;
    // For example, with cells ab and cd and the text c, the match is at byte 3: the zero at byte 2
    // lies before it, so row becomes 1 and bit 1 is set.
    for (const char *p = c.begin; (p = FoldedFind::find(p, c.end, text, size)) != c.end;) {
        // The row holding the match: count the cells ended before it. The
        // text holds no zero byte, so a match never runs across two cells.
        while (const void *zero = std::memchr(rowStart, 0, size_t(p - rowStart))) {
            rowStart = static_cast<const char *>(zero) + 1;
            ++row;
        }
        found |= quint64(1) << row;
        // On from the next row.
        rowStart = static_cast<const char *>(std::memchr(p, 0, size_t(c.end - p))) + 1;
        ++row;
        p = rowStart;
    }
    return found;
}

quint64 RowMatch::fromRecords(const Criterion::Node &node, int chunk, quint64 rows) const
{
    quint64 result = 0;
    // rows &= rows - 1 clears the lowest set bit, which __builtin_ctzll locates: 0b1010 visits row
    // 1, then row 3.
    for (; rows; rows &= rows - 1) {
        const int r = __builtin_ctzll(rows);
        if (node.holds(store_.criterionCell(chunk * ChunkRows + r, node.column)))
            result |= quint64(1) << r;
    }
    return result;
}
