/*
 * Analyses a recordset's SELECT by preparing it and reading each result column's name, base table,
 * origin column and declared type, then decides whether exactly one table of the main file backs
 * it. When one does, the row id comes from that table's INTEGER PRIMARY KEY if the SELECT names
 * it, or is spliced into the select list under a private alias, provided the rewritten text still
 * prepares. loadSql wraps the original query, puts that row id first and swaps each long binary
 * column for a size expression from LongValues. oneRowSql and rangeSql append a row-id WHERE to
 * loadSql.
 */
#include "QueryShape.h"

#include "LongValues.h"
#include "Sqlite.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// The outer query refers to an injected row id by this name; rowidRef then holds it quoted.
const QString RowidAlias = QStringLiteral("__larkspen_rowid");

// A column named Date, in any case, wins over its declared type. Otherwise a fragment match
// decides: "BIGINT" or "DOUBLE PRECISION" give Number, while "VARCHAR" or an empty declaration
// give Text.
Criterion::Kind kindOf(const QString &name, const QString &declared)
{
    // The program keeps dates as m/d/yyyy text in columns named Date.
    if (name.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)
        return Criterion::Kind::Date;
    const QString t = declared.toUpper();
    for (const char *numeric : {"INT", "REAL", "FLOA", "DOUB", "NUM", "DEC", "BOOL", "BIT", "YESNO"})
        if (t.contains(QLatin1String(numeric)))
            return Criterion::Kind::Number;
    return Criterion::Kind::Text;
}

