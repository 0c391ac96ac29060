#pragma once

#include "jpeg/BitWriter.h"
#include "jpeg/ByteBuffer.h"
#include "jpeg/HuffmanTable.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// Huffman coding of the quantized coefficients: grouping the components into
// scans, the order blocks take in a scan, symbol statistics and block coding.
namespace jpeg {

// A component as the entropy coder sees it. `table` numbers both its DC and
// its AC Huffman table (0 for the first component, 1 for the others).
struct CodedComponent
{
    int id = 0;
    int h = 1, v = 1;
    int table = 0;
    int blocksWide = 0, blocksHigh = 0; // of the padded plane
    // The packed blocks (see PackedBlock.h), a block row's one after another.
    const std::int16_t *coefficients = nullptr;
    const std::uint64_t *nonZero = nullptr; // per block: its non-zero AC places
    const std::size_t *rowStart = nullptr;  // per block row: where its blocks start
};

struct CodedFrame
{
    int width = 0, height = 0; // the image size, not padded
    int hmax = 1, vmax = 1;
    std::vector<CodedComponent> components;
};

// Component indices of each scan: in order, at most three components whose
// H * V add up to at most 10 per scan (the limit of an interleaved MCU).
using ScanList = std::vector<std::vector<int>>;
ScanList groupIntoScans(const CodedFrame &frame);

struct SymbolStatistics
{
    std::array<SymbolCounts, 2> dc{};
    std::array<SymbolCounts, 2> ac{};
    // Some AC table's component pads an interleaved scan with dummy blocks.
    std::array<bool, 2> needsEndOfBlock{};
};

// MCU rows of the frame: the unit in which the picture is shared out.
int mcuRows(const CodedFrame &frame);
// The block rows [first, second) of a component that MCU rows
// [firstMcuRow, lastMcuRow) cover; the last MCU row takes the rest.
std::pair<int, int> blockRows(const CodedFrame &frame, const CodedComponent &c, int firstMcuRow, int lastMcuRow);

// The statistics of a band of MCU rows, counted as if every component's DC
// predictor started at 0 there, and what joining the bands needs: for each
// scan and component, the DC of the band's first and last real block.
struct BandStatistics
{
    struct Ends
    {
        bool any = false;
        int first = 0, last = 0;
    };
    SymbolStatistics counts;
    std::vector<std::vector<Ends>> ends; // [scan][component in scan]
};
BandStatistics gatherStatistics(const CodedFrame &frame, const ScanList &scans, int firstMcuRow, int lastMcuRow);

// Adds up the bands (top to bottom) and re-counts the first DC difference of
// each band with the predictor the band above leaves: the statistics of the
// whole picture, DC symbols in the order the scans code the blocks (dummy
// blocks count as category 0) and AC symbols over every block. An AC table
// whose component pads an interleaved scan with dummy blocks always gets an
// end-of-block code, which those blocks need.
SymbolStatistics joinStatistics(const CodedFrame &frame, const ScanList &scans, const std::vector<BandStatistics> &bands);

// Bytes the entropy-coded data will take, without stuffing and padding.
std::uint64_t estimateBytes(const SymbolStatistics &stats, const std::array<HuffmanTable, 2> &dc,
                            const std::array<HuffmanTable, 2> &ac, int tableCount);

// Codes one packed block (`nonZero` marking its non-zero AC places) and
// updates the predictor. The caller has ensured 512 bytes of room.
void encodeBlock(BitWriter &bits, const std::int16_t *block, std::uint64_t nonZero, int &predictor,
                 const HuffmanTable &dc, const HuffmanTable &ac);

// Codes the blocks of one scan (not its header) and pads the last byte.
void encodeScan(ByteBuffer &out, const CodedFrame &frame, const std::vector<int> &scan,
                const std::array<HuffmanTable, 2> &dc, const std::array<HuffmanTable, 2> &ac);

} // namespace jpeg
