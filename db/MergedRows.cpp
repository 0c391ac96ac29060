/*
 * Copies or updates rows of one table from a second handle (from) into the open one (to). The
 * constructor keeps the columns both tables share, except ID, and builds one read, insert and
 * update statement over them; each is prepared on first use for its handle and then reused. Row
 * comparison reads long binary cells in piece-sized chunks, whichever of their two forms they
 * hold. Writing copies every long value into the target's side tables and, for Documents, maps
 * RecID through the given function to the open file's record.
 */
#include "MergedRows.h"

#include "LongValues.h"
#include "Sqlite.h"

#include <QStringList>

#include <algorithm>

namespace {

// -1 for Null keeps a Null apart from an empty value, while two Nulls compare equal. An integer
// cell is a value number, and its size is in that handle's Values table.
qint64 longSize(sqlite3 *db, const QVariant &cell)
{
    if (cell.isNull())
        return -1;
    return cell.typeId() == QMetaType::QByteArray ? cell.toByteArray().size() : LongValues::size(db, cell.toLongLong());
}

// `length` bytes of a long binary cell from `offset`: its own bytes in an
// older file, or its stored value's.
QByteArray longBytes(sqlite3 *db, const QVariant &cell, qint64 offset, qint64 length)
{
    // Inline bytes are sliced directly; a value number is read through LongValues::read.
    if (cell.typeId() == QMetaType::QByteArray)
        return cell.toByteArray().mid(offset, length);
    QByteArray bytes(length, Qt::Uninitialized);
    LongValues::read(db, cell.toLongLong(), offset, length, bytes.data());
    return bytes;
}

} // namespace

MergedRows::MergedRows(sqlite3 *to, sqlite3 *from, const QString &table, std::function<qint64(qint64)> recordHere)
    : to_(to)
    , from_(from)
    , table_(table)
    , recordHere_(std::move(recordHere))
{
    const auto columnsOf = [&](sqlite3 *db) {
        Sqlite::Statement info(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
        info.bind(1, table);
        QList<Column> out;
        while (info.step())
            out.append({info.column(0).toString(), LongValues::isLongBinaryType(info.column(1).toString())});
        return out;
    };
    const QList<Column> theirs = columnsOf(from);
    // Only columns of to that from also has, compared without case, are kept, in to's order. ID is
    // skipped, so each inserted row gets a new ID of its own.
    for (const Column &c : columnsOf(to)) {
        if (c.name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            continue;
        for (const Column &t : theirs)
            if (t.name.compare(c.name, Qt::CaseInsensitive) == 0)
                columns_.append(c);
    }
    QStringList names;
    QStringList marks;
    QStringList sets;
    // names, marks and sets follow columns_ order, which is also the order read() returns cells
    // and insert() and update() bind them.
    for (const Column &c : columns_) {
        names << Sqlite::quoteIdentifier(c.name);
        marks << QStringLiteral("?");
        sets << Sqlite::quoteIdentifier(c.name) + QStringLiteral(" = ?");
    }
    const QString quoted = Sqlite::quoteIdentifier(table);
    readSql_ = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(names.join(QStringLiteral(", ")), quoted);
    insertSql_ = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(quoted, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    updateSql_ = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(quoted, sets.join(QStringLiteral(", ")));
}

MergedRows::~MergedRows() = default;

int MergedRows::column(const QString &name) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Sqlite::Statement &MergedRows::statement(sqlite3 *db, const QString &sql) const
{
    // The cache key includes the handle, so the same SQL on to and on from gets separate
    // statements. The reset makes a reused statement ready to run again.
    std::unique_ptr<Sqlite::Statement> &slot = statements_[{db, sql}];
    if (!slot)
        slot = std::make_unique<Sqlite::Statement>(db, sql);
    slot->reset();
    return *slot;
}

QVariantList MergedRows::read(sqlite3 *db, qint64 rowid) const
{
    Sqlite::Statement &read = statement(db, readSql_);
    read.bind(1, rowid);
    QVariantList row;
    // A missing row gives an empty list.
    if (read.step())
        for (int i = 0; i < columns_.size(); ++i)
            row << read.column(i);
    read.reset();
    return row;
}

// Two pictures or documents of one size still differ by their bytes.
bool MergedRows::sameLongValue(const QVariant &mine, const QVariant &theirs) const
{
    const qint64 size = longSize(to_, mine);
    if (size != longSize(from_, theirs))
        return false;
    // The sizes are equal by now, so the bytes are compared one piece at a time, and memory stays
    // at two PieceSize buffers whatever the value's size.
    for (qint64 offset = 0; offset < size; offset += LongValues::PieceSize) {
        const qint64 length = std::min(LongValues::PieceSize, size - offset);
        if (longBytes(to_, mine, offset, length) != longBytes(from_, theirs, offset, length))
            return false;
    }
    return true;
}

bool MergedRows::sameContent(const QVariantList &mine, const QVariantList &theirs) const
{
    for (int i = 0; i < columns_.size(); ++i) {
        if (columns_[i].longBinary ? !sameLongValue(mine.value(i), theirs.value(i)) : mine.value(i) != theirs.value(i))
            return false;
    }
    return true;
}

// The values as the open file stores them: long values copied into its side
// tables, a document's record by its ID there.
QVariantList MergedRows::targetValues(const QVariantList &row, sqlite3 *source) const
{
    QVariantList out = row;
    for (int i = 0; i < columns_.size(); ++i) {
        const QVariant cell = row.value(i);
        // A RecID from the other file points at that file's records; recordHere_ gives the
        // matching record here. Only rows read from from_ are mapped.
        if (columns_[i].name.compare(QLatin1String("RecID"), Qt::CaseInsensitive) == 0 && source == from_
            && table_ == QLatin1String("Documents"))
            out[i] = recordHere_(cell.toLongLong());
        if (!columns_[i].longBinary || cell.isNull())
            continue;
        // Inline bytes are fed to write() straight from memory.
        if (cell.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = cell.toByteArray();
            qint64 done = 0;
            out[i] = LongValues::write(to_, bytes.size(), [&](char *into, qint64 max) {
                const qint64 n = std::min(max, qint64(bytes.size()) - done);
                std::copy_n(bytes.constData() + done, n, into);
                done += n;
                return n;
            });
            continue;
        }
        // The number refers to source's side tables, so the bytes are copied piece by piece into a
        // new value of to_, which gets a number of its own.
        const qint64 value = cell.toLongLong();
        const qint64 size = LongValues::size(source, value);
        qint64 done = 0;
        out[i] = LongValues::write(to_, size, [&](char *into, qint64 max) {
            const qint64 n = std::min(max, size - done);
            LongValues::read(source, value, done, n, into);
            done += n;
            return n;
        });
    }
    return out;
}

qint64 MergedRows::insert(const QVariantList &row, sqlite3 *source)
{
    const QVariantList values = targetValues(row, source);
    Sqlite::Statement &insert = statement(to_, insertSql_);
    for (int i = 0; i < values.size(); ++i)
        insert.bind(i + 1, values[i]);
    insert.step();
    return sqlite3_last_insert_rowid(to_);
}

void MergedRows::update(qint64 rowid, const QVariantList &row)
{
    // update always takes values from from_, so RecID is mapped and long values are copied out of
    // from's side tables.
    const QVariantList values = targetValues(row, from_);
    Sqlite::Statement &update = statement(to_, updateSql_);
    for (int i = 0; i < values.size(); ++i)
        update.bind(i + 1, values[i]);
    // The rowid is bound after the columns, matching the final ? of updateSql_.
    update.bind(int(values.size()) + 1, rowid);
    update.step();
}
