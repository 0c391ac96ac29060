#pragma once

#include "Criterion.h"

#include <QString>

#include <vector>

struct sqlite3;

// What a recordset's SELECT looks like to the engine: its columns, the one
// table its plain columns come from (the table written to), that table's
// key, and which columns hold long binary data. From that it builds the SQL
// that loads the rows: the row id first, and long binary columns replaced by
// their byte length so that opening never reads picture or document bytes
// (see LongValues for where those bytes live).
struct QueryShape {
    struct Column {
        QString name;   // as the SELECT names it
        QString origin; // column of the base table; empty when computed
        bool longBinary = false;
        bool writable = false;
        bool key = false;
        bool declared = false; // kind comes from the declared type
        Criterion::Kind kind = Criterion::Kind::Text;
    };

    std::vector<Column> columns;
    QString table;     // empty: the recordset is read-only
    QString loadSql;   // the rows, row id first when hasRowid
    bool hasRowid = false;
    QString rowidRef;  // outer column of loadSql that holds the row id
    // The SELECT names only columns of one table and nothing after it (no
    // WHERE, ORDER BY, grouping or limit): it returns every row in row-id
    // order, so it can also be read as row-id ranges one after another.
    bool wholeTable = false;

    // Throws DbError for SQL the engine rejects or that returns no columns.
    static QueryShape analyse(sqlite3 *db, const QString &sql);

    // loadSql restricted to one row id (bound as parameter 1).
    QString oneRowSql() const;
    // loadSql restricted to the row ids from parameter 1 to parameter 2.
    QString rangeSql() const;
    std::vector<bool> blobSizes() const;
    // The columns the commonest searches read whole: Description (the quick
    // search's own field) and Category (the category filter's), kept
    // contiguous as well while open. Every column would double the memory
    // an open takes; these two add a few per cent.
    std::vector<bool> searchedWhole() const;
};
