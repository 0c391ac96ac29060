#include "RowOrder.h"

#include "AsciiText.h"
#include "DbError.h"
#include "RowStore.h"

#include <algorithm>
#include <bit>
#include <deque>

namespace {

// A row's sort key in one column, worked out once per sort. Text is kept as
// lower-case bytes: ASCII straight from the store (lowered as it is read),
// anything else case-folded first. Folded UTF-8 compares bytewise in the order
// of its code points, the order a case-insensitive comparison gives.
struct SortValue {
    quint8 rank = 0; // 0 Null, 1 number or date, 2 text
    quint32 size = 0;
    double number = 0;
    const char *text = nullptr;
};

struct Entry {
    quint64 key; // what the current pass orders by
    int row;
    quint32 size = 0;             // of the text being sorted by
    const char *text = nullptr;   // read from the entry: one memory access less per row and pass
};
using Iter = std::vector<Entry>::iterator;

std::vector<SortValue> sortValues(const RowStore &store, int column, Criterion::Kind kind,
                                  std::deque<QByteArray> &folded)
{
    std::vector<SortValue> values(size_t(store.rowCount()));
    for (int row = 0; row < store.rowCount(); ++row) {
        const RowStore::Cell c = store.cell(row, column);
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
            v.text = c.bytes;
            v.size = c.size;
            if (!c.ascii) {
                folded.push_back(QString::fromUtf8(c.bytes, qsizetype(c.size)).toCaseFolded().toUtf8());
                v.text = folded.back().constData();
                v.size = quint32(folded.back().size());
            }
            if (kind == Criterion::Kind::Text)
                break;
            const QString text = QString::fromUtf8(c.bytes, qsizetype(c.size));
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
        if (v.number == 0)
            v.number = 0; // -0 and 0 are one key
    }
    return values;
}

// Bits of a double that order as the double does.
quint64 orderedBits(double d)
{
    const quint64 bits = std::bit_cast<quint64>(d);
    return (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
}

// Eight bytes of a text from `offset` on, lower-cased, big-endian, padded
// with zeros: most rows part company within the first one or two of these.
quint64 word(const Entry &e, size_t offset)
{
    quint64 w = 0;
    for (size_t i = 0; i < 8; ++i) {
        const size_t at = offset + i;
        w = (w << 8) | (at < e.size ? AsciiText::lower(static_cast<unsigned char>(e.text[at])) : 0);
    }
    return w;
}

// The texts of a large table lie far apart in memory: asking for the ones a
// few entries ahead lets their reads overlap instead of waiting one by one.
void keysAt(Iter begin, Iter end, size_t offset)
{
    constexpr std::ptrdiff_t Ahead = 16;
    for (Iter e = begin; e != end; ++e) {
        if (end - e > Ahead)
            __builtin_prefetch(e[Ahead].text + offset);
        e->key = word(*e, offset);
    }
}

template <typename Key>
void sortBy(Iter begin, Iter end, bool descending, Key key)
{
    if (descending)
        std::sort(begin, end, [&](const Entry &a, const Entry &b) { return key(b) < key(a); });
    else
        std::sort(begin, end, [&](const Entry &a, const Entry &b) { return key(a) < key(b); });
}

// Calls visit(first, last) for each run of entries with equal key.
template <typename Key, typename Visit>
void forEachRun(Iter begin, Iter end, Key key, Visit visit)
{
    for (Iter run = begin; run != end;) {
        Iter next = run + 1;
        while (next != end && key(*next) == key(*run))
            ++next;
        if (next - run > 1)
            visit(run, next);
        run = next;
    }
}

// Sorts by each key in turn, only ever looking further where rows are still
// tied: entries carry the part of the key being compared, so each pass sorts
// small records in one array.
class Sorter
{
public:
    Sorter(const RowStore &store, const std::vector<RowOrder::Key> &keys,
           const std::vector<QueryShape::Column> &columns)
        : keys_(keys)
    {
        for (const RowOrder::Key &k : keys)
            values_.push_back(sortValues(store, k.column, columns[size_t(k.column)].kind, folded_));
    }

    // Equal keys keep the order of the row numbers.
    void sort(Iter begin, Iter end, size_t key)
    {
        if (end - begin < 2)
            return;
        if (key == keys_.size()) {
            std::sort(begin, end, [](const Entry &a, const Entry &b) { return a.row < b.row; });
            return;
        }
        const std::vector<SortValue> &values = values_[key];
        const bool descending = keys_[key].descending;
        const auto rank = [&](const Entry &e) { return values[size_t(e.row)].rank; };
        // Nulls, then numbers, then texts (the other way round descending).
        const auto place = [&](quint8 r) { return descending ? 2 - r : r; };
        const Iter second = std::partition(begin, end, [&](const Entry &e) { return place(rank(e)) == 0; });
        const Iter third = std::partition(second, end, [&](const Entry &e) { return place(rank(e)) == 1; });
        for (auto [from, to] : {std::pair{begin, second}, std::pair{second, third}, std::pair{third, end}}) {
            if (to - from < 2)
                continue;
            switch (rank(*from)) {
            case 0:
                sort(from, to, key + 1);
                break;
            case 1:
                for (Iter e = from; e != to; ++e)
                    e->key = orderedBits(values[size_t(e->row)].number);
                sortBy(from, to, descending, [](const Entry &e) { return e.key; });
                forEachRun(from, to, [](const Entry &e) { return e.key; },
                           [&](Iter a, Iter b) { sort(a, b, key + 1); });
                break;
            default:
                sortText(from, to, key);
                break;
            }
        }
    }

private:
    // Eight bytes at a time, deeper only within runs still equal; a run whose
    // texts all end there goes by length (the shorter first), then by the
    // next key.
    void sortText(Iter begin, Iter end, size_t key)
    {
        const std::vector<SortValue> &values = values_[key];
        const bool descending = keys_[key].descending;
        for (Iter e = begin; e != end; ++e) {
            e->text = values[size_t(e->row)].text;
            e->size = values[size_t(e->row)].size;
        }
        struct Task {
            Iter begin, end;
            size_t offset;
        };
        std::vector<Task> tasks{{begin, end, 0}};
        while (!tasks.empty()) {
            const Task t = tasks.back();
            tasks.pop_back();
            keysAt(t.begin, t.end, t.offset);
            sortBy(t.begin, t.end, descending, [](const Entry &e) { return e.key; });
            forEachRun(t.begin, t.end, [](const Entry &e) { return e.key; }, [&](Iter a, Iter b) {
                const size_t next = t.offset + 8;
                if (std::any_of(a, b, [&](const Entry &e) { return e.size > next; })) {
                    tasks.push_back({a, b, next});
                    return;
                }
                const auto length = [](const Entry &e) { return e.size; };
                sortBy(a, b, descending, length);
                forEachRun(a, b, length, [&](Iter x, Iter y) { sort(x, y, key + 1); });
            });
        }
    }

    const std::vector<RowOrder::Key> &keys_;
    std::vector<std::vector<SortValue>> values_;
    std::deque<QByteArray> folded_;
};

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
    Sorter sorter(store, keys, columns);
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (int r : rows)
        entries.push_back({0, r, 0, nullptr});
    sorter.sort(entries.begin(), entries.end(), 0);
    for (size_t i = 0; i < entries.size(); ++i)
        rows[i] = entries[i].row;
}
