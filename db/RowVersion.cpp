/*
 * Reads a row version from its JSON text, writes it back, and relates or merges two versions
 * writer by writer. fromJson leaves counts_ sorted by writer name with each name once, and an
 * empty version meets this too. compare and joined rely on that order: each walks both lists in
 * step, like a merge of two sorted sequences. joined emits pairs in that same merged order, so its
 * result keeps the order too.
 */
#include "RowVersion.h"

#include <algorithm>
#include <limits>

namespace {

// A parser of exactly what the engine's JSON functions and toJson() write:
// an object of quoted names and whole numbers.
class JsonReader
{
public:
    explicit JsonReader(const QByteArray &text)
        : p_(text.constData())
        , end_(text.constData() + text.size())
    {
    }

    // Accepts only {} or {"name":count,...}. On failure, out may already hold some pairs, which
    // fromJson clears.
    bool read(std::vector<std::pair<QByteArray, qint64>> &out)
    {
        if (!take('{'))
            return false;
        if (take('}'))
            return atEnd();
        do {
            QByteArray name;
            qint64 count = 0;
            if (!readName(name) || !take(':') || !readCount(count))
                return false;
            out.emplace_back(std::move(name), count);
        } while (take(','));
        return take('}') && atEnd();
    }

private:
    void skipSpace()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }
    bool take(char c)
    {
        skipSpace();
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    bool atEnd()
    {
        skipSpace();
        return p_ == end_;
    }
    bool readName(QByteArray &name)
    {
        if (!take('"'))
            return false;
        const char *start = p_;
        while (p_ < end_ && *p_ != '"') {
            if (*p_ == '\\')
                return false; // never written: names are letters and digits
            ++p_;
        }
        if (p_ == end_)
            return false;
        name = QByteArray(start, p_ - start);
        ++p_;
        return true;
    }
    // There is no sign, so a negative count fails: p_ is still at start.
    bool readCount(qint64 &count)
    {
        skipSpace();
        const char *start = p_;
        count = 0;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
            // Before a digit is added, a count above (max - 9) / 10 could overflow qint64, so the
            // whole read fails instead.
            if (count > (std::numeric_limits<qint64>::max() - 9) / 10)
                return false;
            count = count * 10 + (*p_ - '0');
            ++p_;
        }
        return p_ != start;
    }

    const char *p_;
    const char *end_;
};

} // namespace

RowVersion RowVersion::fromJson(const QByteArray &json)
{
    RowVersion version;
    if (!JsonReader(json).read(version.counts_)) {
        version.counts_.clear();
        return version;
    }
    // Sorting by name and then by count puts each name's largest count last in its run. Unique
    // over the reversed range keeps that last pair of each run, packed at the tail. For a1, a3, b2
    // this leaves ?, a3, b2, and the erase drops everything before last.base().
    std::sort(version.counts_.begin(), version.counts_.end());
    // A name given twice counts once, with its larger count.
    auto last = std::unique(version.counts_.rbegin(), version.counts_.rend(),
                            [](const auto &a, const auto &b) { return a.first == b.first; });
    version.counts_.erase(version.counts_.begin(), last.base());
    return version;
}

QByteArray RowVersion::toJson() const
{
    QByteArray out("{");
    for (const auto &[writer, count] : counts_) {
        // Once anything follows the opening brace, each later pair needs a comma before it.
        if (out.size() > 1)
            out += ',';
        out += '"' + writer + "\":" + QByteArray::number(count);
    }
    return out + '}';
}

RowVersion::Order RowVersion::compare(const RowVersion &other) const
{
    bool mineAhead = false;  // a writer this version counts more changes of
    bool theirsAhead = false;
    auto a = counts_.cbegin();
    auto b = other.counts_.cbegin();
    // A writer on only one side counts as zero on the other. For {"a":2} against {"a":1,"b":1},
    // writer a puts this version ahead and writer b puts the other ahead, giving Apart.
    while (a != counts_.cend() || b != other.counts_.cend()) {
        if (b == other.counts_.cend() || (a != counts_.cend() && a->first < b->first)) {
            mineAhead = mineAhead || a->second > 0;
            ++a;
        } else if (a == counts_.cend() || b->first < a->first) {
            theirsAhead = theirsAhead || b->second > 0;
            ++b;
        } else {
            mineAhead = mineAhead || a->second > b->second;
            theirsAhead = theirsAhead || b->second > a->second;
            ++a;
            ++b;
        }
    }
    if (mineAhead)
        return theirsAhead ? Order::Apart : Order::Later;
    return theirsAhead ? Order::Earlier : Order::Same;
}

// Takes each writer's larger count. A writer on one side only is copied as it stands.
RowVersion RowVersion::joined(const RowVersion &other) const
{
    RowVersion out;
    auto a = counts_.cbegin();
    auto b = other.counts_.cbegin();
    while (a != counts_.cend() || b != other.counts_.cend()) {
        if (b == other.counts_.cend() || (a != counts_.cend() && a->first < b->first)) {
            out.counts_.push_back(*a++);
        } else if (a == counts_.cend() || b->first < a->first) {
            out.counts_.push_back(*b++);
        } else {
            out.counts_.emplace_back(a->first, std::max(a->second, b->second));
            ++a;
            ++b;
        }
    }
    return out;
}
