// Recordset: adding, changing and deleting rows, and long binary values.

#include "Recordset.h"

#include "Connection.h"
#include "LongValues.h"
#include "RecordsetImpl.h"
#include "Sqlite.h"

#include <QIODevice>

#include <algorithm>

namespace {

// Runs a write as one unit: a failure half-way (say while the bytes of a
// document go in) must leave neither a row nor pieces of its value behind.
class WriteUnit
{
public:
    // own_ is true only when the connection has no transaction open (autocommit mode). The named
    // savepoint then starts one. Inside a caller's transaction the unit opens and ends nothing,
    // and undoing a failure is left to that transaction.
    explicit WriteUnit(sqlite3 *db) : db_(db), own_(sqlite3_get_autocommit(db) != 0)
    {
        if (own_)
            Sqlite::exec(db_, QStringLiteral("SAVEPOINT larkspen_write"));
    }
    // Reached without commit() only when the write failed part-way. Rolling back to the savepoint
    // and then releasing it ends the transaction it began with nothing written. Return codes are
    // ignored, because throwing from a destructor during unwinding would terminate the program.
    ~WriteUnit()
    {
        if (own_ && !done_) {
            sqlite3_exec(db_, "ROLLBACK TO larkspen_write", nullptr, nullptr, nullptr);
            sqlite3_exec(db_, "RELEASE larkspen_write", nullptr, nullptr, nullptr);
        }
    }
    // Releasing the outermost savepoint commits its writes. done_ is set even when own_ is false,
    // so the destructor then does nothing.
    void commit()
    {
        if (own_)
            Sqlite::exec(db_, QStringLiteral("RELEASE larkspen_write"));
        done_ = true;
    }

private:
    sqlite3 *db_;
    bool own_;
    bool done_ = false;
};

} // namespace

// The closed check comes first, so a closed recordset reports ObjectClosed rather than
// NoCurrentRow. hasRow() is false before the first row, past the last, and after deleteCurrent()
// until the recordset moves.
void Recordset::requireRow() const
{
    if (!d->open)
        throw DbError(DbError::ObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
    if (!d->hasRow())
        throw DbError(DbError::NoCurrentRow,
                      QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                     "Requested operation requires a current record."));
}

// Checks run in order: the column's range, then the current row, then whether the query shape
// marks the column writable. It returns the column unchanged, so callers can use it as a guard.
int Recordset::writableColumn(int column) const
{
    checkedColumn(column);
    requireRow();
    const QueryShape::Column &c = d->shape.columns[size_t(column)];
    if (!c.writable)
        throw DbError(DbError::NotUpdatable,
                      QStringLiteral("Field '%1' is not updatable.").arg(c.name));
    return column;
}

