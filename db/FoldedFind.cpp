/*
 * Finds a lower-case ASCII needle in bytes regardless of ASCII case. With SSE2, each pass tests
 * sixteen starts by their first and last bytes against both cases, and only starts that fit at
 * both ends get a full compare; a scalar loop covers whatever starts are left.
 */
#include "FoldedFind.h"

#include "AsciiText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

unsigned char upper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// Whether the bytes at `at` are `lower` without regard to case.
bool sameFolded(const char *at, const char *lower, size_t size)
{
    for (size_t k = 0; k < size; ++k)
        if (AsciiText::lower(static_cast<unsigned char>(at[k])) != static_cast<unsigned char>(lower[k]))
            return false;
    return true;
}

} // namespace

const char *FoldedFind::find(const char *from, const char *end, const char *lower, size_t size)
{
    if (size == 0 || end - from < std::ptrdiff_t(size))
        return end;
    const char *const lastStart = end - size; // the last place a match can begin
    const char *p = from;
#if defined(__SSE2__)
    const auto first = static_cast<unsigned char>(lower[0]);
    const auto last = static_cast<unsigned char>(lower[size - 1]);
    const __m128i firstLower = _mm_set1_epi8(char(first));
    const __m128i firstUpper = _mm_set1_epi8(char(upper(first)));
    const __m128i lastLower = _mm_set1_epi8(char(last));
    const __m128i lastUpper = _mm_set1_epi8(char(upper(last)));
    // Sixteen places at once while the last byte of the sixteenth is in range.
    for (; p + 16 <= lastStart + 1; p += 16) {
        // The loop bound keeps this tail load, bytes p + size - 1 through p + size + 14, inside
        // [from, end).
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + size - 1));
        const __m128i headFits = _mm_or_si128(_mm_cmpeq_epi8(heads, firstLower), _mm_cmpeq_epi8(heads, firstUpper));
        const __m128i tailFits = _mm_or_si128(_mm_cmpeq_epi8(tails, lastLower), _mm_cmpeq_epi8(tails, lastUpper));
        // Bit k set means start p + k fits at both ends. Clearing the lowest bit each turn tries
        // the starts in order, so the first full match returned is the earliest one.
        for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(headFits, tailFits))); mask; mask &= mask - 1) {
            const char *at = p + __builtin_ctz(mask);
            if (size <= 2 || sameFolded(at + 1, lower + 1, size - 2))
                return at;
        }
    }
#endif
    // At most fifteen starts remain after the wide loop; without SSE2, this loop covers all of
    // them.
    for (; p <= lastStart; ++p)
        if (sameFolded(p, lower, size))
            return p;
    return end;
}
