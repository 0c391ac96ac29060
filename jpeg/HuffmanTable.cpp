#include "jpeg/HuffmanTable.h"

#include "jpeg/JpegEncoderError.h"

#include <algorithm>
#include <limits>

namespace jpeg {

void fitCodeLengths(const SymbolCounts &counts, std::array<std::uint8_t, 16> &bits,
                    std::vector<std::uint8_t> &huffval)
{
    SymbolCounts freq = counts;
    // One reserved symbol of count 1 takes the all-ones code point, so no real
    // code consists of 1-bits only.
    freq[256] = 1;

    std::array<int, 257> codesize{};
    std::array<int, 257> others;
    others.fill(-1);

    // Figure K.1: merge the two least frequent groups until one is left. "<="
    // makes equal counts pick the larger symbol, for both V1 and V2.
    for (;;) {
        int c1 = -1, c2 = -1;
        std::uint64_t v = std::numeric_limits<std::uint64_t>::max();
        for (int i = 0; i <= 256; ++i)
            if (freq[i] && freq[i] <= v) {
                v = freq[i];
                c1 = i;
            }
        v = std::numeric_limits<std::uint64_t>::max();
        for (int i = 0; i <= 256; ++i)
            if (freq[i] && freq[i] <= v && i != c1) {
                v = freq[i];
                c2 = i;
            }
        if (c2 < 0)
            break;

        freq[c1] += freq[c2];
        freq[c2] = 0;
        // Every symbol of both groups gets one bit longer; V2's chain is
        // appended to V1's.
        ++codesize[c1];
        while (others[c1] >= 0) {
            c1 = others[c1];
            ++codesize[c1];
        }
        others[c1] = c2;
        ++codesize[c2];
        while (others[c2] >= 0) {
            c2 = others[c2];
            ++codesize[c2];
        }
    }

    // Figure K.2: count codes per length. Unlimited lengths can reach 256.
    std::vector<int> count(258, 0);
    int longest = 0;
    for (int i = 0; i <= 256; ++i)
        if (codesize[i]) {
            ++count[codesize[i]];
            longest = std::max(longest, codesize[i]);
        }

    // Figure K.3: a pair of codes at an over-long length becomes one code a
    // bit shorter plus one that splits the longest shorter code in two.
    for (int i = longest; i > 16; --i) {
        while (count[i] > 0) {
            int j = i - 2;
            while (count[j] == 0)
                --j;
            count[i] -= 2;
            count[i - 1] += 1;
            count[j + 1] += 2;
            count[j] -= 1;
        }
    }
    // Drop the reserved symbol's code, the last of the longest length.
    for (int i = 16; i > 0; --i)
        if (count[i] > 0) {
            --count[i];
            break;
        }
    for (int i = 0; i < 16; ++i)
        bits[i] = static_cast<std::uint8_t>(count[i + 1]);

    // Figure K.4: symbols by code size, then by value.
    huffval.clear();
    for (int size = 1; size <= longest; ++size)
        for (int s = 0; s < 256; ++s)
            if (codesize[s] == size)
                huffval.push_back(static_cast<std::uint8_t>(s));
}

HuffmanTable makeHuffmanTable(const std::array<std::uint8_t, 16> &bits,
                              const std::vector<std::uint8_t> &huffval, int maxSymbol)
{
    int total = 0;
    for (std::uint8_t n : bits)
        total += n;
    if (total == 0 || total > 256 || std::size_t(total) > huffval.size())
        throw JpegEncoderError(1, "Bad Huffman Table");

    HuffmanTable table;
    table.bits = bits;
    table.huffval.assign(huffval.begin(), huffval.begin() + total);

    // Canonical codes: consecutive within a length, and the first code of a
    // length is the previous length's next code shifted left by one.
    std::uint32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int n = 0; n < bits[len - 1]; ++n, ++k) {
            const int symbol = table.huffval[k];
            if (symbol > maxSymbol || table.length[symbol] != 0)
                throw JpegEncoderError(1, "Bad Huffman Table");
            table.code[symbol] = static_cast<std::uint16_t>(code++);
            table.length[symbol] = static_cast<std::uint8_t>(len);
        }
        // The codes must fit the length without taking the all-ones code.
        if (code >= (1u << len))
            throw JpegEncoderError(1, "Bad Huffman Table");
        code <<= 1;
    }
    return table;
}

HuffmanTable buildHuffmanTable(const SymbolCounts &counts, int maxSymbol)
{
    std::array<std::uint8_t, 16> bits{};
    std::vector<std::uint8_t> huffval;
    fitCodeLengths(counts, bits, huffval);
    return makeHuffmanTable(bits, huffval, maxSymbol);
}

} // namespace jpeg
