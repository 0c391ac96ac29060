/*
 * Keeps long binary values outside their rows. A Values row holds each value's number and size,
 * and Pieces rows hold its bytes in chunks of at most PieceSize, with IDs that encode the value
 * and the piece index. Writers insert the Values row first and then feed pieces from a Reader or a
 * PieceSource; readers open pieces as blobs and walk them by offset. Per-column triggers made by
 * install() drop a value when its row goes or its cell changes. upgradeOnOpen() installs
 * everything and converts cells that still hold bytes, inside one immediate transaction.
 */
#include "LongValues.h"

#include "Sqlite.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

namespace {

const QString Values = QStringLiteral("LarkspenLongValues");
const QString Pieces = QStringLiteral("LarkspenLongPieces");

struct LongColumn {
    QString table;
    QString column;
};

// Every long binary column of the file's own tables.
QList<LongColumn> longColumns(sqlite3 *db)
{
    QStringList tables;
    {
        // The side tables and the engine's own sqlite_ tables are left out. ESCAPE makes the
        // underscore literal, since in LIKE it matches any one character.
        Sqlite::Statement list(db, QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'table' "
                                                  "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name NOT IN (?, ?)"));
        list.bind(1, Values);
        list.bind(2, Pieces);
        while (list.step())
            tables << list.column(0).toString();
    }
    QList<LongColumn> found;
    for (const QString &table : tables) {
        Sqlite::Statement info(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
        info.bind(1, table);
        while (info.step())
            if (LongValues::isLongBinaryType(info.column(1).toString()))
                found.append({table, info.column(0).toString()});
    }
    return found;
}

// The statements that drop the value an old cell referred to.
QString dropOldValue(const QString &quotedColumn)
{
    // Value 3 owns piece IDs 3 * MaxPieces through 4 * MaxPieces - 1, so one range delete removes
    // all its pieces, however many there are.
    return QStringLiteral("DELETE FROM %1 WHERE ID >= old.%3 * %4 AND ID < (old.%3 + 1) * %4; "
                          "DELETE FROM %2 WHERE ID = old.%3;")
        .arg(Sqlite::quoteIdentifier(Pieces), Sqlite::quoteIdentifier(Values), quotedColumn)
        .arg(LongValues::MaxPieces);
}

// An open handle on one piece; moved from piece to piece with reopen.
class PieceHandle
{
public:
    // One blob handle serves every piece: open() moves it to another row of the same column with
    // reopen after the first open, and the destructor closes it once.
    explicit PieceHandle(sqlite3 *db) : db_(db) {}
    ~PieceHandle() { sqlite3_blob_close(blob_); }
    PieceHandle(const PieceHandle &) = delete;
    PieceHandle &operator=(const PieceHandle &) = delete;

    // Returns the piece's length.
    qint64 open(qint64 id)
    {
        const int rc = blob_ ? sqlite3_blob_reopen(blob_, id)
                             : sqlite3_blob_open(db_, "main", Pieces.toUtf8().constData(), "Bytes", id, 0, &blob_);
        // The low byte strips extended codes. A missing piece row comes back as SQLITE_ERROR and
        // is reported as damage, not as a generic engine error.
        if ((rc & 0xff) == SQLITE_ERROR) // no such row
            throw DbError(DbError::Damaged, QStringLiteral("The database file is damaged: a stored value is incomplete."));
        Sqlite::check(db_, rc);
        return sqlite3_blob_bytes(blob_);
    }
    void read(char *into, qint64 n, qint64 offset)
    {
        Sqlite::check(db_, sqlite3_blob_read(blob_, into, int(n), int(offset)));
    }

private:
    sqlite3 *db_;
    sqlite3_blob *blob_ = nullptr;
};

} // namespace

bool LongValues::isLongBinaryType(const QString &declared)
{
    return declared.contains(QLatin1String("BLOB"), Qt::CaseInsensitive)
           || declared.contains(QLatin1String("BINARY"), Qt::CaseInsensitive);
}

