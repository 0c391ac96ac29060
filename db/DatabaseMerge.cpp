#include "DatabaseMerge.h"

#include "ChangeStamps.h"
#include "Connection.h"
#include "LongValues.h"
#include "Schema.h"
#include "Sqlite.h"

#include <QFileInfo>
#include <QHash>

#include <memory>
#include <vector>

namespace {

struct Stamp {
    qint64 rowid = 0;
    QString uid;
    qint64 changed = 0;
    qint64 synced = 0;
};

struct Column {
    QString name;
    bool longBinary = false;
};

QList<Column> columnsOf(sqlite3 *db, const QString &table)
{
    Sqlite::Statement info(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
    info.bind(1, table);
    QList<Column> out;
    while (info.step())
        out.append({info.column(0).toString(), LongValues::isLongBinaryType(info.column(1).toString())});
    return out;
}

bool hasTable(sqlite3 *db, const QString &table)
{
    Sqlite::Statement probe(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    probe.bind(1, table);
    return probe.step();
}

std::vector<Stamp> stampsOf(sqlite3 *db, const QString &table)
{
    std::vector<Stamp> out;
    Sqlite::Statement list(db, ChangeStamps::stampsQuery(db, table));
    while (list.step())
        out.push_back({list.column(0).toLongLong(), list.column(1).toString(), list.column(2).toLongLong(),
                       list.column(3).toLongLong()});
    return out;
}

QHash<QString, qint64> tombstonesOf(sqlite3 *db, const QString &table)
{
    QHash<QString, qint64> out;
    if (!ChangeStamps::installed(db))
        return out;
    Sqlite::Statement list(db, QStringLiteral("SELECT Uid, Deleted FROM %1 WHERE Tbl = ?")
                                   .arg(Sqlite::quoteIdentifier(ChangeStamps::tombstonesTable())));
    list.bind(1, table);
    while (list.step())
        out.insert(list.column(0).toString(), list.column(1).toLongLong());
    return out;
}

// One table's merge. Rows are read from `from` (the other copy, or the open
// file itself for a conflict copy of its own row) and written to `to`.
class TableMerge
{
public:
    TableMerge(sqlite3 *to, sqlite3 *from, const QString &table, DatabaseMerge::Outcome &outcome,
               QHash<qint64, qint64> &recordIds)
        : to_(to), from_(from), table_(table), outcome_(outcome), recordIds_(recordIds)
    {
        const QList<Column> theirs = columnsOf(from, table);
        for (const Column &c : columnsOf(to, table)) {
            if (c.name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
                continue;
            for (const Column &t : theirs)
                if (t.name.compare(c.name, Qt::CaseInsensitive) == 0)
                    columns_.append(c);
        }
        // Categories are names: of two renames the later stands, without a copy.
        const QString label = table == QLatin1String("FrmFill") ? QStringLiteral("pTitle") : QStringLiteral("Description");
        for (int i = 0; i < columns_.size(); ++i)
            if (columns_[i].name.compare(label, Qt::CaseInsensitive) == 0)
                label_ = i;
        for (const Stamp &s : stampsOf(to, table))
            mine_.insert(s.uid, s);
        myTombstones_ = tombstonesOf(to, table);
    }

    void mergeRows()
    {
        const bool records = table_ == QLatin1String("Notes");
        for (const Stamp &theirs : stampsOf(from_, table_)) {
            const auto mine = mine_.constFind(theirs.uid);
            if (mine != mine_.cend()) {
                if (records)
                    recordIds_.insert(theirs.rowid, mine->rowid);
                mergeChanged(*mine, theirs);
                continue;
            }
            const auto tomb = myTombstones_.constFind(theirs.uid);
            if (tomb != myTombstones_.cend() && *tomb >= theirs.changed
                && !(records && hasLaterDocument(theirs.rowid, *tomb)))
                continue;
            const QVariantList row = readRow(from_, theirs.rowid);
            if (table_ == QLatin1String("Categories") && categoryExists(row.value(label_).toString()))
                continue;
            if (table_ == QLatin1String("Documents") && !parentExists(row))
                continue;
            const qint64 id = insertRow(row, from_);
            stamp(id, theirs.uid, theirs.changed, theirs.synced);
            if (tomb != myTombstones_.cend())
                dropTombstone(theirs.uid);
            if (records)
                recordIds_.insert(theirs.rowid, id);
            ++outcome_.added;
        }
    }

    void applyDeletions()
    {
        const QHash<QString, qint64> theirs = tombstonesOf(from_, table_);
        for (auto t = theirs.cbegin(); t != theirs.cend(); ++t) {
            const auto mine = mine_.constFind(t.key());
            if (mine == mine_.cend()) {
                keepTombstone(t.key(), t.value());
                continue;
            }
            if (mine->changed >= t.value() || (table_ == QLatin1String("Notes") && hasDocuments(mine->rowid)))
                continue;
            Sqlite::Statement drop(to_, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quotedTable()));
            drop.bind(1, mine->rowid);
            drop.step();
            // The deletion keeps its own time, not the time of this merge.
            Sqlite::Statement tomb(to_, QStringLiteral("UPDATE %1 SET Deleted = ? WHERE Tbl = ? AND Uid = ?")
                                            .arg(Sqlite::quoteIdentifier(ChangeStamps::tombstonesTable())));
            tomb.bind(1, t.value());
            tomb.bind(2, table_);
            tomb.bind(3, t.key());
            tomb.step();
            ++outcome_.deleted;
        }
    }

private:
    void mergeChanged(const Stamp &mine, const Stamp &theirs)
    {
        if (mine.changed == theirs.changed || theirs.changed <= mine.synced) {
            // The same version, or one this copy has already seen.
            return;
        }
        const QVariantList incoming = readRow(from_, theirs.rowid);
        if (sameContent(readRow(to_, mine.rowid), incoming)) {
            const qint64 later = std::max(mine.changed, theirs.changed);
            stamp(mine.rowid, mine.uid, later, later);
            return;
        }
        if (mine.changed <= theirs.synced) {
            updateRow(mine.rowid, incoming);
            stamp(mine.rowid, mine.uid, theirs.changed, theirs.changed);
            ++outcome_.updated;
            return;
        }
        // Changed on both sides. The conflict copy's identity comes from the
        // version it keeps, so merging the other way round on the other
        // computer makes the same copy, and a later merge does not add it twice.
        ++outcome_.conflicts;
        const bool theirsLater = theirs.changed > mine.changed;
        const Stamp &earlier = theirsLater ? mine : theirs;
        const QString copyUid = earlier.uid + QLatin1Char(':') + QString::number(earlier.changed);
        if (label_ >= 0 && table_ != QLatin1String("Categories") && !mine_.contains(copyUid)) {
            QVariantList kept = readRow(theirsLater ? to_ : from_, earlier.rowid);
            kept[label_] = kept[label_].toString() + QStringLiteral(" (conflict)");
            const qint64 id = insertRow(kept, theirsLater ? to_ : from_);
            stamp(id, copyUid, earlier.changed, earlier.changed);
            mine_.insert(copyUid, Stamp{id, copyUid, earlier.changed, earlier.changed});
        }
        if (theirsLater) {
            updateRow(mine.rowid, incoming);
            stamp(mine.rowid, mine.uid, theirs.changed, theirs.changed);
        } else {
            stamp(mine.rowid, mine.uid, mine.changed, mine.changed);
        }
    }

    QString quotedTable() const { return Sqlite::quoteIdentifier(table_); }

    QString columnList() const
    {
        QStringList names;
        for (const Column &c : columns_)
            names << Sqlite::quoteIdentifier(c.name);
        return names.join(QStringLiteral(", "));
    }

    // A long binary cell reads as its value's number, or its bytes in an
    // older file; both are turned into a value of the target when written.
    QVariantList readRow(sqlite3 *db, qint64 rowid) const
    {
        Sqlite::Statement read(db, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(columnList(), quotedTable()));
        read.bind(1, rowid);
        QVariantList row;
        if (read.step())
            for (int i = 0; i < columns_.size(); ++i)
                row << read.column(i);
        return row;
    }

    qint64 longSize(sqlite3 *db, const QVariant &cell) const
    {
        if (cell.isNull())
            return -1;
        return cell.typeId() == QMetaType::QByteArray ? cell.toByteArray().size() : LongValues::size(db, cell.toLongLong());
    }

    // `length` bytes of a long binary cell from `offset`: its own bytes in
    // an older file, or its stored value's.
    static QByteArray longBytes(sqlite3 *db, const QVariant &cell, qint64 offset, qint64 length)
    {
        if (cell.typeId() == QMetaType::QByteArray)
            return cell.toByteArray().mid(offset, length);
        QByteArray bytes(length, Qt::Uninitialized);
        LongValues::read(db, cell.toLongLong(), offset, length, bytes.data());
        return bytes;
    }

    // Two pictures or documents of one size still differ by their bytes.
    bool sameLongValue(const QVariant &mine, const QVariant &theirs) const
    {
        const qint64 size = longSize(to_, mine);
        if (size != longSize(from_, theirs))
            return false;
        for (qint64 offset = 0; offset < size; offset += LongValues::PieceSize) {
            const qint64 length = std::min(LongValues::PieceSize, size - offset);
            if (longBytes(to_, mine, offset, length) != longBytes(from_, theirs, offset, length))
                return false;
        }
        return true;
    }

    bool sameContent(const QVariantList &mine, const QVariantList &theirs) const
    {
        for (int i = 0; i < columns_.size(); ++i) {
            if (columns_[i].longBinary ? !sameLongValue(mine.value(i), theirs.value(i))
                                       : mine.value(i) != theirs.value(i))
                return false;
        }
        return true;
    }

    // The values as the target stores them: long values copied into its
    // side tables, a document's record by its ID there.
    QVariantList targetValues(const QVariantList &row, sqlite3 *source) const
    {
        QVariantList out = row;
        for (int i = 0; i < columns_.size(); ++i) {
            const QVariant cell = row.value(i);
            if (columns_[i].name.compare(QLatin1String("RecID"), Qt::CaseInsensitive) == 0 && source == from_
                && table_ == QLatin1String("Documents"))
                out[i] = recordIds_.value(cell.toLongLong(), cell.toLongLong());
            if (!columns_[i].longBinary || cell.isNull())
                continue;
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

    qint64 insertRow(const QVariantList &row, sqlite3 *source)
    {
        const QVariantList values = targetValues(row, source);
        QStringList marks;
        for (int i = 0; i < columns_.size(); ++i)
            marks << QStringLiteral("?");
        Sqlite::Statement insert(to_, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(quotedTable(), columnList(), marks.join(QStringLiteral(", "))));
        for (int i = 0; i < values.size(); ++i)
            insert.bind(i + 1, values[i]);
        insert.step();
        return sqlite3_last_insert_rowid(to_);
    }

    void updateRow(qint64 rowid, const QVariantList &row)
    {
        const QVariantList values = targetValues(row, from_);
        QStringList sets;
        for (const Column &c : columns_)
            sets << Sqlite::quoteIdentifier(c.name) + QStringLiteral(" = ?");
        Sqlite::Statement update(to_, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                          .arg(quotedTable(), sets.join(QStringLiteral(", "))));
        for (int i = 0; i < values.size(); ++i)
            update.bind(i + 1, values[i]);
        update.bind(int(values.size()) + 1, rowid);
        update.step();
    }

    // The triggers stamped the written row as new; it takes the stamp it merges.
    void stamp(qint64 rowid, const QString &uid, qint64 changed, qint64 synced)
    {
        Sqlite::Statement set(to_, QStringLiteral("UPDATE %1 SET Uid = ?, Changed = ?, Synced = ? WHERE Tbl = ? AND RowID = ?")
                                       .arg(Sqlite::quoteIdentifier(ChangeStamps::stampsTable())));
        set.bind(1, uid);
        set.bind(2, changed);
        set.bind(3, synced);
        set.bind(4, table_);
        set.bind(5, rowid);
        set.step();
    }

    void keepTombstone(const QString &uid, qint64 deleted)
    {
        Sqlite::Statement keep(to_, QStringLiteral("INSERT INTO %1 (Tbl, Uid, Deleted) VALUES (?, ?, ?) "
                                                   "ON CONFLICT (Tbl, Uid) DO UPDATE SET Deleted = excluded.Deleted "
                                                   "WHERE excluded.Deleted > Deleted")
                                       .arg(Sqlite::quoteIdentifier(ChangeStamps::tombstonesTable())));
        keep.bind(1, table_);
        keep.bind(2, uid);
        keep.bind(3, deleted);
        keep.step();
    }

    void dropTombstone(const QString &uid)
    {
        Sqlite::Statement drop(to_, QStringLiteral("DELETE FROM %1 WHERE Tbl = ? AND Uid = ?")
                                        .arg(Sqlite::quoteIdentifier(ChangeStamps::tombstonesTable())));
        drop.bind(1, table_);
        drop.bind(2, uid);
        drop.step();
    }

    bool categoryExists(const QString &name) const
    {
        Sqlite::Statement find(to_, QStringLiteral("SELECT 1 FROM Categories WHERE Description = ? COLLATE NOCASE"));
        find.bind(1, name);
        return find.step();
    }

    bool parentExists(const QVariantList &row) const
    {
        for (int i = 0; i < columns_.size(); ++i)
            if (columns_[i].name.compare(QLatin1String("RecID"), Qt::CaseInsensitive) == 0)
                return recordIds_.contains(row.value(i).toLongLong());
        return false;
    }

    // A document added to a record after the record was deleted on the other
    // side brings the record back, as a record with documents is never deleted.
    bool hasLaterDocument(qint64 record, qint64 deleted) const
    {
        if (!ChangeStamps::installed(from_) || !hasTable(from_, QStringLiteral("Documents")))
            return false;
        Sqlite::Statement find(from_, QStringLiteral("SELECT 1 FROM Documents AS d JOIN %1 AS s ON s.Tbl = 'Documents' "
                                                     "AND s.RowID = d.rowid WHERE d.RecID = ? AND s.Changed > ?")
                                          .arg(Sqlite::quoteIdentifier(ChangeStamps::stampsTable())));
        find.bind(1, record);
        find.bind(2, deleted);
        return find.step();
    }

    bool hasDocuments(qint64 record) const
    {
        if (!hasTable(to_, QStringLiteral("Documents")))
            return false;
        Sqlite::Statement find(to_, QStringLiteral("SELECT 1 FROM Documents WHERE RecID = ?"));
        find.bind(1, record);
        return find.step();
    }

    sqlite3 *to_;
    sqlite3 *from_;
    QString table_;
    DatabaseMerge::Outcome &outcome_;
    // The other copy's record IDs and the IDs of the same records here.
    QHash<qint64, qint64> &recordIds_;
    QList<Column> columns_;
    int label_ = -1;
    QHash<QString, Stamp> mine_;
    QHash<QString, qint64> myTombstones_;
};

} // namespace

namespace {

DatabaseMerge::Outcome mergeHandles(sqlite3 *to, sqlite3 *from)
{
    // The other copy's snapshot is taken before this file is written, and
    // held to the end.
    Sqlite::ReadTransaction snapshot(from);
    Sqlite::exec(from, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    DatabaseMerge::Outcome outcome;
    Sqlite::exec(to, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if (!ChangeStamps::installed(to))
            ChangeStamps::install(to);
        QStringList tables;
        for (const QString &table : ChangeStamps::trackedTables())
            if (hasTable(to, table) && hasTable(from, table))
                tables << table;
        QHash<qint64, qint64> recordIds;
        std::vector<std::unique_ptr<TableMerge>> merges;
        for (const QString &table : tables) {
            merges.push_back(std::make_unique<TableMerge>(to, from, table, outcome, recordIds));
            merges.back()->mergeRows();
        }
        // Documents go before their records, so a record keeps what it still holds.
        for (auto m = merges.rbegin(); m != merges.rend(); ++m)
            (*m)->applyDeletions();
        Sqlite::exec(to, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(to, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return outcome;
}

sqlite3 *openHandle(Connection &target)
{
    sqlite3 *to = target.handle();
    if (!to)
        throw DbError(DbError::ObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
    target.checkBeforeWrite();
    return to;
}

} // namespace

DatabaseMerge::Outcome DatabaseMerge::mergeInto(Connection &target, const QString &sourcePath, const FileKey &sourceKey)
{
    sqlite3 *to = openHandle(target);
    if (QFileInfo(sourcePath).canonicalFilePath() == QFileInfo(target.path()).canonicalFilePath())
        throw DbError(DbError::InvalidArgument, QStringLiteral("A DataBase cannot be merged into itself."));
    Schema::verifyDatabase(sourcePath, sourceKey);
    std::unique_ptr<sqlite3, void (*)(sqlite3 *)> from(Sqlite::openFile(sourcePath, sourceKey, true),
                                                       Sqlite::closeHandle);
    return mergeHandles(to, from.get());
}

DatabaseMerge::Outcome DatabaseMerge::mergeFrom(Connection &target, sqlite3 *source)
{
    return mergeHandles(openHandle(target), source);
}
