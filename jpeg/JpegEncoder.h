#pragma once

#include "jpeg/EntropyCoder.h"
#include "jpeg/JpegEncoderError.h"
#include "jpeg/QuantTables.h"
#include "jpeg/RgbImageView.h"
#include "jpeg/UninitializedBuffer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The program's baseline JPEG encoder (ITU T.81 sequential DCT, Huffman
// coding, 8-bit samples) writing JFIF 1.01 files.
//
// An encoder is used once: create it, setQuality and the sampling factors,
// call sampleImage, optionally setComment, call saveFile, discard it.
// Errors are thrown as JpegEncoderError; the caller shows the description.
class JpegEncoder
{
public:
    // One colour component and, once sampled, its quantized coefficients.
    struct Component
    {
        int id = 0;         // 1, 2, 3 in order
        int h = 1, v = 1;   // sampling factors 1..4
        int quantTable = 0; // 0 for the first component, 1 for the others
        int width = 0, height = 0;             // the plane: image size * factor / largest factor, rounded up
        int paddedWidth = 0, paddedHeight = 0; // the plane rounded up to multiples of 8
        // Room for paddedWidth * paddedHeight values: the 8x8 blocks in raster
        // order, packed (see PackedBlock.h). Only the room the packed blocks
        // take is ever written, so the rest never costs a page.
        jpeg::UninitializedVector<std::int16_t> coefficients;
        // Per block, a bit for each AC zigzag place that is not zero.
        jpeg::UninitializedVector<std::uint64_t> nonZero;
        // Per block row, where its first block starts in coefficients.
        jpeg::UninitializedVector<std::size_t> rowStart;

        // Block `index` (raster order) with its 64 values in zigzag order.
        std::array<std::int16_t, 64> block(std::size_t index) const;
    };

    JpegEncoder();

    // Quality 1..100, default 75. Values outside are ignored; a valid value
    // rebuilds the quantization tables.
    int quality() const { return m_quality; }
    void setQuality(int vData);

    // Text written as a comment segment when not empty, one byte per
    // character (Latin-1). More than 65533 bytes throws "Illegal Comment Length".
    const std::string &comment() const { return m_comment; }
    void setComment(const std::string &vData);

    // Sampling factors 1..4 of the three components. H2, V2, H3 and V3 all 0
    // make a grey image of one component (1 x 1, whatever H1 and V1 are).
    // Throws "Invalid Sampling Value" and keeps the layout otherwise.
    // Discards anything sampled before.
    void setSamplingFactors(int H1, int V1, int H2, int V2, int H3, int V3);

    // Reads the lWidth x lHeight rectangle at (lSrcLeft, lSrcTop) of the
    // surface and quantizes it with the current tables. Pixels of the
    // rectangle outside the surface read as black. Returns 0 when done, 1 when
    // the working memory cannot be had or the rectangle's size is not 1..65535.
    int sampleImage(const RgbImageView &lHDC, int lWidth, int lHeight, int lSrcLeft = 0, int lSrcTop = 0);

    // Writes the sampled picture as a new JFIF file. Returns 0 when written,
    // 1 for an empty name, 2 when something of that name exists (nothing is
    // written then). Throws "Bad Huffman Table", "Illegal precission in
    // Quantization Table", "Nothing Sampled" before sampleImage, and the system's
    // error when the file cannot be created or written.
    int saveFile(const std::string &Filename);

    // Threads that share the sampling and the symbol statistics, each over a
    // band of MCU rows (default 2); the file is the same for any number.
    void setThreadCount(int threads) { m_threads = threads < 1 ? 1 : threads; }

    // Read-only state.
    int precision() const { return m_precision; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int maxH() const { return m_hmax; }
    int maxV() const { return m_vmax; }
    const std::vector<Component> &components() const { return m_components; }
    // The current quantization table 0 or 1, entries in zigzag order.
    const jpeg::QuantTable &quantTable(int number) const { return m_quant[number]; }
    const jpeg::DivisorTable &divisorTable(int number) const { return m_divisors[number]; }

private:
    void sample(const RgbImageView &rect);
    jpeg::CodedFrame codedFrame() const;

    int m_quality = 75;
    std::string m_comment;
    int m_precision = 8;
    int m_width = 0, m_height = 0;
    int m_hmax = 1, m_vmax = 1;
    std::vector<Component> m_components;
    std::array<jpeg::QuantTable, 2> m_quant{};
    std::array<jpeg::DivisorTable, 2> m_divisors{};
    // The tables the coefficients were quantized with; saveFile writes these,
    // so a Quality change after sampling cannot mismatch file and data.
    bool m_sampled = false;
    std::array<jpeg::QuantTable, 2> m_sampledQuant{};
    // Gathered while sampling, when the coefficients are still in cache.
    jpeg::SymbolStatistics m_statistics;
    int m_threads = 2;
};
