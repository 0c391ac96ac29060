/*
 * Serializes the marker segments of a baseline JFIF stream into a ByteBuffer, each function
 * appending one whole segment: the two marker bytes and, where the segment has them, a big-endian
 * length and its fields. The caller sets the order of the segments; saveFile writes SOI, APP0, the
 * comments, DQT, SOF0, DHT, then each scan's SOS followed by its entropy-coded data, and EOI last.
 */
#include "jpeg/JfifWriter.h"

#include "jpeg/JpegEncoderError.h"

#include <algorithm>

namespace jpeg {

namespace {

// Every marker is the byte 0xFF followed by its code byte.
void marker(ByteBuffer &out, std::uint8_t code)
{
    out.put(0xFF);
    out.put(code);
}

} // namespace

void writeStartOfImage(ByteBuffer &out)
{
    marker(out, 0xD8);
}

void writeEndOfImage(ByteBuffer &out)
{
    marker(out, 0xD9);
}

void writeJfifHeader(ByteBuffer &out)
{
    marker(out, 0xE0);
    // 16 = 2 length bytes + 5 identifier bytes + 2 version bytes + 1 unit byte + 2 + 2 density
    // bytes + 2 thumbnail size bytes.
    out.put16(16);
    for (char c : {'J', 'F', 'I', 'F', '\0'})
        out.put(static_cast<std::uint8_t>(c));
    out.put(1); // version 1.01
    out.put(1);
    out.put(0); // no units: the densities give the pixel aspect
    out.put16(1);
    out.put16(1);
    out.put(0); // no thumbnail
    out.put(0);
}

void writeComment(ByteBuffer &out, std::string_view text)
{
    marker(out, 0xFE);
    // The length counts its own two bytes: a 10-byte text gives 12.
    out.put16(static_cast<unsigned>(text.size() + 2));
    // Room is made first because the copy writes past end(), and advance then counts those bytes
    // in.
    out.ensure(text.size());
    std::copy(text.begin(), text.end(), out.end());
    out.advance(text.size());
}

void writeQuantTable(ByteBuffer &out, int number, const QuantTable &table, int precision)
{
    const bool wide = std::any_of(table.begin(), table.end(), [](unsigned q) { return q >= 256; });
    if (wide && precision != 12)
        throw JpegEncoderError(1, "Illegal precission in Quantization Table");
    marker(out, 0xDB);
    // 2 length bytes, 1 precision-and-number byte, and 64 entries of 1 or 2 bytes each: 67 or 131.
    out.put16(wide ? 2 + 1 + 128 : 2 + 1 + 64);
    // A high nibble of 1 marks 16-bit entries and the low nibble is the table number, so table 1
    // with 8-bit entries gives 0x01.
    out.put(static_cast<std::uint8_t>((wide ? 16 : 0) + number));
    for (unsigned q : table) {
        if (wide)
            out.put16(q);
        else
            out.put(static_cast<std::uint8_t>(q));
    }
}

void writeFrameHeader(ByteBuffer &out, const CodedFrame &frame, int precision)
{
    marker(out, 0xC0);
    // 8 fixed bytes (length 2, precision 1, height 2, width 2, count 1) plus 3 per component: 17
    // for three components.
    out.put16(static_cast<unsigned>(8 + 3 * frame.components.size()));
    out.put(static_cast<std::uint8_t>(precision));
    out.put16(static_cast<unsigned>(frame.height));
    out.put16(static_cast<unsigned>(frame.width));
    out.put(static_cast<std::uint8_t>(frame.components.size()));
    for (const CodedComponent &c : frame.components) {
        out.put(static_cast<std::uint8_t>(c.id));
        // The horizontal factor goes in the high nibble: h 2 and v 1 give 0x21.
        out.put(static_cast<std::uint8_t>(c.h * 16 + c.v));
        out.put(static_cast<std::uint8_t>(c.table));
    }
}

void writeHuffmanTable(ByteBuffer &out, int tableClass, int number, const HuffmanTable &table)
{
    marker(out, 0xC4);
    // The length counts itself, the class-and-number byte, the 16 BITS counts and one byte per
    // symbol.
    out.put16(static_cast<unsigned>(2 + 1 + 16 + table.huffval.size()));
    out.put(static_cast<std::uint8_t>(tableClass * 16 + number));
    for (std::uint8_t n : table.bits)
        out.put(n);
    for (std::uint8_t symbol : table.huffval)
        out.put(symbol);
}

void writeScanHeader(ByteBuffer &out, const CodedFrame &frame, const std::vector<int> &scan)
{
    marker(out, 0xDA);
    // 6 fixed bytes (length 2, count 1 and the three spectral and approximation bytes) plus 2 per
    // component.
    out.put16(static_cast<unsigned>(6 + 2 * scan.size()));
    out.put(static_cast<std::uint8_t>(scan.size()));
    for (int i : scan) {
        const CodedComponent &c = frame.components[i];
        out.put(static_cast<std::uint8_t>(c.id));
        // The component's table number selects both its DC Huffman table (high nibble) and its AC
        // Huffman table (low nibble): table 1 gives 0x11.
        out.put(static_cast<std::uint8_t>(c.table * 16 + c.table));
    }
    out.put(0);    // spectral selection start
    out.put(0x3F); // spectral selection end
    out.put(0);    // successive approximation
}

} // namespace jpeg
