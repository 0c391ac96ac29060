#pragma once

#include "jpeg/ColorConvert.h"
#include "jpeg/QuantTables.h"
#include "jpeg/RgbImageView.h"

#include <cstdint>
#include <span>

// Turns the pixels of one component plane into quantized coefficients.
namespace jpeg {

// One component coded from the plane: its conversion formula, the divisors of
// its quantization table, its coefficient array (room for padded width times
// padded height values), where its blocks' non-zero masks go (one per block)
// and where each block row's packed blocks start in the array (one per row).
struct PlaneTarget
{
    ColorFormula formula;
    const DivisorTable *divisors;
    std::int16_t *coefficients;
    std::uint64_t *nonZero;
    std::size_t *rowStart;
};

// Walks the block rows [firstRow, lastRow) of `plane` in 8x8 blocks, block
// rows top to bottom and blocks left to right. Beyond the plane's right and
// bottom edges up to the next multiple of 8, the last column and then the
// last row repeat. Each block is converted, transformed and quantized for
// every target while its pixels are at hand, and packed (see PackedBlock.h)
// right after the block before it. The rows' packed blocks start where whole
// blocks would start for firstRow, so bands sampled at the same time never
// overlap, whatever they pack to.
void samplePlane(const RgbImageView &plane, std::span<const PlaneTarget> targets, int firstRow, int lastRow);

} // namespace jpeg
