#pragma once

// Private state of a Recordset, shared by its two source files.

#include "BlobIo.h"
#include "Criterion.h"
#include "QueryShape.h"
#include "Recordset.h"
#include "RowOrder.h"
#include "RowStore.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

struct Recordset::Impl {
    Cursor cursor = Cursor::Server;
    Connection *connection = nullptr;
    bool open = false;
    QString sql;
    QueryShape shape;
    RowStore store;
    std::vector<bool> deleted; // by store row

    std::vector<int> order;   // live store rows in sort order
    std::vector<int> visible; // `order` under the filter: what the caller sees
    int pos = -1;             // index into visible; -1 before the first row
    bool onDeleted = false;   // the current row was deleted: a gap before visible[pos]

    int newRow = -1;          // store row of an added row not yet committed
    int posBeforeAdd = -1;
    std::map<int, QVariant> pending; // column -> value set since the last update
    std::map<int, std::unique_ptr<BlobIo::Stage>> staged;
    std::map<int, qint64> chunkOffset; // getChunk progress on the current row

    QString filterText;
    std::optional<Criterion> filter;
    QString sortText;
    std::vector<RowOrder::Key> sortKeys;
    bool orderStale = false; // rows added or changed since the last sort

    // Changes whenever the rows or what is visible of them change.
    quint64 generation = 0;
    // The last Find of a contained text: no visible row from `start` up to
    // `found` holds `text` in `column`. A search for a longer text that
    // contains it, from within that stretch, can begin at `found`.
    struct FindMemo {
        quint64 generation = 0;
        int column = -1;
        QString text;
        int start = 0;
        int found = 0;
    };
    std::optional<FindMemo> lastFind;

    int size() const { return int(visible.size()); }
    bool hasRow() const { return open && !onDeleted && pos >= 0 && pos < size(); }
    int row() const { return visible[size_t(pos)]; }

    Criterion::Columns criterionColumns() const;
    // Re-sorts the live rows when `resort`, then applies the filter.
    void rebuildVisible(bool resort);
};
