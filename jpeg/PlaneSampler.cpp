/*
 * Turns a band of block rows of one RGB plane into packed quantized blocks for one or more
 * components. samplePlane first rearranges each target's divisors and zigzag places into
 * forwardDct's transposed order; walk then reads each 8x8 pixel block once and, for each target,
 * converts colour, transforms, quantizes and appends the packed result. walk places rowStart,
 * nonZero and the coefficients at positions derived from the band's first row, so bands of one
 * plane can run on separate threads.
 */
#include "jpeg/PlaneSampler.h"

#include "jpeg/ForwardDct.h"
#include "jpeg/PackedBlock.h"
#include "jpeg/Quantize.h"

#include <algorithm>
#include <array>
#include <vector>

namespace jpeg {

namespace {

// Divisors and zigzag places rearranged into forwardDct's transposed layout,
// so that quantization reads both tables straight along.
struct TransposedTarget
{
    alignas(16) float divisors[64];
    std::uint8_t zigzagOf[64];
    ColorFormula formula;
    std::int16_t *coefficients;
    std::uint64_t *nonZero;
    std::size_t *rowStart;
    std::size_t next; // where the next packed block goes
};

template<RgbPixelFormat F>
void readBlock(const RgbImageView &plane, int x0, int y0, RgbBlock &block)
{
    using L = PixelLayout<F>;
    // Clamping the coordinates repeats the last column and row into the padding.
    std::ptrdiff_t cols[8];
    for (int c = 0; c < 8; ++c)
        cols[c] = std::ptrdiff_t(std::min(x0 + c, plane.width - 1)) * L::bytes;
    for (int r = 0; r < 8; ++r) {
        const unsigned char *line = plane.pixels + std::min(y0 + r, plane.height - 1) * plane.stride;
        for (int c = 0; c < 8; ++c) {
            const unsigned char *p = line + cols[c];
            block.r[r * 8 + c] = p[L::r];
            block.g[r * 8 + c] = p[L::g];
            block.b[r * 8 + c] = p[L::b];
        }
    }
}

template<RgbPixelFormat F>
void walk(const RgbImageView &plane, std::span<TransposedTarget> targets, int firstRow, int lastRow)
{
    const int blocksW = (plane.width + 7) / 8;
    RgbBlock rgb;
    alignas(16) float samples[64];
    // A band's packed output starts where its first block would lie unpacked, 64 values per block;
    // a packed block takes at most 64 values, so bands never overlap.
    std::size_t block = std::size_t(firstRow) * blocksW;
    for (TransposedTarget &t : targets)
        t.next = block * 64;
    for (int by = firstRow; by < lastRow; ++by) {
        for (TransposedTarget &t : targets)
            t.rowStart[by] = t.next;
        for (int bx = 0; bx < blocksW; ++bx, ++block) {
            readBlock<F>(plane, bx * 8, by * 8, rgb);
            for (TransposedTarget &t : targets) {
                // The samples are rebuilt for each target because forwardDct works in place.
                convertBlock(rgb, t.formula, samples);
                forwardDct(samples);
                // quantizeBlock writes the packed values at t.next and returns the mask, whose
                // popcount moves t.next on.
                const std::uint64_t mask = quantizeBlock(samples, t.divisors, t.zigzagOf, t.coefficients + t.next);
                t.nonZero[block] = mask;
                t.next += std::size_t(packedSize(mask));
            }
        }
    }
}

} // namespace

void samplePlane(const RgbImageView &plane, std::span<const PlaneTarget> targets, int firstRow, int lastRow)
{
    std::vector<TransposedTarget> prepared(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        TransposedTarget &t = prepared[i];
        t.formula = targets[i].formula;
        t.coefficients = targets[i].coefficients;
        t.nonZero = targets[i].nonZero;
        t.rowStart = targets[i].rowStart;
        for (int u = 0; u < 8; ++u) {
            for (int v = 0; v < 8; ++v) {
                // forwardDct leaves coefficient (u, v) at v * 8 + u, so its zigzag place and
                // divisor, found through the natural index u * 8 + v, are stored at v * 8 + u.
                const std::uint8_t z = kZigzagOfNatural[u * 8 + v];
                t.zigzagOf[v * 8 + u] = z;
                t.divisors[v * 8 + u] = (*targets[i].divisors)[z];
            }
        }
    }
    // The pixel format picks the walk instantiation once per call instead of testing it per pixel.
    if (plane.format == RgbPixelFormat::Rgb888)
        walk<RgbPixelFormat::Rgb888>(plane, prepared, firstRow, lastRow);
    else
        walk<RgbPixelFormat::Xrgb32>(plane, prepared, firstRow, lastRow);
}

} // namespace jpeg
