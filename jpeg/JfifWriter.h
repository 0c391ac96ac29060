#pragma once

#include "jpeg/ByteBuffer.h"
#include "jpeg/EntropyCoder.h"
#include "jpeg/HuffmanTable.h"
#include "jpeg/QuantTables.h"

#include <string_view>
#include <vector>

// The marker segments of a baseline JFIF file. Every length is big-endian
// and counts its own two bytes.
namespace jpeg {

void writeStartOfImage(ByteBuffer &out);
void writeEndOfImage(ByteBuffer &out);

// JFIF 1.01 without units (the densities 1:1 give square pixels) and without
// thumbnail.
void writeJfifHeader(ByteBuffer &out);

// A COM segment with the text's bytes; the text is at most 65533 bytes.
void writeComment(ByteBuffer &out, std::string_view text);

// DQT with 8-bit entries when all are below 256, otherwise 16-bit entries,
// which only 12-bit precision allows: else throws JpegEncoderError
// "Illegal precission in Quantization Table".
void writeQuantTable(ByteBuffer &out, int number, const QuantTable &table, int precision);

// SOF0: baseline, the image size and each component's sampling factors and
// quantization table (its `table` number).
void writeFrameHeader(ByteBuffer &out, const CodedFrame &frame, int precision);

// DHT for one table; tableClass 0 = DC, 1 = AC.
void writeHuffmanTable(ByteBuffer &out, int tableClass, int number, const HuffmanTable &table);

// SOS for the components of one scan, over the whole spectrum without
// successive approximation.
void writeScanHeader(ByteBuffer &out, const CodedFrame &frame, const std::vector<int> &scan);

} // namespace jpeg
