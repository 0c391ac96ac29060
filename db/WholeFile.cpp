#include "WholeFile.h"

#include "CellStream.h"
#include "ChangeStamps.h"
#include "CipherPages.h"
#include "DerivedKey.h"
#include "LongValues.h"
#include "ReadAhead.h"
#include "Sqlite.h"
#include "WriteBehind.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

const QString SourceAlias = QStringLiteral("larkspen_other");

// A file name the engine opens read-only whatever the handle's own access,
// reading ahead where it reads on (a copy reads the file front to back).
QString readOnlyUri(const QString &path)
{
    const QByteArray native = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    return QStringLiteral("file:") + QString::fromLatin1(native.toPercentEncoding("/"))
           + QStringLiteral("?mode=ro&vfs=") + QLatin1String(ReadAhead::vfsName());
}

// Attaches another file, read-only, under SourceAlias for the lifetime of
// the object: work that only reads a file can never change it.
class AttachedSource
{
public:
    AttachedSource(sqlite3 *db, const QString &path, const FileKey &key) : db_(db)
    {
        if (!QFileInfo(path).isFile())
            throw DbError(DbError::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
        CipherPages::withEachSize(path, !key.isEmpty(), [&](int pageSize) {
            CipherPages::AttachSize size(db, pageSize);
            // The page key derived once for the file serves here too.
            const QByteArray derived = DerivedKey::rawKey(db, path, key);
            const FileKey pageKey = derived.isEmpty() ? key : FileKey::raw(derived);
            Sqlite::Statement attach(db, QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?").arg(SourceAlias));
            attach.bind(1, readOnlyUri(path));
            // Bound straight from the key's locked memory: no copy of it is made.
            Sqlite::check(db, sqlite3_bind_text(attach.get(), 2, pageKey.data(), pageKey.size(), SQLITE_STATIC));
            attach.step();
        });
    }
    ~AttachedSource()
    {
        const QByteArray sql = QStringLiteral("DETACH DATABASE %1").arg(SourceAlias).toUtf8();
        sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr);
    }
    AttachedSource(const AttachedSource &) = delete;
    AttachedSource &operator=(const AttachedSource &) = delete;

private:
    sqlite3 *db_;
};

// Engine messages may name the alias; the user never sees that name.
DbError withoutAlias(const DbError &e, const QString &table)
{
    QString text = e.description();
    text.remove(SourceAlias + QLatin1Char('.'));
    text.remove(SourceAlias);
    return DbError(e.number(), QStringLiteral("Table %1: %2").arg(table, text));
}

void checkPages(sqlite3 *db, const QString &schema)
{
    Sqlite::Statement check(db, QStringLiteral("PRAGMA %1.integrity_check(1)").arg(schema));
    const QString verdict = check.step() ? check.column(0).toString() : QString();
    if (verdict != QLatin1String("ok"))
        throw DbError(DbError::Damaged, QStringLiteral("The database file is damaged: %1").arg(verdict));
}

// The copy replaces the source only when it reads back whole and holds
// every row of every table of the source.
void verifyCopy(sqlite3 *db)
{
    checkPages(db, QStringLiteral("main"));
    Sqlite::Statement tables(db, QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table'").arg(SourceAlias));
    while (tables.step()) {
        const QString table = Sqlite::quoteIdentifier(tables.column(0).toString());
        Sqlite::Statement counts(db, QStringLiteral("SELECT (SELECT count(*) FROM main.%1), (SELECT count(*) FROM %2.%1)")
                                         .arg(table, SourceAlias));
        if (counts.step() && counts.column(0).toLongLong() != counts.column(1).toLongLong())
            throw DbError(DbError::RowMissing,
                          QStringLiteral("The compacted copy lacks rows of %1.").arg(tables.column(0).toString()));
    }
}

void requireOpen(sqlite3 *db)
{
    if (!db)
        throw DbError(DbError::ObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
}

} // namespace

QStringList WholeFile::workingFileNames(const QString &name)
{
    const QString partial = name + QStringLiteral(".partial");
    return {name, name + QStringLiteral("-journal"), partial, partial + QStringLiteral("-journal")};
}

bool WholeFile::finishInterruptedWrite(const QString &path, const FileKey &key)
{
    if (!QFileInfo::exists(path + QStringLiteral("-journal")))
        return false;
    // The first size tried is the journal's own where its header is whole. A
    // journal that cannot be played back is left for the open to report.
    try {
        CipherPages::withEachSize(path, !key.isEmpty(), [&](int pageSize) {
            sqlite3 *db = nullptr;
            const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            try {
                if (rc != SQLITE_OK)
                    Sqlite::fail(db, rc, false, path);
                Sqlite::prepareHandle(db, key, pageSize);
                // Leaving the persistent journal mode makes the engine take the
                // file's locks, play back a journal that counts, and delete the
                // journal while it holds the write lock.
                Sqlite::exec(db, QStringLiteral("PRAGMA journal_mode = PERSIST; PRAGMA journal_mode = DELETE"));
            } catch (...) {
                Sqlite::closeHandle(db);
                throw;
            }
            Sqlite::closeHandle(db);
        });
    } catch (const DbError &) {
    }
    return true;
}

void WholeFile::compactDatabase(const QString &source, const FileKey &sourceKey, const QString &target,
                                const FileKey &targetKey, bool encrypt)
{
    if (encrypt && targetKey.isEmpty())
        throw DbError(DbError::InvalidArgument, QStringLiteral("An encrypted copy needs a password."));
    if (QFileInfo::exists(target))
        throw DbError(DbError::AlreadyExists, QStringLiteral("Database '%1' already exists.").arg(target));
    // Checks the source and its key before anything is created.
    Sqlite::closeHandle(Sqlite::openFile(source, sourceKey, true));

    // The copy is the main database of its own handle and the source is
    // attached to it: attached files share the main file's access, and only
    // the copy needs to be written.
    const QString partial = target + QStringLiteral(".partial");
    QFile::remove(partial);
    sqlite3 *db = nullptr;
    try {
        db = Sqlite::createFile(partial, true);
        Sqlite::prepareHandle(db, targetKey, CipherPages::NewFileSize);
        // The copy keeps the pointer map that lets row reads skip the pages
        // of large pictures (see Schema).
        Sqlite::exec(db, QStringLiteral("PRAGMA main.auto_vacuum = INCREMENTAL"));
        {
            AttachedSource from(db, source, sourceKey);
            Sqlite::Statement version(db, QStringLiteral("PRAGMA %1.user_version").arg(SourceAlias));
            const int userVersion = version.step() ? version.column(0).toInt() : 0;
            Sqlite::exec(db, QStringLiteral("SELECT sqlcipher_export('main', '%1')").arg(SourceAlias));
            Sqlite::exec(db, QStringLiteral("PRAGMA main.user_version = %1").arg(userVersion));
            // A copy put back in the file's place later must not read as written here.
            if (ChangeStamps::installed(db))
                ChangeStamps::renewWriter(db);
            verifyCopy(db);
        }
        Sqlite::closeHandle(db);
        db = nullptr;
        if (QFileInfo::exists(target) || !QFile::rename(partial, target))
            throw DbError(DbError::AlreadyExists, QStringLiteral("Cannot put the copy in place as '%1'.").arg(target));
    } catch (...) {
        Sqlite::closeHandle(db);
        // A copy whose writes failed (a full disk) leaves its journal too.
        QFile::remove(partial);
        QFile::remove(partial + QStringLiteral("-journal"));
        throw;
    }
}

DatabaseFile::DatabaseFile() = default;

DatabaseFile::~DatabaseFile()
{
    close();
}

void DatabaseFile::open(const QString &path, const FileKey &key, bool readOnly)
{
    close();
    db_ = Sqlite::openFile(path, key, readOnly);
}

void DatabaseFile::close()
{
    Sqlite::closeHandle(db_);
    db_ = nullptr;
}

QStringList DatabaseFile::tables() const
{
    requireOpen(db_);
    Sqlite::Statement list(db_, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
    QStringList names;
    while (list.step()) {
        const QString name = list.column(0).toString();
        if (!name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)
            && name.compare(LongValues::valuesTable(), Qt::CaseInsensitive) != 0
            && name.compare(LongValues::piecesTable(), Qt::CaseInsensitive) != 0
            && name.compare(ChangeStamps::stampsTable(), Qt::CaseInsensitive) != 0
            && name.compare(ChangeStamps::tombstonesTable(), Qt::CaseInsensitive) != 0
            && name.compare(ChangeStamps::writerTable(), Qt::CaseInsensitive) != 0)
            names << name;
    }
    return names;
}

QStringList DatabaseFile::columns(const QString &table) const
{
    requireOpen(db_);
    Sqlite::Statement info(db_, QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
    info.bind(1, table);
    QStringList names;
    while (info.step())
        names << info.column(0).toString();
    if (names.isEmpty())
        throw DbError(DbError::UnknownField, QStringLiteral("There is no table '%1'.").arg(table));
    return names;
}

void DatabaseFile::renameColumn(const QString &table, const QString &from, const QString &to)
{
    requireOpen(db_);
    Sqlite::exec(db_, QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                          .arg(Sqlite::quoteIdentifier(table), Sqlite::quoteIdentifier(from), Sqlite::quoteIdentifier(to)));
}

void DatabaseFile::skipSyncs()
{
    requireOpen(db_);
    Sqlite::exec(db_, QStringLiteral("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF"));
}

void DatabaseFile::execute(const QString &sql)
{
    requireOpen(db_);
    static const QRegularExpression deleteStar(QStringLiteral("^(\\s*delete)\\s*\\*\\s*(from\\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString text = sql;
    text.replace(deleteStar, QStringLiteral("\\1 \\2"));
    Sqlite::exec(db_, text);
}

namespace {

// Long binary columns of a table of the attached source, lower-cased.
QStringList sourceLongColumns(sqlite3 *db, const QString &table)
{
    Sqlite::Statement info(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?, ?)"));
    info.bind(1, table);
    info.bind(2, SourceAlias);
    QStringList names;
    while (info.step())
        if (LongValues::isLongBinaryType(info.column(1).toString()))
            names << info.column(0).toString().toLower();
    return names;
}

// Copies one table's rows from the attached source in rowid order. A long
// value the source still keeps in its cell never travels with its row, which
// would hold the whole value in memory (twice): the row arrives without it
// and the value follows in pieces, read incrementally from the source cell.
// Rows between two such rows are copied in one statement.
class TableCopy
{
public:
    // `offset` renumbers the source's own long values (see copyRowsFrom);
    // `sourceValues` says whether the source has any.
    TableCopy(sqlite3 *db, const DatabaseFile::RowCopy &copy, bool sourceValues, qint64 offset, CellStream &cells,
              WriteBehind &writes)
        : db_(db), copy_(copy), cells_(cells), writes_(writes)
    {
        const QStringList longColumns = sourceLongColumns(db, copy.table);
        QStringList from;
        QStringList values;
        QStringList to;
        QStringList inCell;
        for (const auto &[sourceColumn, targetColumn] : copy.columns) {
            const QString column = QStringLiteral("o.") + Sqlite::quoteIdentifier(sourceColumn);
            from << column;
            to << Sqlite::quoteIdentifier(targetColumn);
            if (!longColumns.contains(sourceColumn.toLower())) {
                values << column;
                continue;
            }
            cellColumns_.append({sourceColumn, targetColumn});
            inCell << QStringLiteral("typeof(%1) = 'blob'").arg(column);
            if (sourceValues) {
                values << QStringLiteral("CASE typeof(%1) WHEN 'blob' THEN NULL WHEN 'integer' THEN %1 + %2 "
                                         "ELSE %1 END").arg(column).arg(offset);
                referenced_ << QStringLiteral("SELECT %1 FROM %2.%3 AS o WHERE typeof(%1) = 'integer'")
                                   .arg(column, SourceAlias, Sqlite::quoteIdentifier(copy.table));
            } else {
                values << QStringLiteral("CASE typeof(%1) WHEN 'blob' THEN NULL ELSE %1 END").arg(column);
            }
        }
        const QString table = Sqlite::quoteIdentifier(copy.table);
        insertSql_ = QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM %4.%1 AS o WHERE o.rowid BETWEEN ? AND ?")
                         .arg(table, to.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), SourceAlias);
        if (!copy.skipWhenPresent.isEmpty()) {
            const qsizetype at = std::find_if(copy.columns.cbegin(), copy.columns.cend(),
                                              [&](const auto &c) { return c.second == copy.skipWhenPresent; })
                                 - copy.columns.cbegin();
            if (at < copy.columns.size())
                insertSql_ += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM main.%1 AS n WHERE n.%2 = %3 COLLATE NOCASE)")
                                  .arg(table, Sqlite::quoteIdentifier(copy.skipWhenPresent), from[at]);
        }
        if (!inCell.isEmpty())
            cellRowsSql_ = QStringLiteral("SELECT rowid, %3 FROM %1.%2 AS o WHERE %4 ORDER BY rowid")
                               .arg(SourceAlias, table, inCell.join(QStringLiteral(", ")),
                                    inCell.join(QStringLiteral(" OR ")));
    }

    // Source queries that list the long values the copied rows refer to.
    const QStringList &referenced() const { return referenced_; }

    void run()
    {
        if (copy_.columns.isEmpty())
            return;
        // The rows with a value in its cell, and which of their cells hold
        // one; typeof() reads no value's bytes, so listing them is cheap.
        struct CellRow
        {
            qint64 rowid;
            std::vector<bool> inCell; // per entry of cellColumns_
        };
        std::vector<CellRow> cellRows;
        if (!cellRowsSql_.isEmpty()) {
            Sqlite::Statement list(db_, cellRowsSql_);
            while (list.step()) {
                CellRow &row = cellRows.emplace_back(CellRow{list.column(0).toLongLong(), {}});
                for (int i = 0; i < int(cellColumns_.size()); ++i)
                    row.inCell.push_back(list.column(i + 1).toBool());
            }
        }
        Sqlite::Statement insert(db_, insertSql_);
        std::vector<std::unique_ptr<Sqlite::Statement>> points;
        for (const auto &[sourceColumn, targetColumn] : cellColumns_)
            points.push_back(std::make_unique<Sqlite::Statement>(
                db_, QStringLiteral("UPDATE main.%1 SET %2 = ? WHERE rowid = ?")
                         .arg(Sqlite::quoteIdentifier(copy_.table), Sqlite::quoteIdentifier(targetColumn))));
        constexpr qint64 first = std::numeric_limits<qint64>::min();
        constexpr qint64 last = std::numeric_limits<qint64>::max();
        qint64 from = first;
        for (const CellRow &row : cellRows) {
            if (row.rowid > from)
                copyRange(insert, from, row.rowid - 1);
            if (copyRange(insert, row.rowid, row.rowid)) {
                const qint64 target = sqlite3_last_insert_rowid(db_);
                for (std::size_t i = 0; i < points.size(); ++i) {
                    if (!row.inCell[i])
                        continue;
                    points[i]->bind(1, copyValue(cellColumns_[qsizetype(i)].first, row.rowid));
                    points[i]->bind(2, target);
                    points[i]->step();
                    points[i]->reset();
                }
            }
            if (row.rowid == last)
                return;
            from = row.rowid + 1;
        }
        copyRange(insert, from, last);
    }

private:
    // A value the source keeps in its cell, written as a new value here;
    // returns its number.
    qint64 copyValue(const QString &sourceColumn, qint64 rowid)
    {
        return LongValues::writePieces(db_, cells_.start(copy_.table, sourceColumn, rowid), [&](qint64 want) {
            const char *piece = cells_.next(want);
            writes_.wrote(want);
            return piece;
        });
    }

    // Returns whether any row arrived.
    bool copyRange(Sqlite::Statement &insert, qint64 from, qint64 to)
    {
        insert.bind(1, from);
        insert.bind(2, to);
        insert.step();
        insert.reset();
        return sqlite3_changes(db_) > 0;
    }

    sqlite3 *db_;
    const DatabaseFile::RowCopy &copy_;
    CellStream &cells_;
    WriteBehind &writes_;
    QList<std::pair<QString, QString>> cellColumns_;
    QStringList referenced_;
    QString insertSql_;
    QString cellRowsSql_;
};

} // namespace

void DatabaseFile::copyRowsFrom(const QString &sourcePath, const FileKey &sourceKey,
                                const QList<RowCopy> &copies)
{
    requireOpen(db_);
    AttachedSource source(db_, sourcePath, sourceKey);
    Sqlite::exec(db_, QStringLiteral("BEGIN"));
    try {
        // Values the source keeps in its cells are read on a handle of
        // their own, ahead of this one's writes.
        CellStream cells(sourcePath, sourceKey);
        WriteBehind writes(QString::fromUtf8(sqlite3_db_filename(db_, "main")));
        if (!LongValues::installed(db_))
            LongValues::install(db_);
        // Long values of the source come along under new numbers, after any
        // this file holds already.
        const bool sourceValues = LongValues::installed(db_, SourceAlias);
        qint64 offset = 0;
        if (sourceValues) {
            Sqlite::Statement top(db_, QStringLiteral("SELECT coalesce(max(ID), 0) FROM main.%1")
                                           .arg(Sqlite::quoteIdentifier(LongValues::valuesTable())));
            offset = top.step() ? top.column(0).toLongLong() : 0;
        }
        QStringList referenced;
        for (const RowCopy &copy : copies) {
            TableCopy table(db_, copy, sourceValues, offset, cells, writes);
            try {
                table.run();
            } catch (const DbError &e) {
                throw withoutAlias(e, copy.table);
            }
            referenced << table.referenced();
        }
        if (!referenced.isEmpty()) {
            const QString used = referenced.join(QStringLiteral(" UNION "));
            Sqlite::exec(db_, QStringLiteral("INSERT INTO main.%1 (ID, Size) SELECT ID + %3, Size FROM %2.%1 "
                                             "WHERE ID IN (%4)")
                                  .arg(Sqlite::quoteIdentifier(LongValues::valuesTable()), SourceAlias)
                                  .arg(offset).arg(used));
            Sqlite::exec(db_, QStringLiteral("INSERT INTO main.%1 (ID, Bytes) SELECT ID + %3, Bytes FROM %2.%1 "
                                             "WHERE ID / %4 IN (%5)")
                                  .arg(Sqlite::quoteIdentifier(LongValues::piecesTable()), SourceAlias)
                                  .arg(offset * LongValues::MaxPieces).arg(LongValues::MaxPieces).arg(used));
        }
        // Values this file itself still kept in its cells take the same form.
        LongValues::convertInlineValues(db_);
        ChangeStamps::carryFrom(db_, SourceAlias);
        Sqlite::exec(db_, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void DatabaseFile::moveLongValuesToPieces()
{
    requireOpen(db_);
    LongValues::upgradeOnOpen(db_);
}

qint64 DatabaseFile::rowCount(const QString &table) const
{
    requireOpen(db_);
    Sqlite::Statement count(db_, QStringLiteral("SELECT count(*) FROM %1").arg(Sqlite::quoteIdentifier(table)));
    return count.step() ? count.column(0).toLongLong() : 0;
}

void DatabaseFile::checkIntegrity() const
{
    requireOpen(db_);
    checkPages(db_, QStringLiteral("main"));
}

void DatabaseFile::checkLongValues() const
{
    requireOpen(db_);
    if (const qint64 incomplete = LongValues::incompleteValues(db_))
        throw DbError(DbError::Damaged,
                      QStringLiteral("The database file is damaged: %1 stored values are incomplete.").arg(incomplete));
}