// At most one added row exists: an earlier uncommitted one is discarded first. Pending and staged
// changes of the previous current row are dropped unwritten. The empty row goes to the end of both
// order and visible, whatever the sort or filter. Example: with 3 visible rows and pos 1, the new
// row is at pos 3 and posBeforeAdd is 1.
void Recordset::addNew()
{
    if (!d->open)
        throw DbError(DbError::ObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
    if (d->shape.table.isEmpty())
        throw DbError(DbError::NotUpdatable, QStringLiteral("The recordset is read-only: rows cannot be added."));
    if (d->newRow >= 0)
        discardNewRow();
    const int before = d->pos;
    d->pending.clear();
    d->staged.clear();
    // The store row is never removed again; the parallel deleted flag alone says whether it is
    // live.
    const int row = d->store.appendEmpty();
    d->deleted.push_back(false);
    d->order.push_back(row);
    d->visible.push_back(row);
    d->newRow = row;
    d->posBeforeAdd = before;
    d->pos = d->size() - 1;
    d->onDeleted = false;
    d->chunkOffset.clear();
    ++d->generation;
    emit rowInserted(d->pos);
    emit currentChanged();
}

// True only while the added row is current. After moving off it, newRow stays set but this returns
// false.
bool Recordset::isNewRow() const
{
    return d->open && d->newRow >= 0 && d->hasRow() && d->row() == d->newRow;
}

// The store row is only marked deleted, so the store indexes held in order and visible stay valid.
// pos is left to the caller.
void Recordset::discardNewRow()
{
    const auto it = std::find(d->visible.begin(), d->visible.end(), d->newRow);
    const int index = int(it - d->visible.begin());
    if (it != d->visible.end())
        d->visible.erase(it);
    d->order.erase(std::remove(d->order.begin(), d->order.end(), d->newRow), d->order.end());
    d->deleted[size_t(d->newRow)] = true;
    d->newRow = -1;
    d->pending.clear();
    d->staged.clear();
    ++d->generation;
    emit rowRemoved(index);
}

// On a closed recordset this does nothing rather than throwing. Any uncommitted added row is
// discarded, even when it is not current.
void Recordset::cancelUpdate()
{
    if (!d->open)
        return;
    if (d->newRow >= 0) {
        discardNewRow();
        // Returns to the row current before addNew(), clamped to the shrunken size. Example:
        // posBeforeAdd -1 with 2 rows left gives pos 0, the first row.
        d->pos = std::clamp(d->posBeforeAdd, -1, d->size());
        if (d->pos < 0 && !d->visible.empty())
            d->pos = 0;
        d->chunkOffset.clear();
        emit currentChanged();
        return;
    }
    d->pending.clear();
    d->staged.clear();
}

void Recordset::update()
{
    if (!d->open)
        throw DbError(DbError::ObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
    // After deleteCurrent() the delete is already written, so update() succeeds silently without
    // needing a current row.
    if (d->onDeleted)
        return; // "delete, then commit": the delete is already in the file
    requireRow();
    const bool adding = d->row() == d->newRow;
    // An unchanged existing row touches nothing in the file. An added row is inserted even with no
    // values set.
    if (!adding && d->pending.empty() && d->staged.empty())
        return;
    d->connection->checkBeforeWrite();

    sqlite3 *db = d->connection->handle();
    const QString table = Sqlite::quoteIdentifier(d->shape.table);
    QStringList names;
    QStringList values;
    std::vector<QVariant> binds;
    // std::map iterates in column order, so names, placeholders and binds stay aligned. origin is
    // the column's name in the base table.
    for (const auto &[column, value] : d->pending) {
        names << Sqlite::quoteIdentifier(d->shape.columns[size_t(column)].origin);
        values << QStringLiteral("?");
        binds.push_back(value);
    }
    // Long values go in first, as pieces of their own; the row then refers
    // to them by number.
    WriteUnit unit(db);
    // The side tables are installed inside the write unit, so a failed write undoes their creation
    // too.
    if (!d->staged.empty() && !LongValues::installed(db))
        LongValues::install(db);
    for (const auto &[column, stage] : d->staged) {
        names << Sqlite::quoteIdentifier(d->shape.columns[size_t(column)].origin);
        values << QStringLiteral("?");
        // The staged bytes are stored as pieces, and the row's column is bound to the value
        // writeValue returns.
        binds.push_back(QVariant(stage->writeValue(db)));
    }

    qint64 rowid = d->store.rowid(d->row());
    // Example: pending {2: "x"} and staged {5} give INSERT INTO t (a,b) VALUES (?,?). With
    // neither, the table's defaults fill the row.
    if (adding) {
        const QString sql = names.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), values.join(u','));
        Sqlite::Statement insert(db, sql);
        for (size_t i = 0; i < binds.size(); ++i)
            insert.bind(int(i) + 1, binds[i]);
        insert.step();
        rowid = sqlite3_last_insert_rowid(db);
    } else {
        QStringList sets;
        for (qsizetype i = 0; i < names.size(); ++i)
            sets << names[i] + QStringLiteral(" = ") + values[i];
        // Values take parameters 1..n and the rowid takes n+1. Example: two changed columns bind 1
        // and 2, then the rowid as 3.
        Sqlite::Statement change(db, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(table, sets.join(u',')));
        for (size_t i = 0; i < binds.size(); ++i)
            change.bind(int(i) + 1, binds[i]);
        change.bind(int(binds.size()) + 1, rowid);
        change.step();
        // No change means no row has that rowid any more. Throwing before commit() lets the unit
        // roll back the long-value pieces already written.
        if (sqlite3_changes(db) == 0)
            throw DbError(DbError::RowMissing,
                          QStringLiteral("Row cannot be located for updating: it was deleted meanwhile."));
    }
    // Committed before the read-back, so a failure from here on cannot undo the write.
    unit.commit();

    // Read the row back so that defaults, the key and computed columns show
    // what the file now holds.
    const int row = d->row();
    d->store.setRowid(row, rowid);
    // Re-reads the one row by rowid. replaceFrom keeps long binary columns as sizes only.
    Sqlite::Statement again(db, d->shape.oneRowSql());
    again.bind(1, rowid);
    if (again.step()) {
        d->store.replaceFrom(row, again.get(), true, d->shape.blobSizes());
    } else { // no longer within the query's WHERE: keep what was written
        // The row stays visible with the values as written. Staged columns keep only their size,
        // and every key column takes the rowid.
        for (const auto &[column, value] : d->pending)
            d->store.set(row, column, value);
        for (const auto &[column, stage] : d->staged)
            d->store.setBlobSize(row, column, stage->size());
        for (size_t c = 0; c < d->shape.columns.size(); ++c)
            if (d->shape.columns[c].key)
                d->store.set(row, int(c), QVariant(rowid));
    }
    d->pending.clear();
    d->staged.clear();
    d->chunkOffset.clear();
    if (adding)
        d->newRow = -1;
    // The row is not moved to its sorted place now; orderStale asks for a re-sort at the next
    // rebuild.
    d->orderStale = true;
    ++d->generation;
    emit rowChanged(d->pos);
}

