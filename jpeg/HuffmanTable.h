#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Huffman tables fitted to an image's symbol statistics (ITU T.81 Annex K.2)
// and their canonical codes (Annex C).
namespace jpeg {

// How often each symbol 0..255 occurs. Slot 256 is the reserved code point
// the construction adds itself; callers leave it 0.
using SymbolCounts = std::array<std::uint64_t, 257>;

struct HuffmanTable
{
    std::array<std::uint8_t, 16> bits{}; // bits[n] = number of codes of length n + 1
    std::vector<std::uint8_t> huffval;   // the symbols in code order
    std::array<std::uint16_t, 256> code{};
    std::array<std::uint8_t, 256> length{}; // 0 for a symbol without a code
};

// BITS and HUFFVAL of the optimal code for `counts`, limited to 16 bits
// (Figures K.1 to K.4). Ties between equal counts go to the larger symbol.
void fitCodeLengths(const SymbolCounts &counts, std::array<std::uint8_t, 16> &bits,
                    std::vector<std::uint8_t> &huffval);

// Assigns the canonical codes of BITS and HUFFVAL. Throws JpegEncoderError
// "Bad Huffman Table" for more than 256 codes, a symbol above `maxSymbol` or
// listed twice, codes that overflow their length (or use the all-ones code),
// or a table without any symbol.
HuffmanTable makeHuffmanTable(const std::array<std::uint8_t, 16> &bits,
                              const std::vector<std::uint8_t> &huffval, int maxSymbol);

// fitCodeLengths followed by makeHuffmanTable.
HuffmanTable buildHuffmanTable(const SymbolCounts &counts, int maxSymbol);

} // namespace jpeg
