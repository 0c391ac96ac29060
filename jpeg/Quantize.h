#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jpeg {

// Quantizes the 64 outputs of forwardDct (transposed layout) with divisors in
// the same layout, rounding to nearest with ties to even, and writes the block
// packed (see PackedBlock.h) to `out`. Returns its mask of non-zero AC places.
inline std::uint64_t quantizeBlock(const float *coefficients, const float *divisors,
                                   const std::uint8_t *zigzagOf, std::int16_t *out)
{
    alignas(16) std::int16_t q[64];
#if defined(__SSE2__)
    // cvtps2dq rounds in the default MXCSR mode: to nearest, ties to even.
    for (int i = 0; i < 64; i += 8) {
        const __m128i lo = _mm_cvtps_epi32(
            _mm_mul_ps(_mm_loadu_ps(coefficients + i), _mm_loadu_ps(divisors + i)));
        const __m128i hi = _mm_cvtps_epi32(
            _mm_mul_ps(_mm_loadu_ps(coefficients + i + 4), _mm_loadu_ps(divisors + i + 4)));
        _mm_store_si128(reinterpret_cast<__m128i *>(q + i), _mm_packs_epi32(lo, hi));
    }
#else
    for (int i = 0; i < 64; ++i)
        q[i] = static_cast<std::int16_t>(std::lrint(coefficients[i] * divisors[i]));
#endif
    std::int16_t zigzag[64];
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) {
        zigzag[zigzagOf[i]] = q[i];
        mask |= std::uint64_t(q[i] != 0) << zigzagOf[i];
    }
    mask &= ~std::uint64_t(1);
    out[0] = zigzag[0];
    int n = 1;
    for (std::uint64_t m = mask; m; m &= m - 1)
        out[n++] = zigzag[std::countr_zero(m)];
    return mask;
}

} // namespace jpeg
