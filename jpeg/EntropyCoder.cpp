#include "jpeg/EntropyCoder.h"

#include <bit>
#include <cstdlib>

namespace jpeg {

namespace {

constexpr std::uint8_t kEndOfBlock = 0x00;
constexpr std::uint8_t kZeroRun16 = 0xF0;

inline int sizeCategory(int value)
{
    return std::bit_width(static_cast<unsigned>(std::abs(value)));
}

// The bits that follow a category: the value itself when positive, value - 1
// (its one's complement in `size` bits) when negative.
inline std::uint32_t valueBits(int value)
{
    return static_cast<std::uint32_t>(value < 0 ? value - 1 : value);
}

// One bit per AC position 1..63 that holds a non-zero coefficient.
inline std::uint64_t nonZeroMask(const std::int16_t *block)
{
    std::uint64_t mask = 0;
    for (int k = 1; k < 64; ++k)
        mask |= std::uint64_t(block[k] != 0) << k;
    return mask;
}

// Calls visit(positionInScan, block) for every block of the scan in coding
// order; block is nullptr for a dummy block that pads an MCU.
template<class Visit>
void forEachBlock(const CodedFrame &frame, const std::vector<int> &scan, Visit &&visit)
{
    if (scan.size() == 1) {
        // Non-interleaved: the component's array in raster order.
        const CodedComponent &c = frame.components[scan[0]];
        const std::size_t blocks = std::size_t(c.blocksWide) * c.blocksHigh;
        for (std::size_t i = 0; i < blocks; ++i)
            visit(0, c.coefficients + i * 64);
        return;
    }
    const int mcusWide = (frame.width + 8 * frame.hmax - 1) / (8 * frame.hmax);
    const int mcusHigh = (frame.height + 8 * frame.vmax - 1) / (8 * frame.vmax);
    for (int my = 0; my < mcusHigh; ++my) {
        for (int mx = 0; mx < mcusWide; ++mx) {
            for (std::size_t s = 0; s < scan.size(); ++s) {
                const CodedComponent &c = frame.components[scan[s]];
                for (int r = 0; r < c.v; ++r) {
                    const int row = my * c.v + r;
                    for (int col = mx * c.h; col < (mx + 1) * c.h; ++col) {
                        if (row < c.blocksHigh && col < c.blocksWide)
                            visit(int(s), c.coefficients + (std::size_t(row) * c.blocksWide + col) * 64);
                        else
                            visit(int(s), nullptr);
                    }
                }
            }
        }
    }
}

// Calls emit(symbol, value) for the AC symbols of a block in coding order:
// a ZRL (value 0) for each full run of 16 zeros before a non-zero
// coefficient, the run/size symbol of that coefficient, and an EOB (value 0)
// when the block ends in zeros.
template<class Emit>
inline void forEachAcSymbol(const std::int16_t *block, Emit &&emit)
{
    std::uint64_t mask = nonZeroMask(block);
    int last = 0;
    while (mask) {
        const int k = std::countr_zero(mask);
        mask &= mask - 1;
        int run = k - last - 1;
        for (; run >= 16; run -= 16)
            emit(kZeroRun16, 0);
        emit((run << 4) | sizeCategory(block[k]), block[k]);
        last = k;
    }
    if (last < 63)
        emit(kEndOfBlock, 0);
}

} // namespace

ScanList groupIntoScans(const CodedFrame &frame)
{
    ScanList scans;
    int blocksInScan = 0;
    for (int i = 0; i < int(frame.components.size()); ++i) {
        const int blocks = frame.components[i].h * frame.components[i].v;
        if (scans.empty() || scans.back().size() == 3 || blocksInScan + blocks > 10) {
            scans.emplace_back();
            blocksInScan = 0;
        }
        scans.back().push_back(i);
        blocksInScan += blocks;
    }
    return scans;
}

SymbolStatistics gatherStatistics(const CodedFrame &frame, const ScanList &scans)
{
    SymbolStatistics stats;
    std::array<bool, 2> needsEndOfBlock{};

    for (const std::vector<int> &scan : scans) {
        int predictors[3] = {0, 0, 0};
        forEachBlock(frame, scan, [&](int s, const std::int16_t *block) {
            const int table = frame.components[scan[s]].table;
            if (!block) {
                ++stats.dc[table][0];
                needsEndOfBlock[table] = true;
                return;
            }
            ++stats.dc[table][sizeCategory(block[0] - predictors[s])];
            predictors[s] = block[0];
        });
    }

    // AC symbols do not depend on the coding order.
    for (const CodedComponent &c : frame.components) {
        const std::size_t blocks = std::size_t(c.blocksWide) * c.blocksHigh;
        SymbolCounts &counts = stats.ac[c.table];
        for (std::size_t i = 0; i < blocks; ++i)
            forEachAcSymbol(c.coefficients + i * 64, [&](int symbol, int) { ++counts[symbol]; });
    }

    for (int t = 0; t < 2; ++t)
        if (needsEndOfBlock[t] && stats.ac[t][kEndOfBlock] == 0)
            stats.ac[t][kEndOfBlock] = 1;
    return stats;
}

std::uint64_t estimateBytes(const SymbolStatistics &stats, const std::array<HuffmanTable, 2> &dc,
                            const std::array<HuffmanTable, 2> &ac, int tableCount)
{
    std::uint64_t bits = 0;
    for (int t = 0; t < tableCount; ++t) {
        for (int s = 0; s < 256; ++s) {
            bits += stats.dc[t][s] * std::uint64_t(dc[t].length[s] + s);
            bits += stats.ac[t][s] * std::uint64_t(ac[t].length[s] + (s & 15));
        }
    }
    return (bits + 7) / 8;
}

void encodeBlock(BitWriter &bits, const std::int16_t *block, int &predictor,
                 const HuffmanTable &dc, const HuffmanTable &ac)
{
    const int diff = block[0] - predictor;
    predictor = block[0];
    const int dcSize = sizeCategory(diff);
    bits.put((std::uint32_t(dc.code[dcSize]) << dcSize) | (valueBits(diff) & ((1u << dcSize) - 1)),
             dc.length[dcSize] + dcSize);

    forEachAcSymbol(block, [&](int symbol, int value) {
        // Code and value bits in one go: at most 16 + 10 bits.
        const int size = symbol & 15;
        bits.put((std::uint32_t(ac.code[symbol]) << size) | (valueBits(value) & ((1u << size) - 1)),
                 ac.length[symbol] + size);
    });
}

void encodeScan(ByteBuffer &out, const CodedFrame &frame, const std::vector<int> &scan,
                const std::array<HuffmanTable, 2> &dc, const std::array<HuffmanTable, 2> &ac)
{
    BitWriter bits(out);
    int predictors[3] = {0, 0, 0};
    // A dummy block repeats the predictor as its DC and has no AC coefficients.
    std::int16_t dummy[64] = {};
    forEachBlock(frame, scan, [&](int s, const std::int16_t *block) {
        const int table = frame.components[scan[s]].table;
        if (!block) {
            dummy[0] = static_cast<std::int16_t>(predictors[s]);
            block = dummy;
        }
        out.ensure(512);
        encodeBlock(bits, block, predictors[s], dc[table], ac[table]);
    });
    out.ensure(16);
    bits.flush();
}

} // namespace jpeg
