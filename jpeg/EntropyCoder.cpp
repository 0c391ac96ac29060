#include "jpeg/EntropyCoder.h"

#include "jpeg/PackedBlock.h"

#include <algorithm>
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

} // namespace

int mcuRows(const CodedFrame &frame)
{
    return (frame.height + 8 * frame.vmax - 1) / (8 * frame.vmax);
}

std::pair<int, int> blockRows(const CodedFrame &frame, const CodedComponent &c, int firstMcuRow, int lastMcuRow)
{
    const int first = std::min(firstMcuRow * c.v, c.blocksHigh);
    const int last = lastMcuRow >= mcuRows(frame) ? c.blocksHigh : std::min(lastMcuRow * c.v, c.blocksHigh);
    return {first, last};
}

namespace {

// Calls visit(block, nonZero) for the blocks of the component's block rows
// [first, last) in raster order.
template<class Visit>
void forEachBlockInRows(const CodedComponent &c, int first, int last, Visit &&visit)
{
    for (int row = first; row < last; ++row) {
        const std::int16_t *block = c.coefficients + c.rowStart[row];
        const std::uint64_t *masks = c.nonZero + std::size_t(row) * c.blocksWide;
        for (int col = 0; col < c.blocksWide; ++col) {
            visit(block, masks[col]);
            block += packedSize(masks[col]);
        }
    }
}

// Calls visit(positionInScan, block, nonZero) for every block of the MCU rows
// [firstRow, lastRow) of the scan in coding order; block is nullptr for a
// dummy block that pads an MCU.
template<class Visit>
void forEachBlock(const CodedFrame &frame, const std::vector<int> &scan, int firstRow, int lastRow, Visit &&visit)
{
    if (scan.size() == 1) {
        // Non-interleaved: the component's blocks in raster order.
        const CodedComponent &c = frame.components[scan[0]];
        const auto [first, last] = blockRows(frame, c, firstRow, lastRow);
        forEachBlockInRows(c, first, last, [&](const std::int16_t *block, std::uint64_t nonZero) {
            visit(0, block, nonZero);
        });
        return;
    }
    const int mcusWide = (frame.width + 8 * frame.hmax - 1) / (8 * frame.hmax);
    for (int my = firstRow; my < lastRow; ++my) {
        // An MCU row takes each block row's blocks left to right, so one
        // pointer per block row walks its packed blocks.
        const std::int16_t *next[3][4] = {};
        for (std::size_t s = 0; s < scan.size(); ++s) {
            const CodedComponent &c = frame.components[scan[s]];
            for (int r = 0; r < c.v && my * c.v + r < c.blocksHigh; ++r)
                next[s][r] = c.coefficients + c.rowStart[my * c.v + r];
        }
        for (int mx = 0; mx < mcusWide; ++mx) {
            for (std::size_t s = 0; s < scan.size(); ++s) {
                const CodedComponent &c = frame.components[scan[s]];
                for (int r = 0; r < c.v; ++r) {
                    const int row = my * c.v + r;
                    for (int col = mx * c.h; col < (mx + 1) * c.h; ++col) {
                        if (row < c.blocksHigh && col < c.blocksWide) {
                            const std::uint64_t nonZero = c.nonZero[std::size_t(row) * c.blocksWide + col];
                            visit(int(s), next[s][r], nonZero);
                            next[s][r] += packedSize(nonZero);
                        } else {
                            visit(int(s), nullptr, 0);
                        }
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
inline void forEachAcSymbol(const std::int16_t *block, std::uint64_t mask, Emit &&emit)
{
    int last = 0;
    const std::int16_t *value = block + 1;
    while (mask) {
        const int k = std::countr_zero(mask);
        mask &= mask - 1;
        int run = k - last - 1;
        for (; run >= 16; run -= 16)
            emit(kZeroRun16, 0);
        emit((run << 4) | sizeCategory(*value), *value);
        ++value;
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

BandStatistics gatherStatistics(const CodedFrame &frame, const ScanList &scans, int firstMcuRow, int lastMcuRow)
{
    BandStatistics band;
    SymbolStatistics &stats = band.counts;
    for (const std::vector<int> &scan : scans) {
        std::vector<BandStatistics::Ends> &ends = band.ends.emplace_back(scan.size());
        int predictors[3] = {0, 0, 0};
        forEachBlock(frame, scan, firstMcuRow, lastMcuRow, [&](int s, const std::int16_t *block, std::uint64_t) {
            const int table = frame.components[scan[s]].table;
            if (!block) {
                ++stats.dc[table][0];
                stats.needsEndOfBlock[table] = true;
                return;
            }
            ++stats.dc[table][sizeCategory(block[0] - predictors[s])];
            predictors[s] = block[0];
            if (!ends[s].any)
                ends[s].first = block[0];
            ends[s].any = true;
            ends[s].last = block[0];
        });
    }

    // AC symbols do not depend on the coding order.
    for (const CodedComponent &c : frame.components) {
        const auto [first, last] = blockRows(frame, c, firstMcuRow, lastMcuRow);
        SymbolCounts &counts = stats.ac[c.table];
        forEachBlockInRows(c, first, last, [&](const std::int16_t *block, std::uint64_t nonZero) {
            forEachAcSymbol(block, nonZero, [&](int symbol, int) { ++counts[symbol]; });
        });
    }
    return band;
}

SymbolStatistics joinStatistics(const CodedFrame &frame, const ScanList &scans, const std::vector<BandStatistics> &bands)
{
    SymbolStatistics stats;
    for (const BandStatistics &band : bands) {
        for (int t = 0; t < 2; ++t) {
            for (int s = 0; s < 256; ++s) {
                stats.dc[t][s] += band.counts.dc[t][s];
                stats.ac[t][s] += band.counts.ac[t][s];
            }
            stats.needsEndOfBlock[t] = stats.needsEndOfBlock[t] || band.counts.needsEndOfBlock[t];
        }
    }
    // Each band counted its first real block's DC against 0; the block above
    // the seam is its true predictor (dummy blocks in between leave it be).
    for (std::size_t scan = 0; scan < scans.size(); ++scan) {
        for (std::size_t s = 0; s < scans[scan].size(); ++s) {
            SymbolCounts &dc = stats.dc[frame.components[scans[scan][s]].table];
            int predictor = 0;
            for (std::size_t b = 0; b < bands.size(); ++b) {
                const BandStatistics::Ends &ends = bands[b].ends[scan][s];
                if (!ends.any)
                    continue;
                if (b > 0) {
                    --dc[sizeCategory(ends.first)];
                    ++dc[sizeCategory(ends.first - predictor)];
                }
                predictor = ends.last;
            }
        }
    }
    for (int t = 0; t < 2; ++t)
        if (stats.needsEndOfBlock[t] && stats.ac[t][kEndOfBlock] == 0)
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

void encodeBlock(BitWriter &bits, const std::int16_t *block, std::uint64_t nonZero, int &predictor,
                 const HuffmanTable &dc, const HuffmanTable &ac)
{
    const int diff = block[0] - predictor;
    predictor = block[0];
    const int dcSize = sizeCategory(diff);
    bits.put((std::uint32_t(dc.code[dcSize]) << dcSize) | (valueBits(diff) & ((1u << dcSize) - 1)),
             dc.length[dcSize] + dcSize);

    forEachAcSymbol(block, nonZero, [&](int symbol, int value) {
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
    std::int16_t dummy[1] = {};
    forEachBlock(frame, scan, 0, mcuRows(frame), [&](int s, const std::int16_t *block, std::uint64_t nonZero) {
        const int table = frame.components[scan[s]].table;
        if (!block) {
            dummy[0] = static_cast<std::int16_t>(predictors[s]);
            block = dummy;
        }
        out.ensure(512);
        encodeBlock(bits, block, nonZero, predictors[s], dc[table], ac[table]);
    });
    out.ensure(16);
    bits.flush();
}

} // namespace jpeg