// A current added row exists only in memory, so deleting it is a cancel. The DELETE is a single
// statement run without a WriteUnit. If it throws, the in-memory state is untouched.
void Recordset::deleteCurrent()
{
    requireRow();
    if (d->row() == d->newRow) {
        cancelUpdate();
        return;
    }
    if (d->shape.table.isEmpty())
        throw DbError(DbError::NotUpdatable, QStringLiteral("The recordset is read-only: rows cannot be deleted."));
    d->connection->checkBeforeWrite();
    sqlite3 *db = d->connection->handle();
    const int row = d->row();
    Sqlite::Statement del(db, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(Sqlite::quoteIdentifier(d->shape.table)));
    del.bind(1, d->store.rowid(row));
    del.step();

    d->deleted[size_t(row)] = true;
    d->order.erase(std::remove(d->order.begin(), d->order.end(), row), d->order.end());
    // The following row slides into pos, and onDeleted marks the gap before it. Reads fail until a
    // move, and moves go from the gap.
    d->visible.erase(d->visible.begin() + d->pos);
    d->pending.clear();
    d->staged.clear();
    d->chunkOffset.clear();
    d->onDeleted = true;
    ++d->generation;
    emit rowRemoved(d->pos);
    emit currentChanged();
}

void Recordset::setValue(int column, const QVariant &value)
{
    writableColumn(column);
    // A non-null long binary value is staged whole as bytes, replacing any stage or pending value.
    // A null goes to pending, so the column is written as NULL.
    if (d->shape.columns[size_t(column)].longBinary && !value.isNull()) {
        d->staged.erase(column);
        auto stage = std::make_unique<BlobIo::Stage>();
        stage->append(value.toByteArray());
        d->staged[column] = std::move(stage);
        d->pending.erase(column);
        return;
    }
    d->staged.erase(column);
    d->pending[column] = value;
}

