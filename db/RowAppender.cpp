/*
 * Inserts rows into any tables of the file inside one immediate transaction. The transaction opens
 * at construction and ends with commit() or, failing that, a rollback in the destructor. Insert
 * statements are cached per table and column list, and each table's long binary columns are read
 * from its schema once. Values for those columns, given as bytes or a Stream, are written in
 * pieces through LongValues. The row then stores the value that call returns, and the side tables
 * are installed at first need inside the same transaction.
 */
#include "RowAppender.h"

#include "Connection.h"
#include "LongValues.h"
#include "Sqlite.h"

#include <QHash>
#include <QSet>

#include <cstring>

struct RowAppender::Impl
{
    sqlite3 *db = nullptr;
    bool open = false;
    // Whether the LongValues side tables exist, so they are installed at most once per appender.
    bool sideTables = false;
    // One statement per table and column list.
    QHash<QString, std::shared_ptr<Sqlite::Statement>> statements;
    // The long binary columns of each table met so far.
    QHash<QString, QSet<QString>> longColumns;

    // Cached per table. Column 2 of table_info is the declared type and column 1 the name. Names
    // are lowercased so the lookup ignores case, and an unknown table gives an empty set.
    const QSet<QString> &longColumnsOf(const QString &table)
    {
        auto found = longColumns.find(table);
        if (found != longColumns.end())
            return *found;
        QSet<QString> columns;
        Sqlite::Statement info(db, QStringLiteral("PRAGMA table_info(%1)").arg(Sqlite::quoteIdentifier(table)));
        while (info.step())
            if (LongValues::isLongBinaryType(info.column(2).toString()))
                columns.insert(info.column(1).toString().toLower());
        return *longColumns.insert(table, columns);
    }
};

RowAppender::RowAppender(Connection &connection)
    : d(std::make_unique<Impl>())
{
    if (!connection.isOpen())
        throw DbError(DbError::ObjectClosed,
                      QStringLiteral("Operation is not allowed when the object is closed."));
    // Checked before BEGIN, so a refused write starts no transaction.
    connection.checkBeforeWrite();
    d->db = connection.handle();
    // Taken for writing at once, so a file that cannot be written fails
    // here rather than after the first rows.
    Sqlite::exec(d->db, QStringLiteral("BEGIN IMMEDIATE"));
    d->open = true;
    d->sideTables = LongValues::installed(d->db);
}

// Statements are finalized before the rollback. After commit() open is false and nothing is rolled
// back.
RowAppender::~RowAppender()
{
    d->statements.clear();
    if (d->open)
        sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

qint64 RowAppender::append(const QString &table, const QStringList &columns, const QVariantList &values)
{
    // Example: table "a" with columns b,c gives "a\nb\nc". The same columns in another order get a
    // statement of their own.
    const QString key = table + QLatin1Char('\n') + columns.join(QLatin1Char('\n'));
    std::shared_ptr<Sqlite::Statement> &insert = d->statements[key];
    if (!insert) {
        QStringList names;
        for (const QString &column : columns)
            names << Sqlite::quoteIdentifier(column);
        const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','));
        insert = std::make_shared<Sqlite::Statement>(
            d->db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(Sqlite::quoteIdentifier(table), names.join(QLatin1Char(',')), marks));
    }
    const QSet<QString> &longColumns = d->longColumnsOf(table);
    // Resets the cached statement from the previous row before rebinding.
    insert->reset();
    const auto writeLong = [this](qint64 size, const LongValues::Reader &read) {
        if (!d->sideTables) {
            LongValues::install(d->db);
            d->sideTables = true;
        }
        return LongValues::write(d->db, size, read);
    };
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // When values is shorter than columns, the missing ones are default-constructed QVariants.
        const QVariant &value = values.value(i);
        const bool longColumn = longColumns.contains(columns[i].toLower());
        if (longColumn && value.metaType() == QMetaType::fromType<Stream>()) {
            const Stream stream = value.value<Stream>();
            insert->bind(int(i) + 1, writeLong(stream.size, stream.read));
        } else if (longColumn && value.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = value.toByteArray();
            qint64 at = 0;
            // Each call copies at most max bytes from where the last stopped, and returns 0 once
            // the array is used up.
            insert->bind(int(i) + 1, writeLong(bytes.size(), [&](char *into, qint64 max) {
                             const qint64 n = std::min(max, bytes.size() - at);
                             std::memcpy(into, bytes.constData() + at, size_t(n));
                             at += n;
                             return n;
                         }));
        } else {
            insert->bind(int(i) + 1, value);
        }
    }
    insert->step();
    return sqlite3_last_insert_rowid(d->db);
}

QVariant RowAppender::streamed(qint64 size, std::function<qint64(char *into, qint64 max)> read)
{
    return QVariant::fromValue(Stream{size, std::move(read)});
}

// If COMMIT throws, open stays true, so the destructor rolls everything back.
void RowAppender::commit()
{
    d->statements.clear();
    Sqlite::exec(d->db, QStringLiteral("COMMIT"));
    d->open = false;
}

// True for any open transaction on the connection, whoever opened it.
bool RowAppender::inTransaction(Connection &connection)
{
    return connection.isOpen() && sqlite3_get_autocommit(connection.handle()) == 0;
}
