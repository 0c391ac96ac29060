#pragma once

#include <array>
#include <bit>
#include <cstdint>

// How quantized blocks are kept between sampling and coding: a block's DC
// value, then only its AC values that are not zero, in zigzag order, with a
// mask of one bit per AC zigzag place (1 to 63) that holds one. Most AC values
// of a photograph quantize to zero, so packed blocks touch a fraction of the
// memory whole blocks would, and the coder finds its symbols from the mask.
namespace jpeg {

// Values a packed block takes.
inline int packedSize(std::uint64_t mask)
{
    return 1 + std::popcount(mask);
}

// The block's 64 values in zigzag order.
inline std::array<std::int16_t, 64> unpackBlock(const std::int16_t *packed, std::uint64_t mask)
{
    std::array<std::int16_t, 64> block{};
    block[0] = packed[0];
    int n = 1;
    for (; mask; mask &= mask - 1)
        block[std::countr_zero(mask)] = packed[n++];
    return block;
}

} // namespace jpeg