void Recordset::setValue(const QString &name, const QVariant &value)
{
    setValue(checkedColumn(name), value);
}

// A text column gets the bytes decoded as UTF-8, appended to what value() returns, and stored as
// pending. A long binary column extends its existing stage. Because update, cancelUpdate, addNew
// and deleteCurrent clear staged, the first chunk after them starts a fresh stage.
void Recordset::appendChunk(int column, const QByteArray &bytes)
{
    writableColumn(column);
    if (!d->shape.columns[size_t(column)].longBinary) {
        // A text column: chunks simply join up.
        const QVariant current = value(column);
        d->pending[column] = current.isNull() ? QVariant(QString::fromUtf8(bytes))
                                              : QVariant(current.toString() + QString::fromUtf8(bytes));
        return;
    }
    auto &stage = d->staged[column];
    if (!stage)
        stage = std::make_unique<BlobIo::Stage>();
    stage->append(bytes);
    d->pending.erase(column);
}

// Unlike appendChunk, this always replaces any earlier stage for the column.
void Recordset::writeBlobFrom(int column, QIODevice &source, qint64 size)
{
    writableColumn(column);
    if (!d->shape.columns[size_t(column)].longBinary)
        throw DbError(DbError::InvalidArgument,
                      QStringLiteral("Field '%1' does not hold long binary data.").arg(fieldName(column)));
    // Refused before a byte is staged, not after copying it all.
    if (size > d->connection->maxLongBinarySize())
        throw DbError(DbError::TooBig, QStringLiteral("A value of %L1 bytes is larger than the %L2 bytes "
                                                      "a stored value can have.")
                                           .arg(size).arg(d->connection->maxLongBinarySize()));
    auto stage = std::make_unique<BlobIo::Stage>();
    stage->streamFrom(source, size);
    d->staged[column] = std::move(stage);
    d->pending.erase(column);
}

// Progress is kept per column: the map's operator[] starts a new column at offset 0. Bytes are
// read from the file only when the cell holds just a stored size and nothing is staged or pending.
// Otherwise the current value is sliced. Example: 10 bytes read 4 at a time give 4, 4, 2, then
// empty. A null value returns empty without advancing.
QByteArray Recordset::getChunk(int column, qint64 size)
{
    checkedColumn(column);
    requireRow();
    qint64 &offset = d->chunkOffset[column];
    QByteArray piece;
    const RowStore::Cell c = d->store.cell(d->row(), column);
    if (d->shape.columns[size_t(column)].longBinary && c.type == RowStore::Cell::BlobSize
        && !d->staged.count(column) && !d->pending.count(column)) {
        piece = BlobIo::read(d->connection->handle(), d->shape.table, d->shape.columns[size_t(column)].origin,
                             d->store.rowid(d->row()), offset, size);
    } else {
        const QVariant v = value(column);
        if (v.isNull())
            return QByteArray();
        const QByteArray all = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
        piece = all.mid(offset, size);
    }
    offset += piece.size();
    return piece;
}

// Stored bytes are copied from the file through the connection. A stored size of 0 writes nothing.
// Any other value is written in one call, with text encoded as UTF-8.
void Recordset::readBlobTo(int column, QIODevice &target)
{
    checkedColumn(column);
    requireRow();
    const RowStore::Cell c = d->store.cell(d->row(), column);
    if (d->shape.columns[size_t(column)].longBinary && c.type == RowStore::Cell::BlobSize
        && !d->staged.count(column) && !d->pending.count(column)) {
        if (c.integer > 0)
            BlobIo::copyTo(*d->connection, d->shape.table, d->shape.columns[size_t(column)].origin,
                           d->store.rowid(d->row()), target);
        return;
    }
    const QVariant v = value(column);
    if (!v.isNull())
        target.write(v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8());
}
