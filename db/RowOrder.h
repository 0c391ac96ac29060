#pragma once

#include "QueryShape.h"

#include <QString>

#include <vector>

class RowStore;

// The order of a recordset's rows under its Sort text: comma-separated
// column names, each optionally followed by ASC or DESC. Text compares
// without regard to case, numbers as numbers, Date columns as dates; Null
// comes first. Equal keys keep the order in which the rows were read.
class RowOrder
{
public:
    struct Key {
        int column;
        bool descending;
    };

    // Resolves the names; throws DbError for an unknown or long binary column.
    static std::vector<Key> parse(const QString &sort, const std::vector<QueryShape::Column> &columns);

    // Sorts `rows` (store row numbers, ascending on entry) in place.
    static void sort(std::vector<int> &rows, const RowStore &store, const std::vector<Key> &keys,
                     const std::vector<QueryShape::Column> &columns);
};
