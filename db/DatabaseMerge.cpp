#include "DatabaseMerge.h"

#include "ChangeStamps.h"
#include "Connection.h"
#include "LongValues.h"
#include "RowVersion.h"
#include "Schema.h"
#include "Sqlite.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <memory>
#include <vector>

namespace {

struct Stamp {
    qint64 rowid = 0;
    QByteArray uid;
    qint64 changed = 0;
    QByteArray version;
};

struct Tombstone {
    qint64 deleted = 0;
    QByteArray version;
};

struct Column {
    QString name;
    bool longBinary = false;
};

// A clock set wrong on one computer must not make its changes win every
// comparison: a time later than the merge's own (past a small allowance for
// clocks that differ) counts as made at the merge.
class MergeTime
{
public:
    explicit MergeTime(int &future)
        : now_(QDateTime::currentMSecsSinceEpoch())
        , future_(future)
    {
    }
    qint64 now() const { return now_; }
    qint64 bounded(qint64 time)
    {
        if (time <= now_ + DatabaseMerge::ClockAllowanceMs)
            return time;
        ++future_;
        return now_;
    }

private:
    qint64 now_;
    int &future_;
};

QByteArray textColumn(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QByteArray(text, sqlite3_column_bytes(statement, column));
}

void bindText(sqlite3_stmt *statement, int index, const QByteArray &text)
{
    sqlite3_bind_text64(statement, index, text.constData(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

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

std::vector<Stamp> stampsOf(sqlite3 *db, const QString &table, MergeTime &time)
{
    std::vector<Stamp> out;
    Sqlite::Statement list(db, ChangeStamps::stampsQuery(db, table));
    sqlite3_stmt *st = list.get();
    while (list.step())
        out.push_back({sqlite3_column_int64(st, 0), textColumn(st, 1), time.bounded(sqlite3_column_int64(st, 2)),
                       textColumn(st, 3)});
    return out;
}

QHash<QByteArray, Tombstone> tombstonesOf(sqlite3 *db, const QString &table, MergeTime &time)
{
    QHash<QByteArray, Tombstone> out;
    Sqlite::Statement list(db, ChangeStamps::tombstonesQuery(db, table));
    sqlite3_stmt *st = list.get();
    while (list.step())
        out.insert(textColumn(st, 0), {time.bounded(sqlite3_column_int64(st, 1)), textColumn(st, 2)});
    return out;
}

RowVersion::Order order(const QByteArray &mine, const QByteArray &theirs)
{
    if (mine == theirs)
        return RowVersion::Order::Same;
    return RowVersion::fromJson(mine).compare(RowVersion::fromJson(theirs));
}

QByteArray joined(const QByteArray &mine, const QByteArray &theirs)
{
    return RowVersion::fromJson(mine).joined(RowVersion::fromJson(theirs)).toJson();
}

// One table's merge. Rows are read from `from` (the other copy, or the open
// file itself for a conflict copy of its own row) and written to `to`.
class TableMerge
{
public:
    TableMerge(sqlite3 *to, sqlite3 *from, const QString &table, DatabaseMerge::Outcome &outcome,
               QHash<qint64, qint64> &recordIds, MergeTime &time)
        : to_(to), from_(from), table_(table), outcome_(outcome), recordIds_(recordIds), time_(time)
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
        const std::vector<Stamp> mine = stampsOf(to, table, time_);
        mine_.reserve(qsizetype(mine.size()));
        for (const Stamp &s : mine)
            mine_.insert(s.uid, s);
        myTombstones_ = tombstonesOf(to, table, time_);
    }

    void mergeRows()
    {
        const bool records = table_ == QLatin1String("Notes");
        if (records)
            recordIds_.reserve(recordIds_.size() + mine_.size());
        for (const Stamp &theirs : stampsOf(from_, table_, time_)) {
            const auto mine = mine_.constFind(theirs.uid);
            if (mine != mine_.cend()) {
                if (records)
                    recordIds_.insert(theirs.rowid, mine->rowid);
                mergeChanged(*mine, theirs);
                continue;
            }
            QByteArray version = theirs.version;
            const auto tomb = myTombstones_.constFind(theirs.uid);
            if (tomb != myTombstones_.cend()) {
                // Deleted here: the row comes back only when the other side
                // changed it after the deletion, or holds a document added since.
                const RowVersion::Order seen = order(tomb->version, theirs.version);
                const bool laterDocument = records && hasLaterDocument(theirs.rowid, tomb->deleted);
                const bool deletionStands = seen == RowVersion::Order::Same || seen == RowVersion::Order::Later
                    || (seen == RowVersion::Order::Apart && tomb->deleted >= theirs.changed);
                version = joined(tomb->version, theirs.version);
                if (deletionStands && !laterDocument) {
                    if (seen == RowVersion::Order::Apart)
                        keepTombstone(theirs.uid, {tomb->deleted, version});
                    continue;
                }
            }
            const QVariantList row = readRow(from_, theirs.rowid);
            if (table_ == QLatin1String("Categories") && categoryExists(row.value(label_).toString()))
                continue;
            if (table_ == QLatin1String("Documents") && !parentExists(row))
                continue;
            const qint64 id = insertRow(row, from_);
            stamp(id, theirs.uid, theirs.changed, version);
            if (tomb != myTombstones_.cend())
                dropTombstone(theirs.uid);
            if (records)
                recordIds_.insert(theirs.rowid, id);
            ++outcome_.added;
        }
    }

    void applyDeletions()
    {
        const QHash<QByteArray, Tombstone> theirs = tombstonesOf(from_, table_, time_);
        for (auto t = theirs.cbegin(); t != theirs.cend(); ++t) {
            const auto mine = mine_.constFind(t.key());
            if (mine == mine_.cend()) {
                keepTombstone(t.key(), t.value());
                continue;
            }
            // The deletion applies to the version it ended and to those
            // before it; against a change made apart from it, the later stands.
            const RowVersion::Order seen = order(mine->version, t->version);
            const QByteArray version = joined(mine->version, t->version);
            if (seen == RowVersion::Order::Later
                || (seen == RowVersion::Order::Apart && mine->changed >= t->deleted)) {
                if (seen == RowVersion::Order::Apart)
                    stamp(mine->rowid, mine->uid, mine->changed, version);
                continue;
            }
            if (table_ == QLatin1String("Notes") && hasDocuments(mine->rowid))
                continue;
            Sqlite::Statement drop(to_, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quotedTable()));
            drop.bind(1, mine->rowid);
            drop.step();
            // The deletion keeps its own time, not the time of this merge.
            Sqlite::Statement tomb(to_, QStringLiteral("UPDATE %1 SET Deleted = ?, Version = ? WHERE Tbl = ? AND Uid = ?")
                                            .arg(Sqlite::quoteIdentifier(ChangeStamps::tombstonesTable())));
            tomb.bind(1, t->deleted);
            bindText(tomb.get(), 2, version);
            tomb.bind(3, table_);
            bindText(tomb.get(), 4, t.key());
            tomb.step();
            ++outcome_.deleted;
        }
    }

private:
    void mergeChanged(const Stamp &mine, const Stamp &theirs)
    {
        const RowVersion::Order seen = order(mine.version, theirs.version);
        // The same version, or one this copy has already seen.
        if (seen == RowVersion::Order::Same || seen == RowVersion::Order::Later)
            return;
        const QVariantList incoming = readRow(from_, theirs.rowid);
        const bool same = sameContent(readRow(to_, mine.rowid), incoming);
        if (seen == RowVersion::Order::Earlier) {
            if (!same) {
                updateRow(mine.rowid, incoming);
                ++outcome_.updated;
            }
            stamp(mine.rowid, mine.uid, theirs.changed, theirs.version);
            return;
        }
        const QByteArray version = joined(mine.version, theirs.version);
        if (same) {
            stamp(mine.rowid, mine.uid, std::max(mine.changed, theirs.changed), version);
            return;
        }
        // Changed on both sides since the last version they shared: the
        // later change stands (of two at one time, the one both sides pick
        // alike). The conflict copy's identity comes from the version it
        // keeps, so merging the other way round on the other computer makes
        // the same copy, and a later merge does not add it twice.
        ++outcome_.conflicts;
        const bool theirsLater = theirs.changed != mine.changed
            ? theirs.changed > mine.changed
            : RowVersion::fromJson(theirs.version).toJson() > RowVersion::fromJson(mine.version).toJson();
        const Stamp &earlier = theirsLater ? mine : theirs;
        const QByteArray copyUid = earlier.uid + ':' + QByteArray::number(earlier.changed);
        if (label_ >= 0 && table_ != QLatin1String("Categories") && !mine_.contains(copyUid)) {
            QVariantList kept = readRow(theirsLater ? to_ : from_, earlier.rowid);
            kept[label_] = kept[label_].toString() + QStringLiteral(" (conflict)");
            const qint64 id = insertRow(kept, theirsLater ? to_ : from_);
            const QByteArray keptVersion = RowVersion::fromJson(earlier.version).toJson();
            stamp(id, copyUid, earlier.changed, keptVersion);
            mine_.insert(copyUid, Stamp{id, copyUid, earlier.changed, keptVersion});
        }
        if (theirsLater) {
            updateRow(mine.rowid, incoming);
            stamp(mine.rowid, mine.uid, theirs.changed, version);
        } else {
            stamp(mine.rowid, mine.uid, mine.changed, version);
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
    void stamp(qint64 rowid, const QByteArray &uid, qint64 changed, const QByteArray &version)
    {
        if (!stampStatement_)
            stampStatement_ = std::make_unique<Sqlite::Statement>(
                to_, QStringLiteral("UPDATE %1 SET Uid = ?, Changed = ?, Version = ? WHERE Tbl = ? AND RowID = ?")
                         .arg(Sqlite::quoteIdentifier(ChangeStamps::stampsTable())));
        Sqlite::Statement &set = *stampStatement_;
        set.reset();
        bindText(set.get(), 1, uid);
        set.bind(2, changed);
        bindText(set.get(), 3, version);
        set.bind(4, table_);
        set.bind(5, rowid);
        set.step();
    }

    // Both sides' deletions of one row make one tombstone.
    void keepTombstone(const QByteArray &uid, const Tombstone &theirs)
    {
        Tombstone kept = theirs;
        const auto mine = myTombstones_.constFind(uid);
        if (mine != myTombstones_.cend()) {
            if (mine->version == theirs.version && mine->deleted >= theirs.deleted)
                return;
            kept = {std::max(mine->deleted, theirs.deleted), joined(mine->version, theirs.version)};
        }
        Sqlite::Statement keep(to_, QStringLiteral("INSERT OR REPLACE INTO %1 (Tbl, Uid, Deleted, Version) VALUES (?, ?, ?, ?)")
                                        .arg(Sqlite::quoteIdentifier(ChangeStamps::tombstonesTable())));
        keep.bind(1, table_);
        bindText(keep.get(), 2, uid);
        keep.bind(3, kept.deleted);
        bindText(keep.get(), 4, kept.version);
        keep.step();
    }

    void dropTombstone(const QByteArray &uid)
    {
        Sqlite::Statement drop(to_, QStringLiteral("DELETE FROM %1 WHERE Tbl = ? AND Uid = ?")
                                        .arg(Sqlite::quoteIdentifier(ChangeStamps::tombstonesTable())));
        drop.bind(1, table_);
        bindText(drop.get(), 2, uid);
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
        if (!hasTable(from_, ChangeStamps::stampsTable()) || !hasTable(from_, QStringLiteral("Documents")))
            return false;
        Sqlite::Statement find(from_, QStringLiteral("SELECT 1 FROM Documents AS d JOIN %1 AS s ON s.Tbl = 'Documents' "
                                                     "AND s.RowID = d.rowid WHERE d.RecID = ? AND min(s.Changed, ?) > ?")
                                          .arg(Sqlite::quoteIdentifier(ChangeStamps::stampsTable())));
        find.bind(1, record);
        find.bind(2, time_.now());
        find.bind(3, deleted);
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
    MergeTime &time_;
    QList<Column> columns_;
    int label_ = -1;
    QHash<QByteArray, Stamp> mine_;
    QHash<QByteArray, Tombstone> myTombstones_;
    std::unique_ptr<Sqlite::Statement> stampStatement_;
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
        MergeTime time(outcome.future);
        std::vector<std::unique_ptr<TableMerge>> merges;
        for (const QString &table : tables) {
            merges.push_back(std::make_unique<TableMerge>(to, from, table, outcome, recordIds, time));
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