QString LongValues::valuesTable()
{
    return Values;
}

QString LongValues::piecesTable()
{
    return Pieces;
}

bool LongValues::installed(sqlite3 *db, const QString &schema)
{
    Sqlite::Statement probe(db, QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type = 'table' "
                                               "AND name IN (?, ?)").arg(Sqlite::quoteIdentifier(schema)));
    probe.bind(1, Values);
    probe.bind(2, Pieces);
    return probe.step() && probe.column(0).toInt() == 2;
}

void LongValues::install(sqlite3 *db)
{
    // IF NOT EXISTS on every statement lets install() run again on a file that already has some of
    // the tables or triggers.
    Sqlite::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (ID INTEGER PRIMARY KEY, Size INTEGER);"
                                    "CREATE TABLE IF NOT EXISTS %2 (ID INTEGER PRIMARY KEY, Bytes BLOB);")
                         .arg(Sqlite::quoteIdentifier(Values), Sqlite::quoteIdentifier(Pieces)));
    for (const LongColumn &c : longColumns(db)) {
        const QString table = Sqlite::quoteIdentifier(c.table);
        const QString column = Sqlite::quoteIdentifier(c.column);
        const QString name = c.table + QLatin1Char('_') + c.column;
        // Only a cell holding an integer refers to a stored value, so deleting rows whose cells
        // hold inline bytes or Null drops nothing.
        Sqlite::exec(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 "
                                        "WHEN typeof(old.%3) = 'integer' BEGIN %4 END;")
                             .arg(Sqlite::quoteIdentifier(QStringLiteral("LarkspenDrop_") + name), table, column,
                                  dropOldValue(column)));
        // The trigger fires only when the reference really changes, so writing the same number
        // back keeps its value.
        Sqlite::exec(db, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %3 ON %2 "
                                        "WHEN typeof(old.%3) = 'integer' AND old.%3 IS NOT new.%3 BEGIN %4 END;")
                             .arg(Sqlite::quoteIdentifier(QStringLiteral("LarkspenReplace_") + name), table, column,
                                  dropOldValue(column)));
    }
}

void LongValues::convertInlineValues(sqlite3 *db)
{
    for (const LongColumn &c : longColumns(db)) {
        const QString table = Sqlite::quoteIdentifier(c.table);
        const QString column = Sqlite::quoteIdentifier(c.column);
        // Rowids are gathered and the SELECT closed before any update, so the table is not changed
        // under an open scan of it.
        std::vector<qint64> rows;
        {
            Sqlite::Statement list(db, QStringLiteral("SELECT rowid FROM %1 WHERE typeof(%2) = 'blob'").arg(table, column));
            while (list.step())
                rows.push_back(list.column(0).toLongLong());
        }
        Sqlite::Statement point(db, QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(table, column));
        for (qint64 rowid : rows) {
            // Each inline blob becomes a new value and the cell gets its number. The update
            // trigger tests typeof(old) = 'integer', which is false for a blob cell, so nothing is
            // dropped.
            point.bind(1, writeFromCell(db, QStringLiteral("main"), c.table, c.column, rowid));
            point.bind(2, rowid);
            point.step();
            point.reset();
        }
    }
}

qint64 LongValues::writeFromCell(sqlite3 *db, const QString &schema, const QString &table, const QString &column,
                                 qint64 rowid)
{
    sqlite3_blob *blob = nullptr;
    const int rc = sqlite3_blob_open(db, schema.toUtf8().constData(), table.toUtf8().constData(),
                                     column.toUtf8().constData(), rowid, 0, &blob);
    // The closer closes the blob on every exit, including a throw from check or from write.
    std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob *)> closer(blob, sqlite3_blob_close);
    Sqlite::check(db, rc);
    const qint64 total = sqlite3_blob_bytes(blob);
    qint64 done = 0;
    return write(db, total, [&](char *into, qint64 max) {
        const qint64 n = std::min(max, total - done);
        Sqlite::check(db, sqlite3_blob_read(blob, into, int(n), int(done)));
        done += n;
        return n;
    });
}

