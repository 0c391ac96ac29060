#include "RowOrder.h"

#include "AsciiText.h"
#include "DbError.h"
#include "RowStore.h"

#include <algorithm>

namespace {

// A row's sort key in one column, worked out once per sort.
struct SortValue {
    quint8 rank = 0; // 0 Null, 1 number or date, 2 text
    bool ascii = true;
    double number = 0;
    // First eight bytes of an ASCII text, lower-cased, big-endian: most
    // comparisons end here without touching the text.
    quint64 prefix = 0;
};

int compareText(const RowStore &store, const RowStore::Cell &a, bool asciiA, const RowStore::Cell &b, bool asciiB)
{
    const char *pa = store.bytes(a);
    const char *pb = store.bytes(b);
    if (asciiA && asciiB) {
        const quint32 n = std::min(a.size, b.size);
        for (quint32 i = 0; i < n; ++i) {
            const unsigned char x = AsciiText::lower(static_cast<unsigned char>(pa[i]));
            const unsigned char y = AsciiText::lower(static_cast<unsigned char>(pb[i]));
            if (x != y)
                return x < y ? -1 : 1;
        }
        return a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
    }
    return QString::compare(QString::fromUtf8(pa, qsizetype(a.size)), QString::fromUtf8(pb, qsizetype(b.size)),
                            Qt::CaseInsensitive);
}

std::vector<SortValue> sortValues(const RowStore &store, int column, Criterion::Kind kind)
{
    std::vector<SortValue> values(size_t(store.rowCount()));
    for (int row = 0; row < store.rowCount(); ++row) {
        const RowStore::Cell &c = store.cell(row, column);
        SortValue &v = values[size_t(row)];
        switch (c.type) {
        case RowStore::Cell::Integer:
            v.rank = 1;
            v.number = double(c.integer);
            break;
        case RowStore::Cell::Real:
            v.rank = 1;
            v.number = c.real;
            break;
        case RowStore::Cell::Text:
        case RowStore::Cell::Bytes: {
            v.rank = 2;
            v.ascii = AsciiText::isAscii(store.bytes(c), c.size);
            if (v.ascii) {
                const char *p = store.bytes(c);
                for (quint32 i = 0; i < 8; ++i)
                    v.prefix = (v.prefix << 8) | (i < c.size ? AsciiText::lower(static_cast<unsigned char>(p[i])) : 0);
            }
            if (kind == Criterion::Kind::Text)
                break;
            const QString text = QString::fromUtf8(store.bytes(c), qsizetype(c.size));
            if (kind == Criterion::Kind::Date) {
                const qint64 day = Criterion::parseDate(text);
                if (day >= 0) {
                    v.rank = 1;
                    v.number = double(day);
                }
            } else {
                bool ok = false;
                const double d = text.trimmed().toDouble(&ok);
                if (ok) {
                    v.rank = 1;
                    v.number = d;
                }
            }
            break;
        }
        default:
            break;
        }
    }
    return values;
}

} // namespace

std::vector<RowOrder::Key> RowOrder::parse(const QString &sort, const std::vector<QueryShape::Column> &columns)
{
    std::vector<Key> keys;
    for (QString part : sort.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        bool descending = false;
        const qsizetype blank = part.lastIndexOf(QLatin1Char(' '));
        if (blank > 0) {
            const QString word = part.mid(blank + 1);
            if (word.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0
                || word.compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0) {
                descending = word.size() == 4;
                part = part.left(blank).trimmed();
            }
        }
        if (part.startsWith(QLatin1Char('[')) && part.endsWith(QLatin1Char(']')))
            part = part.mid(1, part.size() - 2);
        int found = -1;
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name.compare(part, Qt::CaseInsensitive) == 0) {
                found = int(i);
                break;
            }
        if (found < 0)
            throw DbError(DbError::UnknownField, QStringLiteral("Cannot sort: there is no column '%1'.").arg(part));
        if (columns[size_t(found)].longBinary)
            throw DbError(DbError::InvalidArgument,
                          QStringLiteral("Cannot sort on '%1': it holds long binary data.").arg(part));
        keys.push_back({found, descending});
    }
    return keys;
}

void RowOrder::sort(std::vector<int> &rows, const RowStore &store, const std::vector<Key> &keys,
                    const std::vector<QueryShape::Column> &columns)
{
    if (keys.empty())
        return;
    std::vector<std::vector<SortValue>> values;
    for (const Key &k : keys)
        values.push_back(sortValues(store, k.column, columns[size_t(k.column)].kind));

    // The first key travels with the row number in one array, so the sort
    // mostly compares neighbouring memory. Rows come in read order, so
    // breaking ties by row number keeps equal keys in that order without
    // the cost of a stable sort.
    struct Entry {
        SortValue first;
        int row;
    };
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (int r : rows)
        entries.push_back({values[0][size_t(r)], r});

    const auto compare = [&](size_t key, const SortValue &va, int a, const SortValue &vb, int b) {
        if (va.rank != vb.rank)
            return va.rank < vb.rank ? -1 : 1;
        if (va.rank == 1)
            return va.number < vb.number ? -1 : (va.number > vb.number ? 1 : 0);
        if (va.rank == 2 && va.ascii && vb.ascii && va.prefix != vb.prefix)
            return va.prefix < vb.prefix ? -1 : 1;
        if (va.rank == 2)
            return compareText(store, store.cell(a, keys[key].column), va.ascii, store.cell(b, keys[key].column), vb.ascii);
        return 0;
    };
    std::sort(entries.begin(), entries.end(), [&](const Entry &x, const Entry &y) {
        int cmp = compare(0, x.first, x.row, y.first, y.row);
        if (cmp != 0)
            return keys[0].descending ? cmp > 0 : cmp < 0;
        for (size_t i = 1; i < keys.size(); ++i) {
            cmp = compare(i, values[i][size_t(x.row)], x.row, values[i][size_t(y.row)], y.row);
            if (cmp != 0)
                return keys[i].descending ? cmp > 0 : cmp < 0;
        }
        return x.row < y.row;
    });
    for (size_t i = 0; i < entries.size(); ++i)
        rows[i] = entries[i].row;
}
