/*
 * Loads every row of a SELECT into memory on open, then navigates, filters, sorts and searches
 * those rows without going back to the database. open analyses the SQL with QueryShape, fills the
 * store through RowLoad and builds order, the undeleted store rows sorted by the keys, and
 * visible, order passed through the filter. pos indexes visible. Edits of the current row wait in
 * pending and staged until moveTo drops them on leaving the row. Long binary bytes stay out of the
 * store and are read from the database only when value asks.
 */
#include "Recordset.h"

#include "Connection.h"
#include "RecordsetImpl.h"
#include "RowLoad.h"
#include "RowMatch.h"
#include "Sqlite.h"

#include <numeric>

namespace {

[[noreturn]] void closedError()
{
    throw DbError(DbError::ObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
}

[[noreturn]] void noCurrentRow()
{
    throw DbError(DbError::NoCurrentRow,
                  QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                 "Requested operation requires a current record."));
}

} // namespace

// Names match case-insensitively, so "price" finds a column named Price; -1 marks an unknown name.
// The lambdas capture this, so the Columns must not outlive the Impl.
Criterion::Columns Recordset::Impl::criterionColumns() const
{
    Criterion::Columns c;
    c.find = [this](const QString &name) {
        for (size_t i = 0; i < shape.columns.size(); ++i)
            if (shape.columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    };
    c.kind = [this](int column) { return shape.columns[size_t(column)].kind; };
    return c;
}

void Recordset::Impl::rebuildVisible(bool resort)
{
    // order is rebuilt when asked for, or when it is marked stale and sort keys exist; stale with
    // no keys keeps the current order.
    if (resort || (orderStale && !sortKeys.empty())) {
        orderStale = false;
        order.clear();
        order.reserve(size_t(store.rowCount()));
        // Deleted rows are left out here, so visible never holds them either.
        for (int r = 0; r < store.rowCount(); ++r)
            if (!deleted[size_t(r)])
                order.push_back(r);
        RowOrder::sort(order, store, sortKeys, shape.columns);
    }
    // Every rebuild bumps generation, which makes find's memo stale.
    ++generation;
    if (!filter) {
        // With no filter, visible is a plain copy of order.
        visible = order;
        return;
    }
    visible.clear();
    RowMatch match(*filter, store);
    for (int r : order)
        if (match.matches(r))
            visible.push_back(r);
}

Recordset::Recordset(QObject *parent) : QObject(parent), d(std::make_unique<Impl>()) {}

Recordset::~Recordset()
{
    // Detaching keeps the connection from holding a pointer to a destroyed recordset.
    if (d->connection)
        d->connection->detach(this);
}

void Recordset::setCursorLocation(Cursor cursor)
{
    d->cursor = cursor;
}

Recordset::Cursor Recordset::cursorLocation() const
{
    return d->cursor;
}

void Recordset::open(const QString &sql, Connection &connection)
{
    if (!connection.isOpen())
        closedError();
    // Reopening closes first, so if analyse then throws the recordset is left closed.
    if (d->open)
        close();
    QueryShape shape = QueryShape::analyse(connection.handle(), sql);

    // The store is sized to the column count, with the flags for columns kept whole for searches.
    d->store.reset(int(shape.columns.size()), shape.searchedWhole());
    RowLoad::load(connection, shape, d->store);
    // Computed columns have no declared type: judge them by their values.
    for (size_t c = 0; c < shape.columns.size(); ++c) {
        QueryShape::Column &col = shape.columns[c];
        if (col.declared || col.kind == Criterion::Kind::Date)
            continue;
        // The first non-null value decides: an integer or real gives Number, anything else keeps
        // the kind, and a column of nulls only stays as it was. For "SELECT count(*) AS n", a
        // first value of 3 gives Number.
        for (int r = 0; r < d->store.rowCount(); ++r) {
            const RowStore::Cell cell = d->store.cell(r, int(c));
            if (cell.type == RowStore::Cell::Null)
                continue;
            if (cell.type == RowStore::Cell::Integer || cell.type == RowStore::Cell::Real)
                col.kind = Criterion::Kind::Number;
            break;
        }
    }

    d->shape = std::move(shape);
    d->sql = sql;
    d->connection = &connection;
    d->open = true;
    // One flag per store row, all clear.
    d->deleted.assign(size_t(d->store.rowCount()), false);
    d->filter.reset();
    d->filterText.clear();
    d->sortKeys.clear();
    d->sortText.clear();
    // resort true builds order from scratch; with no sort keys it stays in store order.
    d->rebuildVisible(true);
    // With no visible rows pos is -1, so BOF and EOF are both true.
    d->pos = d->visible.empty() ? -1 : 0;
    d->onDeleted = false;
    connection.attach(this);
    emit rowsReset();
    emit currentChanged();
}

void Recordset::close()
{
    if (!d->open)
        return;
    if (d->connection)
        d->connection->detach(this);
    d->connection = nullptr;
    d->open = false;
    d->store.reset(0);
    d->deleted.clear();
    d->order.clear();
    d->visible.clear();
    d->pending.clear();
    d->staged.clear();
    d->chunkOffset.clear();
    d->filter.reset();
    d->filterText.clear();
    d->sortKeys.clear();
    d->sortText.clear();
    d->newRow = -1;
    d->pos = -1;
    d->onDeleted = false;
    d->shape = QueryShape();
    emit rowsReset();
    emit currentChanged();
}

void Recordset::detachFromConnection()
{
    // The connection is closing and forgets its recordsets itself.
    d->connection = nullptr;
    close();
}

int Recordset::state() const
{
    return d->open ? 1 : 0;
}

bool Recordset::isOpen() const
{
    return d->open;
}

int Recordset::recordCount() const
{
    // -1 for a closed recordset.
    return d->open ? d->size() : -1;
}

int Recordset::absolutePosition() const
{
    // The engine's own markers: -1 unknown, -2 before the first, -3 after the last.
    if (!d->open || d->visible.empty())
        return -1;
    // With 10 rows, pos 3 reports 4, pos -1 reports -2 and pos 10 reports -3.
    if (d->pos < 0)
        return -2;
    if (d->pos >= d->size())
        return -3;
    return d->pos + 1;
}

void Recordset::setAbsolutePosition(int position)
{
    if (!d->open)
        closedError();
    // Positions are 1-based, so both 0 and size + 1 are rejected.
    if (position < 1 || position > d->size())
        throw DbError(DbError::InvalidArgument,
                      QStringLiteral("Position %1 is outside the %2 rows.").arg(position).arg(d->size()));
    moveTo(position - 1);
}

int Recordset::currentIndex() const
{
    return d->hasRow() ? d->pos : -1;
}

void Recordset::setCurrentIndex(int visibleRow)
{
    setAbsolutePosition(visibleRow + 1);
}

void Recordset::moveTo(int index)
{
    // Leaving a row drops what was not committed; an added row goes away.
    const bool leavingNew = d->newRow >= 0 && index != d->pos;
    if (leavingNew) {
        const int newIndex = d->pos;
        discardNewRow();
        // A target beyond the added row becomes EOF once that row is gone: with the new row at 10,
        // moveNext asks for 11, and 11 is clamped to size.
        if (index > newIndex)
            index = d->size();
    } else if (index != d->pos || d->onDeleted) {
        d->pending.clear();
        d->staged.clear();
    }
    d->pos = index;
    d->onDeleted = false;
    d->chunkOffset.clear();
    emit currentChanged();
}

void Recordset::moveFirst()
{
    if (!d->open)
        closedError();
    moveTo(d->visible.empty() ? -1 : 0);
}

void Recordset::moveLast()
{
    if (!d->open)
        closedError();
    // The added row is discarded before size() is read for the last index.
    if (d->newRow >= 0)
        discardNewRow();
    moveTo(d->size() - 1);
}

void Recordset::moveNext()
{
    if (!d->open)
        closedError();
    if (d->onDeleted) { // the row after the deleted one already sits at pos
        moveTo(d->pos);
        return;
    }
    // Moving on from EOF throws.
    if (eof())
        noCurrentRow();
    moveTo(d->pos + 1);
}

void Recordset::movePrevious()
{
    if (!d->open)
        closedError();
    // Right after a delete, moving back is allowed even from pos 0, which leads to -1 (BOF).
    if (!d->onDeleted && bof())
        noCurrentRow();
    moveTo(d->pos - 1);
}

bool Recordset::eof() const
{
    return !d->open || d->visible.empty() || d->pos >= d->size();
}

bool Recordset::bof() const
{
    return !d->open || d->visible.empty() || d->pos < 0;
}

void Recordset::setFilter(const QString &criterion)
{
    if (!d->open)
        closedError();
    // A blank or whitespace-only criterion clears the filter instead of being parsed.
    if (criterion.trimmed().isEmpty()) {
        clearFilter();
        return;
    }
    Criterion parsed(criterion, d->criterionColumns()); // throws before anything changes
    if (d->newRow >= 0)
        discardNewRow();
    d->filter = std::move(parsed);
    d->filterText = criterion;
    // resort false keeps the current order and only filters it again.
    resetRows(false);
}

void Recordset::clearFilter()
{
    if (!d->open)
        closedError();
    if (d->newRow >= 0)
        discardNewRow();
    d->filter.reset();
    d->filterText.clear();
    resetRows(false);
}

QString Recordset::filter() const
{
    return d->filterText;
}

void Recordset::setSort(const QString &columns)
{
    if (!d->open)
        closedError();
    // parse throws on an unknown column before any state changes.
    std::vector<RowOrder::Key> keys = RowOrder::parse(columns, d->shape.columns);
    if (d->newRow >= 0)
        discardNewRow();
    d->sortKeys = std::move(keys);
    d->sortText = columns;
    resetRows(true);
}

QString Recordset::sort() const
{
    return d->sortText;
}

// Any filter or sort change puts the cursor on the first visible row and drops unsaved edits.
void Recordset::resetRows(bool resort)
{
    d->rebuildVisible(resort);
    d->pending.clear();
    d->staged.clear();
    d->chunkOffset.clear();
    d->pos = d->visible.empty() ? -1 : 0;
    d->onDeleted = false;
    emit rowsReset();
    emit currentChanged();
}

void Recordset::find(const QString &criterion, int skip)
{
    if (!d->open)
        closedError();
    if (skip < 0)
        throw DbError(DbError::InvalidArgument, QStringLiteral("Find cannot skip a negative number of rows."));
    const Criterion parsed(criterion, d->criterionColumns());
    if (d->newRow >= 0)
        discardNewRow();
    // The search includes the current row: BOF starts at 0, EOF at size, and skip is added to
    // that. pos 4 with skip 1 starts at 5.
    int start = d->pos < 0 ? 0 : d->pos;
    if (d->pos >= d->size())
        start = d->size();
    start += skip;
    // Typing on in a search box: the rows the shorter text passed over
    // cannot hold the longer one.
    const std::optional<Criterion::Contains> term = parsed.containsTerm();
    int from = start;
    const std::optional<Impl::FindMemo> &memo = d->lastFind;
    // Reuse needs no rebuild since the memo (same generation), the same column, new text
    // containing the old, and a start between the old start and the old hit. If "ab" from 0 was
    // found at 40, "abc" from 0 begins at 40; if "ab" was not found, found is size and nothing is
    // scanned.
    if (term && memo && memo->generation == d->generation && memo->column == term->column
        && term->text.contains(memo->text) && memo->start <= start && start <= memo->found)
        from = memo->found;
    RowMatch match(parsed, d->store);
    // When nothing matches, found stays at size, so moveTo leaves the cursor at EOF.
    int found = d->size();
    for (int i = from; i < d->size(); ++i) {
        if (match.matches(d->visible[size_t(i)])) {
            found = i;
            break;
        }
    }
    d->lastFind.reset();
    if (term)
        d->lastFind = Impl::FindMemo{d->generation, term->column, term->text, start, std::max(found, start)};
    moveTo(found);
}

int Recordset::fieldCount() const
{
    return d->open ? int(d->shape.columns.size()) : 0;
}

int Recordset::fieldIndex(const QString &name) const
{
    for (size_t i = 0; i < d->shape.columns.size(); ++i)
        if (d->shape.columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int Recordset::checkedColumn(int column) const
{
    if (!d->open)
        closedError();
    // fieldCount is 0 when closed, but closedError has already thrown by then.
    if (column < 0 || column >= fieldCount())
        throw DbError(DbError::UnknownField,
                      QStringLiteral("Item cannot be found in the collection corresponding to the requested "
                                     "name or ordinal (%1).").arg(column));
    return column;
}

int Recordset::checkedColumn(const QString &name) const
{
    if (!d->open)
        closedError();
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(DbError::UnknownField,
                      QStringLiteral("Item cannot be found in the collection corresponding to the requested "
                                     "name or ordinal ('%1').").arg(name));
    return i;
}

Field Recordset::fields(int position)
{
    return Field(this, checkedColumn(position));
}

Field Recordset::fields(const QString &name)
{
    return Field(this, checkedColumn(name));
}

QString Recordset::fieldName(int column) const
{
    return d->shape.columns[size_t(checkedColumn(column))].name;
}

bool Recordset::isLongBinary(int column) const
{
    return d->shape.columns[size_t(checkedColumn(column))].longBinary;
}

QVariant Recordset::value(int column) const
{
    checkedColumn(column);
    if (!d->hasRow())
        noCurrentRow();
    // A pending edit wins over the stored value, for any column.
    const auto p = d->pending.find(column);
    if (p != d->pending.end())
        return p->second;
    if (!d->shape.columns[size_t(column)].longBinary)
        return d->store.value(d->row(), column);
    // For a long binary column a staged value comes next and is read whole.
    const auto s = d->staged.find(column);
    if (s != d->staged.end())
        return s->second->readAll();
    const RowStore::Cell c = d->store.cell(d->row(), column);
    if (c.type == RowStore::Cell::Null)
        return QVariant();
    // A cell holding the value itself, not its size, is returned as loaded.
    if (c.type != RowStore::Cell::BlobSize)
        return d->store.value(d->row(), column);
    // A BlobSize cell holds the byte length; that many bytes are read from offset 0 of the origin
    // column for this row id, again on every call.
    return BlobIo::read(d->connection->handle(), d->shape.table, d->shape.columns[size_t(column)].origin,
                        d->store.rowid(d->row()), 0, c.integer);
}

QVariant Recordset::value(const QString &name) const
{
    return value(checkedColumn(name));
}

QVariant Recordset::valueAt(int visibleRow, int column) const
{
    if (!d->open || visibleRow < 0 || visibleRow >= d->size() || column < 0 || column >= fieldCount())
        return QVariant();
    // Pending edits show on the current row, but a long binary edit still shows as null, like
    // every long binary cell here.
    if (visibleRow == d->pos && !d->onDeleted) {
        const auto p = d->pending.find(column);
        if (p != d->pending.end())
            return d->shape.columns[size_t(column)].longBinary ? QVariant() : p->second;
    }
    // The bytes are never fetched for these reads.
    if (d->shape.columns[size_t(column)].longBinary)
        return QVariant();
    return d->store.value(d->visible[size_t(visibleRow)], column);
}

qint64 Recordset::actualSize(int column) const
{
    checkedColumn(column);
    if (!d->hasRow())
        noCurrentRow();
    const auto s = d->staged.find(column);
    if (s != d->staged.end())
        return s->second->size();
    const auto p = d->pending.find(column);
    if (p != d->pending.end()) {
        const QVariant &v = p->second;
        // Null counts 0, a byte array its length, and anything else its UTF-8 text length: "é"
        // counts 2.
        if (v.isNull())
            return 0;
        if (v.typeId() == QMetaType::QByteArray)
            return v.toByteArray().size();
        return v.toString().toUtf8().size();
    }
    // Unedited cells are measured by the store.
    return d->store.actualSize(d->row(), column);
}
