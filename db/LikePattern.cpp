/*
 * Compiles a Like pattern into case-folded code points plus two wildcard tokens. A subject is then
 * matched by one of three routes: a substring search for an ASCII "*text*" pattern, a byte-wise
 * glob when both pattern and subject are ASCII, or a glob over the subject's fully case-folded
 * code points otherwise.
 */
#include "LikePattern.h"

#include "AsciiText.h"
#include "FoldedFind.h"

#include <algorithm>

namespace {

// Glob matching with one remembered star: linear for the patterns the
// program builds, never exponential.
template <typename Subject, typename Unit>
bool globMatch(const std::vector<char32_t> &pat, const Subject &s, qsizetype n, Unit unit,
               char32_t anyRun, char32_t anyOne)
{
    size_t p = 0;
    qsizetype i = 0;
    // starP and starI remember the latest star and the subject position it currently extends to.
    // On a mismatch the star takes one more character and matching resumes right after it. For
    // example, "a*c" on "abbc" fails c at the first b, then at the second b, then matches at c.
    size_t starP = size_t(-1);
    qsizetype starI = 0;
    while (i < n) {
        if (p < pat.size() && pat[p] != anyRun && (pat[p] == anyOne || pat[p] == unit(s, i))) {
            ++p;
            ++i;
        } else if (p < pat.size() && pat[p] == anyRun) {
            starP = p++;
            starI = i;
        } else if (starP != size_t(-1)) {
            p = starP + 1;
            i = ++starI;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "ab*" accepts "ab".
    while (p < pat.size() && pat[p] == anyRun)
        ++p;
    return p == pat.size();
}

} // namespace

LikePattern::LikePattern(QStringView pattern)
{
    const QString folded = pattern.toString().toCaseFolded();
    for (char32_t c : folded.toUcs4()) {
        if (c == U'*' || c == U'%') {
            if (tokens_.empty() || tokens_.back() != AnyRun) // runs of stars are one star
                tokens_.push_back(AnyRun);
        } else if (c == U'?' || c == U'_') {
            tokens_.push_back(AnyOne);
        } else {
            // A non-ASCII literal sends every subject down the QString route in matches(), because
            // lowering bytes one by one would not fold it.
            if (c >= 0x80)
                asciiOnly_ = false;
            tokens_.push_back(c);
        }
    }
    // For example, "*Abc*" folds to star, a, b, c, star, which gives literal_ "abc" with contains_
    // set; "*a?c*" leaves contains_ false, and the glob runs instead.
    if (asciiOnly_ && tokens_.size() >= 2 && tokens_.front() == AnyRun && tokens_.back() == AnyRun) {
        contains_ = true;
        for (size_t k = 1; k + 1 < tokens_.size(); ++k) {
            if (tokens_[k] == AnyRun || tokens_[k] == AnyOne) {
                contains_ = false;
                break;
            }
            literal_.append(char(tokens_[k]));
        }
    }
}

std::optional<QString> LikePattern::containedText() const
{
    if (tokens_.size() < 2 || tokens_.front() != AnyRun || tokens_.back() != AnyRun)
        return std::nullopt;
    QString text;
    for (size_t k = 1; k + 1 < tokens_.size(); ++k) {
        if (tokens_[k] == AnyRun || tokens_[k] == AnyOne)
            return std::nullopt;
        const char32_t c = tokens_[k];
        text += QString::fromUcs4(&c, 1);
    }
    return text;
}

bool LikePattern::containsAscii(const char *utf8, qsizetype size) const
{
    if (literal_.isEmpty())
        return true;
    const char *end = utf8 + size;
    return FoldedFind::find(utf8, end, literal_.constData(), size_t(literal_.size())) != end;
}

bool LikePattern::matches(const char *utf8, qsizetype size) const
{
    return matches(utf8, size, AsciiText::isAscii(utf8, size));
}

bool LikePattern::matches(const char *utf8, qsizetype size, bool ascii) const
{
    // If either side is outside ASCII, Unicode case folding is needed, so the subject is decoded
    // and folded in full.
    if (!asciiOnly_ || !ascii)
        return matches(QString::fromUtf8(utf8, size));
    if (contains_)
        return containsAscii(utf8, size);
    return globMatch(
        tokens_, utf8, size,
        [](const char *s, qsizetype i) { return char32_t(AsciiText::lower(static_cast<unsigned char>(s[i]))); },
        AnyRun, AnyOne);
}

bool LikePattern::matches(QStringView text) const
{
    const QList<uint> units = text.toString().toCaseFolded().toUcs4();
    return matchesFolded(std::vector<char32_t>(units.begin(), units.end()));
}

bool LikePattern::matchesFolded(const std::vector<char32_t> &subject) const
{
    return globMatch(
        tokens_, subject, qsizetype(subject.size()),
        [](const std::vector<char32_t> &s, qsizetype i) { return s[i]; }, AnyRun, AnyOne);
}
