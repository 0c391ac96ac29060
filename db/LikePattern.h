#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <vector>

// A Like pattern compiled once and matched many times: '*' or '%' stand for
// any run of characters, '?' or '_' for exactly one. Matching ignores case.
// ASCII subjects are matched byte by byte without conversion, which keeps
// Filter and Find over a million rows well below a table scan in SQL.
class LikePattern
{
public:
    explicit LikePattern(QStringView pattern);

    bool matches(const char *utf8, qsizetype size) const;
    // For a subject whose bytes are known to be ASCII or not.
    bool matches(const char *utf8, qsizetype size, bool ascii) const;
    bool matches(QStringView text) const;

    // For "*text*" (no other wildcards): the case-folded text. Any subject
    // that holds a longer text containing it holds this one too.
    std::optional<QString> containedText() const;
    // For "*text*" with ASCII text (no other wildcards): that text in lower
    // case, which an ASCII subject matches where it holds it; else nullptr.
    const QByteArray *asciiContained() const { return contains_ ? &literal_ : nullptr; }

private:
    static constexpr char32_t AnyRun = 0xFFFFFFFF;
    static constexpr char32_t AnyOne = 0xFFFFFFFE;

    bool matchesFolded(const std::vector<char32_t> &subject) const;
    bool containsAscii(const char *utf8, qsizetype size) const;

    std::vector<char32_t> tokens_; // case-folded code points and wildcards
    bool asciiOnly_ = true;         // no literal outside ASCII
    // "*literal*" is by far the commonest pattern: a plain search.
    bool contains_ = false;
    QByteArray literal_; // lower-case ASCII literal for contains_
};