// The table's INTEGER PRIMARY KEY column (an alias of the row id), if any.
QString integerKeyOf(sqlite3 *db, const QString &table)
{
    // pk is a column's 1-based position in the primary key and 0 outside it, so counting non-zero
    // entries rejects composite keys: a key (a INTEGER, b) gives keys = 2 and an empty result.
    Sqlite::Statement info(db, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"));
    info.bind(1, table);
    QString key;
    int keys = 0;
    while (info.step()) {
        if (info.column(2).toInt() > 0) {
            ++keys;
            // Only a declared type of exactly INTEGER makes a primary key an alias of the row id,
            // so an INT or BIGINT key is not returned.
            if (info.column(1).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                key = info.column(0).toString();
        }
    }
    return keys == 1 ? key : QString();
}

// Puts the base table's row id in front of the select list; gives up (empty
// result) for forms where that would change the rows, like DISTINCT.
QString withRowid(const QString &sql, const QString &table)
{
    // The captured end of head is where the row id is spliced in: "SELECT a FROM t" becomes
    // "SELECT <t>.rowid AS <alias>, a FROM t". A query starting with WITH or a parenthesis does
    // not match, so nothing is injected.
    static const QRegularExpression head(QStringLiteral("^\\s*select\\s+"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression distinct(QStringLiteral("^\\s*select\\s+(distinct|all)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(sql);
    if (!m.hasMatch() || distinct.match(sql).hasMatch())
        return QString();
    return sql.left(m.capturedEnd()) + Sqlite::quoteIdentifier(table) + QStringLiteral(".rowid AS ")
           + Sqlite::quoteIdentifier(RowidAlias) + QStringLiteral(", ") + sql.mid(m.capturedEnd());
}

// The table of "SELECT * FROM t" or "SELECT a, b FROM t" with nothing
// more, unquoted; empty for any other form.
QString wholeTableName(const QString &sql)
{
    // name captures the table as a bare word, a double-quoted name or a bracketed one; column has
    // the same forms without a capture, so group 1 is always the table.
    const QString name = QStringLiteral("(\\w+|\"[^\"]+\"|\\[[^\\]]+\\])");
    const QString column = QStringLiteral("(?:\\w+|\"[^\"]+\"|\\[[^\\]]+\\])");
    // Anything after the table name other than one optional semicolon, such as an alias, a join or
    // a WHERE, makes the match fail.
    static const QRegularExpression plain(
        QStringLiteral("^\\s*select\\s+(?:\\*|%1(?:\\s*,\\s*%1)*)\\s+from\\s+%2\\s*;?\\s*$").arg(column, name),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = plain.match(sql);
    if (!m.hasMatch())
        return QString();
    // "SELECT * FROM [Items]" gives Items, and "SELECT a FROM \"My Table\";" gives My Table.
    const QString table = m.captured(1);
    const bool quoted = table.front() == QLatin1Char('"') || table.front() == QLatin1Char('[');
    return quoted ? table.mid(1, table.size() - 2) : table;
}

// Only checks that the rewritten SQL compiles; the statement is never stepped. sqlite3_finalize
// also accepts the null a failed prepare leaves.
bool prepares(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
    sqlite3_finalize(stmt);
    return rc == SQLITE_OK;
}

} // namespace

QueryShape QueryShape::analyse(sqlite3 *db, const QString &sql)
{
    QueryShape shape;
    QSet<QString> tables;
    {
        // The probe lives only in this block, so its statement is finished before integerKeyOf and
        // prepares run their own.
        Sqlite::Statement probe(db, sql);
        sqlite3_stmt *st = probe.get();
        const int n = sqlite3_column_count(st);
        // A statement with no result columns, such as an UPDATE, or any statement that writes is
        // refused.
        if (n == 0 || !sqlite3_stmt_readonly(st))
            throw DbError(DbError::InvalidArgument,
                          QStringLiteral("A recordset needs a SELECT that returns columns."));
        for (int i = 0; i < n; ++i) {
            Column c;
            c.name = QString::fromUtf8(sqlite3_column_name(st, i));
            const char *table = sqlite3_column_table_name(st, i);
            const char *origin = sqlite3_column_origin_name(st, i);
            const char *schema = sqlite3_column_database_name(st, i);
            const char *declared = sqlite3_column_decltype(st, i);
            // Only a column read straight from a table in the main schema gets an origin. A
            // computed expression has no table, so it keeps an empty origin and adds nothing to
            // tables.
            if (table && origin && schema && qstrcmp(schema, "main") == 0) {
                c.origin = QString::fromUtf8(origin);
                tables.insert(QString::fromUtf8(table));
            } else if (table) {
                tables.insert(QStringLiteral("\x01other")); // another file: never written
            }
            const QString decl = declared ? QString::fromUtf8(declared) : QString();
            c.declared = declared != nullptr;
            // A long binary type gives the Binary kind even for a column named Date.
            c.longBinary = LongValues::isLongBinaryType(decl);
            c.kind = c.longBinary ? Criterion::Kind::Binary : kindOf(c.name, decl);
            shape.columns.push_back(c);
        }
    }

    // Column names must be unique for the loading query to pick them out.
    QSet<QString> names;
    // Names are compared lower-cased, so "ID" and "id" from a join count as one: two columns, one
    // name, and uniqueNames is false.
    for (const Column &c : shape.columns)
        names.insert(c.name.toLower());
    const bool uniqueNames = names.size() == qsizetype(shape.columns.size());

    // inner is nested inside "FROM ( … )", where a trailing semicolon would end the statement
    // early.
    QString inner = sql.trimmed();
    while (inner.endsWith(QLatin1Char(';')))
        inner = inner.chopped(1).trimmed();
    QString keyName;
    // Writing needs exactly one source table. A join of two tables, a column from another file, or
    // only computed columns (tables empty) leave table empty and the recordset read-only.
    if (tables.size() == 1 && uniqueNames) {
        const QString table = *tables.begin();
        const QString key = integerKeyOf(db, table);
        // The key is referred to by the SELECT's own name: "SELECT ID AS Num FROM t", with ID the
        // INTEGER PRIMARY KEY, gives keyName Num.
        for (const Column &c : shape.columns)
            if (!key.isEmpty() && c.origin.compare(key, Qt::CaseInsensitive) == 0)
                keyName = c.name;
        if (!keyName.isEmpty()) {
            shape.table = table;
            shape.rowidRef = Sqlite::quoteIdentifier(keyName);
        } else {
            // If the rewritten text does not prepare, the query stays read-only. Examples are
            // "FROM t AS x", where t.rowid cannot be named, or a view whose columns report its
            // base table t.
            const QString injected = withRowid(inner, table);
            if (!injected.isEmpty() && prepares(db, injected)) {
                inner = injected;
                shape.table = table;
                shape.rowidRef = Sqlite::quoteIdentifier(RowidAlias);
            }
        }
        for (Column &c : shape.columns) {
            c.key = !key.isEmpty() && c.origin.compare(key, Qt::CaseInsensitive) == 0;
            // The key column identifies the row, so it is never writable; computed columns are not
            // writable either.
            c.writable = !shape.table.isEmpty() && !c.origin.isEmpty() && !c.key;
        }
    }

    if (!uniqueNames) {
        // Rare (a join naming two columns alike): read as written, read-only,
        // long binary values included.
        for (Column &c : shape.columns)
            c.longBinary = false;
        // Returned before a row id is added to the select list: hasRowid stays false and table
        // stays empty, because the block above needs unique names.
        shape.loadSql = sql;
        return shape;
    }

    // Whether the side tables exist decides which size expression LongValues builds for each long
    // binary column.
    const bool sideTables = LongValues::installed(db);
    QStringList select;
    if (!shape.table.isEmpty()) {
        // loadSql's columns are the row id, then every SELECT column in its own order.
        shape.hasRowid = true;
        select << shape.rowidRef;
    }
    for (const Column &c : shape.columns) {
        const QString q = Sqlite::quoteIdentifier(c.name);
        select << (c.longBinary ? LongValues::sizeSql(q, sideTables) : q);
    }
    // The outer select names the inner query's columns, which is why their names had to be unique.
    // The newline before ")" keeps a trailing "--" comment in inner from swallowing the
    // parenthesis.
    shape.loadSql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM (")
                    + inner + QStringLiteral("\n)");
    // Only a table read directly: a view of the same columns may sort or filter.
    shape.wholeTable = shape.hasRowid && wholeTableName(sql).compare(shape.table, Qt::CaseInsensitive) == 0
                       && std::all_of(shape.columns.begin(), shape.columns.end(),
                                      [](const Column &c) { return !c.origin.isEmpty(); });
    return shape;
}

QString QueryShape::oneRowSql() const
{
    // loadSql has no WHERE of its own, so this one filters on the outer rowidRef column.
    return loadSql + QStringLiteral(" WHERE ") + rowidRef + QStringLiteral(" = ?");
}

QString QueryShape::rangeSql() const
{
    // Both ends are inclusive: binding 1 and 500 reads row ids 1 through 500.
    return loadSql + QStringLiteral(" WHERE ") + rowidRef + QStringLiteral(" BETWEEN ?1 AND ?2");
}

// One flag per column, true where loadSql reads a byte length in place of the bytes.
std::vector<bool> QueryShape::blobSizes() const
{
    std::vector<bool> sizes;
    for (const Column &c : columns)
        sizes.push_back(c.longBinary);
    return sizes;
}

// The test uses origin, so a computed column named Description does not count, while a base column
// renamed with AS still does.
std::vector<bool> QueryShape::searchedWhole() const
{
    std::vector<bool> searched;
    for (const Column &c : columns) {
        const bool named = c.origin.compare(QLatin1String("Description"), Qt::CaseInsensitive) == 0
                           || c.origin.compare(QLatin1String("Category"), Qt::CaseInsensitive) == 0;
        searched.push_back(named && !c.longBinary && c.kind == Criterion::Kind::Text);
    }
    return searched;
}
