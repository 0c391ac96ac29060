#pragma once

#include "Criterion.h"

#include <QtGlobal>

#include <vector>

class RowStore;
class TextColumn;

// Which rows of a store a criterion matches, worked out 64 rows at a time
// when a row of them is first asked about: a comparison on a column kept
// contiguous (see TextColumn) runs through that column's bytes, any other
// reads the rows' cells; And, Or and Not then combine 64 rows' answers in one
// step. Find, Filter and the category filter all go through here.
class RowMatch
{
public:
    RowMatch(const Criterion &criterion, const RowStore &store);

    bool matches(int row)
    {
        const size_t chunk = size_t(row) / 64;
        if (!((known_[chunk / 64] >> (chunk % 64)) & 1)) {
            words_[chunk] = evaluate(root_, int(chunk));
            known_[chunk / 64] |= quint64(1) << (chunk % 64);
        }
        return (words_[chunk] >> (row % 64)) & 1;
    }

private:
    quint64 evaluate(const Criterion::Node &node, int chunk) const;
    quint64 compare(const Criterion::Node &node, int chunk) const;
    // A contains-search through a chunk of a column's copy.
    static quint64 containing(const TextColumn &column, int chunk, const QByteArray &lower);
    // Rows of the chunk in `rows` whose own record's cell fits the node.
    quint64 fromRecords(const Criterion::Node &node, int chunk, quint64 rows) const;

    const Criterion::Node &root_;
    const RowStore &store_;
    std::vector<quint64> words_; // per chunk, a bit per row that matches
    std::vector<quint64> known_; // per chunk, a bit when its word is worked out
};