void LongValues::upgradeOnOpen(sqlite3 *db)
{
    // An installed file skips the transaction below, so opening it takes no write lock.
    if (installed(db))
        return;
    try {
        // IMMEDIATE takes the write lock at once, so a file that cannot be written fails here,
        // before any change, and ends up in the catch.
        Sqlite::exec(db, QStringLiteral("BEGIN IMMEDIATE"));
        install(db);
        convertInlineValues(db);
        Sqlite::exec(db, QStringLiteral("COMMIT"));
        // The cells' old bytes are free pages now: give them back, or the
        // file would keep twice its size until the next compaction.
        sqlite3_exec(db, "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr);
    } catch (const DbError &) {
        // A file that cannot be written (or not now) keeps its values where
        // they are; they read the same, and a later write installs the tables.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

QString LongValues::sizeSql(const QString &quotedColumn, bool sideTables)
{
    // octet_length() of a blob reads only the record header, never the bytes.
    if (!sideTables)
        return QStringLiteral("octet_length(%1)").arg(quotedColumn);
    // An integer cell is a value number, so its size comes from the Values row; a blob cell is
    // measured in place.
    return QStringLiteral("CASE typeof(%1) WHEN 'integer' THEN (SELECT Size FROM %2 WHERE ID = %1) "
                          "ELSE octet_length(%1) END")
        .arg(quotedColumn, Sqlite::quoteIdentifier(Values));
}

qint64 LongValues::write(sqlite3 *db, qint64 size, const Reader &read)
{
    // One buffer for every piece.
    std::unique_ptr<char[]> buffer;
    qint64 done = 0;
    return writePieces(db, size, [&](qint64 want) {
        // The buffer is allocated on the first piece and sized min(size, PieceSize), so a 100-byte
        // value takes 100 bytes, not a mebibyte. A zero-byte value never calls next, so it
        // allocates nothing.
        if (!buffer)
            buffer.reset(new char[size_t(std::min(size, PieceSize))]);
        qint64 got = 0;
        // A Reader may give fewer bytes than asked, so it is called until the piece is full. A
        // result of 0 or less before that means the source ran short.
        while (got < want) {
            const qint64 n = read(buffer.get() + got, want - got);
            if (n <= 0)
                throw DbError(DbError::InvalidArgument,
                              QStringLiteral("Cannot store long binary data: the source ended after %1 of %2 bytes.")
                                  .arg(done + got).arg(size));
            got += n;
        }
        done += want;
        // The same buffer comes back each time, which meets the PieceSource rule: its bytes stay
        // valid until the next call overwrites them.
        return static_cast<const char *>(buffer.get());
    });
}

qint64 LongValues::writePieces(sqlite3 *db, qint64 size, const PieceSource &next)
{
    // PieceSize * MaxPieces is 2^40 bytes. Within that limit a value has at most MaxPieces pieces,
    // so its piece IDs never reach the next value's range.
    if (size < 0 || size > PieceSize * MaxPieces)
        throw DbError(DbError::TooBig, QStringLiteral("A value of %L1 bytes cannot be stored.").arg(size));
    qint64 value = 0;
    {
        Sqlite::Statement head(db, QStringLiteral("INSERT INTO %1 (Size) VALUES (?)").arg(Sqlite::quoteIdentifier(Values)));
        head.bind(1, size);
        head.step();
        // The Values row goes in first because its rowid is the value's number, and every piece ID
        // is built from it.
        value = sqlite3_last_insert_rowid(db);
    }
    // A zero-length value is a Values row with no pieces; incompleteValues finds a sum of 0, which
    // matches its Size of 0.
    if (size == 0)
        return value;
    Sqlite::Statement piece(db, QStringLiteral("INSERT INTO %1 (ID, Bytes) VALUES (?, ?)").arg(Sqlite::quoteIdentifier(Pieces)));
    qint64 done = 0;
    for (qint64 index = 0; done < size; ++index) {
        const qint64 want = std::min(size - done, PieceSize);
        const char *bytes = next(want);
        // For example, value 7's third piece (index 2) gets ID 7 * 1048576 + 2 = 7340034.
        Sqlite::check(db, sqlite3_bind_int64(piece.get(), 1, value * MaxPieces + index));
        // SQLITE_STATIC binds the bytes without a copy. The step below runs before next is called
        // again, while they are still readable.
        Sqlite::check(db, sqlite3_bind_blob64(piece.get(), 2, bytes, sqlite3_uint64(want), SQLITE_STATIC));
        piece.step();
        sqlite3_reset(piece.get());
        done += want;
    }
    return value;
}

qint64 LongValues::referenceOf(sqlite3 *db, const QString &table, const QString &column, qint64 rowid)
{
    // typeof() leaves the bytes of an inline value unread.
    const QString c = Sqlite::quoteIdentifier(column);
    // The CASE yields Null for a cell holding inline bytes or Null. Both become -1 below, as does
    // a missing row.
    Sqlite::Statement ref(db, QStringLiteral("SELECT CASE WHEN typeof(%1) = 'integer' THEN %1 END FROM %2 WHERE rowid = ?")
                                  .arg(c, Sqlite::quoteIdentifier(table)));
    ref.bind(1, rowid);
    if (!ref.step())
        return -1;
    const QVariant v = ref.column(0);
    return v.isNull() ? -1 : v.toLongLong();
}

qint64 LongValues::incompleteValues(sqlite3 *db)
{
    if (!installed(db))
        return 0;
    // length() of a blob comes from its cell's header: no piece's bytes are read.
    Sqlite::Statement q(db, QStringLiteral("SELECT count(*) FROM %1 AS v WHERE v.Size IS NOT "
                                           "(SELECT coalesce(sum(length(p.Bytes)), 0) FROM %2 AS p "
                                           "WHERE p.ID BETWEEN v.ID * %3 AND v.ID * %3 + %3 - 1)")
                                .arg(Sqlite::quoteIdentifier(Values), Sqlite::quoteIdentifier(Pieces))
                                .arg(MaxPieces));
    // A value's pieces are those with IDs from v.ID * MaxPieces to v.ID * MaxPieces + MaxPieces -
    // 1. IS NOT also counts a value whose Size is Null.
    return q.step() ? q.column(0).toLongLong() : 0;
}

qint64 LongValues::size(sqlite3 *db, qint64 value)
{
    Sqlite::Statement q(db, QStringLiteral("SELECT Size FROM %1 WHERE ID = ?").arg(Sqlite::quoteIdentifier(Values)));
    q.bind(1, value);
    if (!q.step())
        throw DbError(DbError::Damaged, QStringLiteral("The database file is damaged: a stored value is missing."));
    return q.column(0).toLongLong();
}

void LongValues::read(sqlite3 *db, qint64 value, qint64 offset, qint64 size, char *into)
{
    PieceHandle piece(db);
    while (size > 0) {
        // For example, reading at offset 1.5 MiB starts in piece 1 at 512 KiB in and runs to that
        // piece's end, then goes on in piece 2 from its start.
        const qint64 index = offset / PieceSize;
        const qint64 within = offset % PieceSize;
        const qint64 length = piece.open(value * MaxPieces + index);
        const qint64 n = std::min(size, length - within);
        // A piece that ends at or before the read's start within it means the stored bytes stop
        // short of what size asks for.
        if (n <= 0)
            throw DbError(DbError::Damaged, QStringLiteral("The database file is damaged: a stored value is incomplete."));
        piece.read(into, n, within);
        into += n;
        offset += n;
        size -= n;
    }
}
