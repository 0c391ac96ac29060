#pragma once

// Byte-level helpers for the fast paths over UTF-8 text: while both sides
// are plain ASCII, comparing and matching without regard to case needs no
// conversion to QString.

#include <QtGlobal>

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

} // namespace AsciiText
