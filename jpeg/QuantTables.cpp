#include "jpeg/QuantTables.h"

#include "jpeg/JpegEncoderError.h"

#include <cmath>
#include <numbers>

namespace jpeg {

namespace {

// Walks the anti-diagonals of the block: odd ones downwards to the left, even
// ones upwards to the right, which is the zigzag of Figure A.6.
constexpr std::array<std::uint8_t, 64> makeNaturalOfZigzag()
{
    std::array<std::uint8_t, 64> order{};
    int next = 0;
    for (int s = 0; s <= 14; ++s) {
        const int lo = s < 8 ? 0 : s - 7;
        const int hi = s < 8 ? s : 7;
        for (int i = 0; i <= hi - lo; ++i) {
            const int row = (s % 2) ? lo + i : hi - i;
            order[next++] = static_cast<std::uint8_t>(row * 8 + (s - row));
        }
    }
    return order;
}

constexpr std::array<std::uint8_t, 64> invert(const std::array<std::uint8_t, 64> &order)
{
    std::array<std::uint8_t, 64> inverse{};
    for (int i = 0; i < 64; ++i)
        inverse[order[i]] = static_cast<std::uint8_t>(i);
    return inverse;
}

constexpr QuantTable toZigzag(const QuantTable &natural)
{
    const auto order = makeNaturalOfZigzag();
    QuantTable zz{};
    for (int i = 0; i < 64; ++i)
        zz[i] = natural[order[i]];
    return zz;
}

// Tables K.1 and K.2 as printed, row by row.
constexpr QuantTable kLuminanceNatural = {
    16, 11, 10, 16, 24,  40,  51,  61,
    12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,
    14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,
    24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101,
    72, 92, 95, 98, 112, 100, 103, 99};

constexpr QuantTable kChrominanceNatural = {
    17, 18, 24, 47, 99, 99, 99, 99,
    18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99,
    47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99};

} // namespace

const std::array<std::uint8_t, 64> kNaturalOfZigzag = makeNaturalOfZigzag();
const std::array<std::uint8_t, 64> kZigzagOfNatural = invert(makeNaturalOfZigzag());
const QuantTable kLuminanceBase = toZigzag(kLuminanceNatural);
const QuantTable kChrominanceBase = toZigzag(kChrominanceNatural);

int qualityScale(int quality)
{
    if (quality >= 50)
        return 200 - 2 * quality;
    // std::nearbyint rounds in the current mode, which is to nearest, ties to even.
    return static_cast<int>(std::nearbyint(5000.0 / quality));
}

QuantTable scaledTable(const QuantTable &base, int scale)
{
    QuantTable table{};
    for (int i = 0; i < 64; ++i) {
        const double entry = std::nearbyint((double(scale) * base[i] + 50.0) / 100.0);
        table[i] = static_cast<std::uint16_t>(entry <= 0 ? 1 : entry >= 256 ? 255 : entry);
    }
    return table;
}

DivisorTable divisorTable(const QuantTable &table, int precision)
{
    // f0 = 1 / (2 sqrt 2), fk = 1 / (4 cos(k pi / 16)): the AAN output of
    // coefficient (u, v) carries 8 * s_u * s_v, and fu * fv = 1 / (8 s_u s_v).
    std::array<double, 8> f{};
    f[0] = 1.0 / (2.0 * std::numbers::sqrt2);
    for (int k = 1; k < 8; ++k)
        f[k] = 1.0 / (4.0 * std::cos(k * std::numbers::pi / 16.0));

    const int maxEntry = precision == 12 ? 65535 : 255;
    DivisorTable divisors{};
    for (int u = 0; u < 8; ++u) {
        for (int v = 0; v < 8; ++v) {
            const int z = kZigzagOfNatural[u * 8 + v];
            if (table[z] <= 0 || table[z] > maxEntry)
                throw JpegEncoderError(1, "Bad Quantization Table");
            divisors[z] = static_cast<float>(f[u] * f[v] / table[z]);
        }
    }
    return divisors;
}

} // namespace jpeg
