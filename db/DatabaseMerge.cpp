#include "DatabaseMerge.h"

#include "ChangeStamps.h"
#include "Connection.h"
#include "MergedRows.h"
#include "RowVersion.h"
#include "Schema.h"
#include "Sqlite.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <memory>
#include <optional>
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

bool hasTable(sqlite3 *db, const QString &table)
{
    Sqlite::Statement probe(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    probe.bind(1, table);
    return probe.step();
}

// One side's stamps of a table in row order, read without copying: two
// copies of one file mostly keep their rows under the same IDs, so the two
// lists are walked side by side and only rows that differ are kept.
class StampReader
{
public:
    StampReader(sqlite3 *db, const QString &table, MergeTime &time)
        : list_(db, QStringLiteral("SELECT RowID, Uid, Changed, Version FROM (%1) ORDER BY RowID")
                        .arg(ChangeStamps::stampsQuery(db, table)))
        , time_(time)
    {
        next();
    }
    bool valid() const { return valid_; }
    void next() { valid_ = list_.step(); }
    qint64 rowid() const { return sqlite3_column_int64(list_.get(), 0); }
    QByteArrayView uid() const { return view(1); }
    QByteArrayView version() const { return view(3); }
    Stamp stamp() const
    {
        return {rowid(), uid().toByteArray(), time_.bounded(sqlite3_column_int64(list_.get(), 2)), version().toByteArray()};
    }

private:
    QByteArrayView view(int column) const
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(list_.get(), column));
        return QByteArrayView(text, sqlite3_column_bytes(list_.get(), column));
    }

    Sqlite::Statement list_;
    MergeTime &time_;
    bool valid_ = false;
};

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
        , rows_(to, from, table, [this](qint64 id) { return recordHere(id); })
    {
        // Categories are names: of two renames the later stands, without a copy.
        label_ = rows_.column(table == QLatin1String("FrmFill") ? QStringLiteral("pTitle") : QStringLiteral("Description"));
        const QString stamps = Sqlite::quoteIdentifier(ChangeStamps::stampsTable());
        const QString tombstones = Sqlite::quoteIdentifier(ChangeStamps::tombstonesTable());
        myStampSql_ = QStringLiteral("SELECT RowID, Uid, Changed, Version FROM %1 WHERE Tbl = %2 AND Uid = ?")
                          .arg(stamps, QStringLiteral("'%1'").arg(table));
        myTombstoneSql_ = QStringLiteral("SELECT Deleted, Version FROM %1 WHERE Tbl = %2 AND Uid = ?")
                              .arg(tombstones, QStringLiteral("'%1'").arg(table));
    }

    void mergeRows()
    {
        // Rows under the same ID with the same identity on both sides are
        // compared as they are read; the others are matched by identity after.
        std::vector<std::pair<Stamp, Stamp>> changed;
        std::vector<Stamp> onlyMine;
        std::vector<Stamp> onlyTheirs;
        {
            StampReader mine(to_, table_, time_);
            StampReader theirs(from_, table_, time_);
            for (; theirs.valid(); theirs.next()) {
                for (; mine.valid() && mine.rowid() < theirs.rowid(); mine.next())
                    onlyMine.push_back(mine.stamp());
                if (mine.valid() && mine.rowid() == theirs.rowid() && mine.uid() == theirs.uid()) {
                    if (mine.version() != theirs.version())
                        changed.emplace_back(mine.stamp(), theirs.stamp());
                    mine.next();
                } else {
                    onlyTheirs.push_back(theirs.stamp());
                }
            }
            for (; mine.valid(); mine.next())
                onlyMine.push_back(mine.stamp());
        }
        QHash<QByteArray, const Stamp *> mineByUid;
        mineByUid.reserve(qsizetype(onlyMine.size()));
        for (const Stamp &s : onlyMine)
            mineByUid.insert(s.uid, &s);
        const bool records = table_ == QLatin1String("Notes");
        std::vector<const Stamp *> notHere;
        for (const Stamp &theirs : onlyTheirs) {
            const Stamp *mine = mineByUid.value(theirs.uid);
            if (!mine) {
                notHere.push_back(&theirs);
                continue;
            }
            if (records)
                recordIds_.insert(theirs.rowid, mine->rowid);
            if (mine->version != theirs.version)
                changed.emplace_back(*mine, theirs);
        }
        for (const auto &[mine, theirs] : changed)
            mergeChanged(mine, theirs);
        for (const Stamp *theirs : notHere)
            addOrKeepDeleted(*theirs);
    }

    void applyDeletions()
    {
        QHash<QByteArray, Tombstone> theirs;
        {
            Sqlite::Statement list(from_, ChangeStamps::tombstonesQuery(from_, table_));
            while (list.step())
                theirs.insert(textColumn(list.get(), 0),
                              {time_.bounded(sqlite3_column_int64(list.get(), 1)), textColumn(list.get(), 2)});
        }
        for (auto t = theirs.cbegin(); t != theirs.cend(); ++t) {
            const std::optional<Stamp> mine = myStamp(t.key());
            if (!mine) {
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
            Sqlite::Statement &drop = rows_.statement(to_, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(Sqlite::quoteIdentifier(table_)));
            drop.bind(1, mine->rowid);
            drop.step();
            // The deletion keeps its own time, not the time of this merge.
            Sqlite::Statement &tomb = rows_.statement(to_, QStringLiteral("UPDATE %1 SET Deleted = ?, Version = ? WHERE Tbl = ? AND Uid = ?")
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
    // A row of the other side without one here: added, unless it was
    // deleted here after the version the other side has.
    void addOrKeepDeleted(const Stamp &theirs)
    {
        const bool records = table_ == QLatin1String("Notes");
        QByteArray version = theirs.version;
        const std::optional<Tombstone> tomb = myTombstone(theirs.uid);
        if (tomb) {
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
                return;
            }
        }
        const QVariantList row = rows_.read(from_, theirs.rowid);
        if (table_ == QLatin1String("Categories") && categoryExists(row.value(label_).toString()))
            return;
        if (table_ == QLatin1String("Documents") && !parentExists(row))
            return;
        const qint64 id = rows_.insert(row, from_);
        stamp(id, theirs.uid, theirs.changed, version, true);
        if (tomb)
            dropTombstone(theirs.uid);
        if (records)
            recordIds_.insert(theirs.rowid, id);
        ++outcome_.added;
    }

    std::optional<Stamp> myStamp(const QByteArray &uid)
    {
        Sqlite::Statement &find = rows_.statement(to_, myStampSql_);
        bindText(find.get(), 1, uid);
        if (!find.step())
            return std::nullopt;
        return Stamp{sqlite3_column_int64(find.get(), 0), textColumn(find.get(), 1),
                     time_.bounded(sqlite3_column_int64(find.get(), 2)), textColumn(find.get(), 3)};
    }

    std::optional<Tombstone> myTombstone(const QByteArray &uid)
    {
        Sqlite::Statement &find = rows_.statement(to_, myTombstoneSql_);
        bindText(find.get(), 1, uid);
        if (!find.step())
            return std::nullopt;
        return Tombstone{time_.bounded(sqlite3_column_int64(find.get(), 0)), textColumn(find.get(), 1)};
    }

    // The ID here of the other side's record `id`, or 0 when it has none:
    // mostly the same ID, found by the record's identity.
    qint64 recordHere(qint64 id) const
    {
        const auto known = recordIds_.constFind(id);
        if (known != recordIds_.cend())
            return *known;
        qint64 here = 0;
        Sqlite::Statement &theirs = rows_.statement(
            from_, QStringLiteral("SELECT Uid FROM (%1) WHERE RowID = ?").arg(ChangeStamps::stampsQuery(from_, QStringLiteral("Notes"))));
        theirs.bind(1, id);
        if (theirs.step()) {
            const QByteArray uid = textColumn(theirs.get(), 0);
            Sqlite::Statement &mine = rows_.statement(
                to_, QStringLiteral("SELECT RowID FROM %1 WHERE Tbl = 'Notes' AND Uid = ?")
                         .arg(Sqlite::quoteIdentifier(ChangeStamps::stampsTable())));
            bindText(mine.get(), 1, uid);
            here = mine.step() ? sqlite3_column_int64(mine.get(), 0) : 0;
        }
        recordIds_.insert(id, here);
        return here;
    }

    void mergeChanged(const Stamp &mine, const Stamp &theirs)
    {
        const RowVersion::Order seen = order(mine.version, theirs.version);
        // The same version, or one this copy has already seen.
        if (seen == RowVersion::Order::Same || seen == RowVersion::Order::Later)
            return;
        const QVariantList incoming = rows_.read(from_, theirs.rowid);
        const bool same = rows_.sameContent(rows_.read(to_, mine.rowid), incoming);
        if (seen == RowVersion::Order::Earlier) {
            if (!same) {
                rows_.update(mine.rowid, incoming);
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
        if (label_ >= 0 && table_ != QLatin1String("Categories") && !myStamp(copyUid)) {
            QVariantList kept = rows_.read(theirsLater ? to_ : from_, earlier.rowid);
            kept[label_] = kept[label_].toString() + QStringLiteral(" (conflict)");
            const qint64 id = rows_.insert(kept, theirsLater ? to_ : from_);
            const QByteArray keptVersion = RowVersion::fromJson(earlier.version).toJson();
            stamp(id, copyUid, earlier.changed, keptVersion, true);
        }
        if (theirsLater) {
            rows_.update(mine.rowid, incoming);
            stamp(mine.rowid, mine.uid, theirs.changed, version);
        } else {
            stamp(mine.rowid, mine.uid, mine.changed, version);
        }
    }

    // The triggers stamped the written row as new, or counted the write as a
    // change of this file's writer; it takes the stamp it merges. A row
    // that keeps its identity leaves the identities' index alone.
    void stamp(qint64 rowid, const QByteArray &uid, qint64 changed, const QByteArray &version, bool newRow = false)
    {
        const QString stamps = Sqlite::quoteIdentifier(ChangeStamps::stampsTable());
        Sqlite::Statement &set = newRow
            ? rows_.statement(to_, QStringLiteral("UPDATE %1 SET Changed = ?, Version = ?, Uid = ? WHERE Tbl = ? AND RowID = ?")
                                 .arg(stamps))
            : rows_.statement(to_, QStringLiteral("UPDATE %1 SET Changed = ?, Version = ? WHERE Tbl = ? AND RowID = ?")
                                 .arg(stamps));
        int index = 1;
        set.bind(index++, changed);
        bindText(set.get(), index++, version);
        if (newRow)
            bindText(set.get(), index++, uid);
        set.bind(index++, table_);
        set.bind(index, rowid);
        set.step();
    }

    // Both sides' deletions of one row make one tombstone.
    void keepTombstone(const QByteArray &uid, const Tombstone &theirs)
    {
        Tombstone kept = theirs;
        const std::optional<Tombstone> mine = myTombstone(uid);
        if (mine) {
            if (mine->version == theirs.version && mine->deleted >= theirs.deleted)
                return;
            kept = {std::max(mine->deleted, theirs.deleted), joined(mine->version, theirs.version)};
        }
        Sqlite::Statement &keep = rows_.statement(to_, QStringLiteral("INSERT OR REPLACE INTO %1 (Tbl, Uid, Deleted, Version) VALUES (?, ?, ?, ?)")
                                        .arg(Sqlite::quoteIdentifier(ChangeStamps::tombstonesTable())));
        keep.bind(1, table_);
        bindText(keep.get(), 2, uid);
        keep.bind(3, kept.deleted);
        bindText(keep.get(), 4, kept.version);
        keep.step();
    }

    void dropTombstone(const QByteArray &uid)
    {
        Sqlite::Statement &drop = rows_.statement(to_, QStringLiteral("DELETE FROM %1 WHERE Tbl = ? AND Uid = ?")
                                        .arg(Sqlite::quoteIdentifier(ChangeStamps::tombstonesTable())));
        drop.bind(1, table_);
        bindText(drop.get(), 2, uid);
        drop.step();
    }

    bool categoryExists(const QString &name) const
    {
        Sqlite::Statement &find = rows_.statement(to_, QStringLiteral("SELECT 1 FROM Categories WHERE Description = ? COLLATE NOCASE"));
        find.bind(1, name);
        return find.step();
    }

    bool parentExists(const QVariantList &row) const
    {
        const int recId = rows_.column(QStringLiteral("RecID"));
        return recId >= 0 && recordHere(row.value(recId).toLongLong()) != 0;
    }

    // A document added to a record after the record was deleted on the other
    // side brings the record back, as a record with documents is never deleted.
    bool hasLaterDocument(qint64 record, qint64 deleted) const
    {
        if (!hasTable(from_, ChangeStamps::stampsTable()) || !hasTable(from_, QStringLiteral("Documents")))
            return false;
        Sqlite::Statement &find = rows_.statement(from_, QStringLiteral("SELECT 1 FROM Documents AS d JOIN %1 AS s ON s.Tbl = 'Documents' "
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
        Sqlite::Statement &find = rows_.statement(to_, QStringLiteral("SELECT 1 FROM Documents WHERE RecID = ?"));
        find.bind(1, record);
        return find.step();
    }

    sqlite3 *to_;
    sqlite3 *from_;
    QString table_;
    DatabaseMerge::Outcome &outcome_;
    // The other copy's record IDs and the IDs of the same records here (0:
    // none), as far as they were needed.
    QHash<qint64, qint64> &recordIds_;
    MergeTime &time_;
    MergedRows rows_;
    int label_ = -1;
    QString myStampSql_;
    QString myTombstoneSql_;
};

} // namespace

namespace {

// A merge reads every stamp of both copies, then goes back to some of them
// and to the rows they stand for: with the engine's small default cache it
// would read (and decrypt) those pages again.
class LargerCache
{
public:
    explicit LargerCache(sqlite3 *db)
        : db_(db)
    {
        Sqlite::Statement size(db, QStringLiteral("PRAGMA cache_size"));
        previous_ = size.step() ? size.column(0).toLongLong() : 0;
        Sqlite::exec(db, QStringLiteral("PRAGMA cache_size = -65536"));
    }
    ~LargerCache()
    {
        sqlite3_exec(db_, QStringLiteral("PRAGMA cache_size = %1").arg(previous_).toUtf8().constData(), nullptr, nullptr,
                     nullptr);
    }
    LargerCache(const LargerCache &) = delete;
    LargerCache &operator=(const LargerCache &) = delete;

private:
    sqlite3 *db_;
    qint64 previous_ = 0;
};

DatabaseMerge::Outcome mergeHandles(sqlite3 *to, sqlite3 *from)
{
    const LargerCache fromCache(from);
    const LargerCache toCache(to);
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
        merges.clear();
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
