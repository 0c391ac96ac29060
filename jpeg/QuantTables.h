#pragma once

#include <array>
#include <cstdint>

// Zigzag order, the base tables of ITU T.81 Annex K and the quality scaling
// that turns them into the quantization tables an image is coded with.
namespace jpeg {

using QuantTable = std::array<std::uint16_t, 64>; // entries in zigzag order
using DivisorTable = std::array<float, 64>;       // multipliers by zigzag position

// For each block position row * 8 + column, its place 0..63 in the zigzag
// sequence (T.81 Figure A.6).
extern const std::array<std::uint8_t, 64> kZigzagOfNatural;
// The inverse: for each zigzag place, the block position row * 8 + column.
extern const std::array<std::uint8_t, 64> kNaturalOfZigzag;

// Tables K.1 (luminance) and K.2 (chrominance), in zigzag order.
extern const QuantTable kLuminanceBase;
extern const QuantTable kChrominanceBase;

// The percentage a quality 1..100 scales the base tables by.
int qualityScale(int quality);

// The base table scaled by `scale` percent, each entry rounded (ties to even)
// and kept within 1..255 so that it fits the 8-bit table form.
QuantTable scaledTable(const QuantTable &base, int scale);

// The multipliers that quantize the output of the scaled forward DCT with
// `table`: they fold the DCT's own scale factors into one multiplication.
// Throws JpegEncoderError "Bad Quantization Table" for an entry outside the range
// of the sample precision.
DivisorTable divisorTable(const QuantTable &table, int precision);

} // namespace jpeg
