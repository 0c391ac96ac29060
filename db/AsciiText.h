#pragma once

// Byte-level helpers for the fast paths over UTF-8 text: while both sides
// are plain ASCII, comparing and matching without regard to case needs no
// conversion to QString.

#include <QtGlobal>

#include <cstddef>
#include <cstring>

namespace AsciiText {

inline unsigned char lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

inline bool isAscii(const char *p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
}

// Copies n bytes and tells whether they are all ASCII, in one pass a word at
// a time: for cells of a few dozen bytes a copy call and a separate scan
// would each cost more than the bytes.
inline bool copyNotingAscii(char *to, const char *from, size_t n)
{
    quint64 any = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, from + i, 8);
        std::memcpy(to + i, &word, 8);
        any |= word;
    }
    for (; i < n; ++i) {
        to[i] = from[i];
        any |= static_cast<unsigned char>(from[i]);
    }
    return !(any & 0x8080808080808080ull);
}

// The same, telling whether the bytes are ASCII without a zero byte: a word
// holds a zero byte exactly when (word - 0x01..01) & ~word has a high bit set.
inline bool copyNotingPlainAscii(char *to, const char *from, size_t n)
{
    constexpr quint64 Ones = 0x0101010101010101ull;
    quint64 flagged = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, from + i, 8);
        std::memcpy(to + i, &word, 8);
        flagged |= word | ((word - Ones) & ~word);
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(from[i]);
        to[i] = from[i];
        flagged |= (c == 0 || c >= 0x80) ? 0x80 : 0;
    }
    return !(flagged & 0x8080808080808080ull);
}

} // namespace AsciiText
