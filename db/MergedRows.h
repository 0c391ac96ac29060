#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>

struct sqlite3;

namespace Sqlite {
class Statement;
}

// One table's rows as a merge of two copies of the database sees them (see
// DatabaseMerge): the columns both copies have, a row read from either,
// two rows compared (long values by their bytes), and a row written into the
// open file with its long values copied into its side tables. Statements are
// prepared once per merge: a table's triggers make each one costly to
// prepare, and a merge of many changes runs them many times.
class MergedRows
{
public:
    // `recordHere` gives the ID in the open file of the other copy's record,
    // for a document's RecID (0: none).
    MergedRows(sqlite3 *to, sqlite3 *from, const QString &table, std::function<qint64(qint64)> recordHere);
    ~MergedRows();
    MergedRows(const MergedRows &) = delete;
    MergedRows &operator=(const MergedRows &) = delete;

    // The position of a column in a row read here, or -1.
    int column(const QString &name) const;
    // A long binary cell reads as its value's number, or its bytes in an
    // older file.
    QVariantList read(sqlite3 *db, qint64 rowid) const;
    // `mine` read from the open file, `theirs` from the other copy.
    bool sameContent(const QVariantList &mine, const QVariantList &theirs) const;
    // Writes a row read from `source` (either copy); returns its new ID.
    qint64 insert(const QVariantList &row, sqlite3 *source);
    // Writes the other copy's row over the row `rowid` of the open file.
    void update(qint64 rowid, const QVariantList &row);

    // A statement on either handle, prepared on first use and reset.
    Sqlite::Statement &statement(sqlite3 *db, const QString &sql) const;

private:
    struct Column {
        QString name;
        bool longBinary = false;
    };

    QVariantList targetValues(const QVariantList &row, sqlite3 *source) const;
    bool sameLongValue(const QVariant &mine, const QVariant &theirs) const;

    sqlite3 *to_;
    sqlite3 *from_;
    QString table_;
    std::function<qint64(qint64)> recordHere_;
    QList<Column> columns_;
    QString readSql_;
    QString insertSql_;
    QString updateSql_;
    mutable std::map<std::pair<sqlite3 *, QString>, std::unique_ptr<Sqlite::Statement>> statements_;
};
