/*
 * Reduces an image by area averaging, one axis at a time. axisWeights computes, once per axis,
 * which source indices each target index overlaps and by how much. reduce then takes each covered
 * source row, reduces it horizontally with the x table, and adds it into the target row with that
 * row's y weight. areaDownscale builds both tables and picks the pixel layout at compile time, so
 * the inner loop reads channels at fixed offsets. The overlaps of one target index tile its
 * clipped span, so its weights add up to one.
 */
#include "jpeg/Downscale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace jpeg {

namespace {

// For every target index, the source indices it covers and their weights.
// Measured in units of 1/factor: target i covers [i*maxFactor, (i+1)*maxFactor)
// clipped to the source's end, source j covers [j*factor, (j+1)*factor); j's
// weight is its overlap divided by the covered length.
struct AxisWeights
{
    std::vector<int> first;
    std::vector<int> offset; // into weights; offset[i + 1] - offset[i] = count
    std::vector<float> weights;
};

AxisWeights axisWeights(int src, int factor, int maxFactor)
{
    // The target length rounds up, so a partly covered last target pixel exists. For src 5, factor
    // 1 and maxFactor 2, dst is 3. Target 2 covers [4, 6), clipped to end 5, so it takes source
    // pixel 4 alone with weight 1.
    const int dst = (src * factor + maxFactor - 1) / maxFactor;
    const std::int64_t end = std::int64_t(src) * factor;
    AxisWeights axis;
    axis.first.resize(dst);
    axis.offset.resize(dst + 1);
    for (int i = 0; i < dst; ++i) {
        const std::int64_t a = std::int64_t(i) * maxFactor;
        const std::int64_t b = std::min(end, std::int64_t(i + 1) * maxFactor);
        const int j0 = static_cast<int>(a / factor);
        // Rounding up includes a source pixel that the clipped span covers only in part.
        const int j1 = static_cast<int>((b + factor - 1) / factor); // one past the last
        axis.first[i] = j0;
        axis.offset[i] = static_cast<int>(axis.weights.size());
        for (int j = j0; j < j1; ++j) {
            const std::int64_t lo = std::max(a, std::int64_t(j) * factor);
            const std::int64_t hi = std::min(b, std::int64_t(j + 1) * factor);
            axis.weights.push_back(static_cast<float>(double(hi - lo) / double(b - a)));
        }
    }
    // The closing entry lets offset[i + 1] bound the weights of the last target index as well.
    axis.offset[dst] = static_cast<int>(axis.weights.size());
    return axis;
}

template<RgbPixelFormat F>
void reduce(const RgbImageView &source, const AxisWeights &xs, const AxisWeights &ys, unsigned char *out)
{
    using L = PixelLayout<F>;
    const int dstWidth = int(xs.first.size()), dstHeight = int(ys.first.size());
    std::vector<float> row(std::size_t(dstWidth) * 3), sum(std::size_t(dstWidth) * 3);

    for (int y = 0; y < dstHeight; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (int k = ys.offset[y]; k < ys.offset[y + 1]; ++k) {
            // The k-th weight of target row y belongs to source row first[y] + k - offset[y], so
            // the rows it covers are consecutive.
            const unsigned char *line = source.pixels + (ys.first[y] + k - ys.offset[y]) * source.stride;
            // Horizontal reduction of one source row.
            for (int x = 0; x < dstWidth; ++x) {
                const unsigned char *p = line + std::ptrdiff_t(xs.first[x]) * L::bytes;
                float r = 0, g = 0, b = 0;
                for (int w = xs.offset[x]; w < xs.offset[x + 1]; ++w, p += L::bytes) {
                    r += xs.weights[w] * p[L::r];
                    g += xs.weights[w] * p[L::g];
                    b += xs.weights[w] * p[L::b];
                }
                row[3 * x] = r;
                row[3 * x + 1] = g;
                row[3 * x + 2] = b;
            }
            const float wy = ys.weights[k];
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] += wy * row[i];
        }
        unsigned char *dst = out + std::size_t(y) * dstWidth * 3;
        for (std::size_t i = 0; i < sum.size(); ++i)
            dst[i] = static_cast<unsigned char>(std::clamp(std::lrint(sum[i]), 0L, 255L));
    }
}

} // namespace

std::vector<unsigned char> areaDownscale(const RgbImageView &source, int h, int hmax, int v, int vmax)
{
    const AxisWeights xs = axisWeights(source.width, h, hmax);
    const AxisWeights ys = axisWeights(source.height, v, vmax);
    std::vector<unsigned char> out(xs.first.size() * ys.first.size() * 3);
    // Every format other than Rgb888 is read with the Xrgb32 layout.
    if (source.format == RgbPixelFormat::Rgb888)
        reduce<RgbPixelFormat::Rgb888>(source, xs, ys, out.data());
    else
        reduce<RgbPixelFormat::Xrgb32>(source, xs, ys, out.data());
    return out;
}

} // namespace jpeg
