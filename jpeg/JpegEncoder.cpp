/*
 * Drives the encoder: setSamplingFactors fixes the component layout, and setQuality builds the
 * quantization and divisor tables. sampleImage reads a rectangle of an RGB surface, and sample
 * converts, transforms and quantizes it into packed blocks per component, gathering symbol counts
 * across threads. saveFile then fits Huffman tables to those counts, assembles the whole file in
 * memory and writes it to a newly created file. The calls share the components' coefficient
 * storage, m_statistics and m_sampledQuant, so saveFile needs a successful sampleImage after the
 * last layout change.
 */
#include "jpeg/JpegEncoder.h"

#include "jpeg/ByteBuffer.h"
#include "jpeg/Downscale.h"
#include "jpeg/HuffmanTable.h"
#include "jpeg/JfifWriter.h"
#include "jpeg/PackedBlock.h"
#include "jpeg/PlaneSampler.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The encoder's identification, written as the second comment of every file.
constexpr const char *kIdentification =
    "JPEG Encoder Class\r\n"
    "Larkspen Vorel baseline JPEG encoder\r\n"
    "Kelbrook Crafts";

// 65533 is 65535 less the two bytes the segment length counts for itself.
constexpr std::size_t kMaxCommentLength = 65533; // a segment length is 16 bits

// Rounds up to the next multiple of 8: 13 becomes 16, and 16 stays 16.
int roundUp8(int n)
{
    return (n + 7) / 8 * 8;
}

// Copies the rectangle into a tightly packed RGB bitmap; what lies outside
// the surface stays black.
std::vector<unsigned char> copyClipped(const RgbImageView &surface, int left, int top, int width, int height)
{
    // The buffer starts zero-filled, so every pixel not copied below stays black; with no surface
    // the whole bitmap is black.
    std::vector<unsigned char> bitmap(std::size_t(width) * height * 3, 0);
    if (!surface.pixels)
        return bitmap;
    // Rgb888 keeps R, G and B at offsets 0, 1 and 2 of 3 bytes; the other format takes its offsets
    // from PixelLayout<Xrgb32>, with 4 bytes per pixel.
    const int bytes = surface.format == RgbPixelFormat::Rgb888 ? 3 : 4;
    const int ro = surface.format == RgbPixelFormat::Rgb888 ? 0 : jpeg::PixelLayout<RgbPixelFormat::Xrgb32>::r;
    const int go = surface.format == RgbPixelFormat::Rgb888 ? 1 : jpeg::PixelLayout<RgbPixelFormat::Xrgb32>::g;
    const int bo = surface.format == RgbPixelFormat::Rgb888 ? 2 : jpeg::PixelLayout<RgbPixelFormat::Xrgb32>::b;
    // The rectangle's columns that lie on the surface: left -3, width 10 and surface width 5 give
    // x from 3 up to 8, which is surface columns 0 to 4.
    const int x0 = std::max(0, -left), x1 = std::min(width, surface.width - left);
    for (int y = 0; y < height; ++y) {
        const int sy = top + y;
        // Rows above or below the surface are left black.
        if (sy < 0 || sy >= surface.height)
            continue;
        const unsigned char *src = surface.pixels + sy * surface.stride;
        unsigned char *dst = bitmap.data() + std::size_t(y) * width * 3;
        for (int x = x0; x < x1; ++x) {
            const unsigned char *p = src + std::ptrdiff_t(left + x) * bytes;
            dst[3 * x] = p[ro];
            dst[3 * x + 1] = p[go];
            dst[3 * x + 2] = p[bo];
        }
    }
    return bitmap;
}

} // namespace

JpegEncoder::JpegEncoder()
{
    setSamplingFactors(2, 2, 1, 1, 1, 1);
    m_quality = 0; // so that the default below is taken as a change
    // The constructor ends with tables built for quality 75 at the default precision of 8.
    setQuality(75);
}

void JpegEncoder::setQuality(int vData)
{
    // An out-of-range value returns before anything changes, so the previous quality and tables
    // stay.
    if (vData <= 0 || vData > 100)
        return;
    // Everything is computed into locals and assigned together at the end, so the quality, tables
    // and divisors always belong to one setting.
    const int scale = jpeg::qualityScale(vData);
    const std::array<jpeg::QuantTable, 2> tables = {jpeg::scaledTable(jpeg::kLuminanceBase, scale),
                                                    jpeg::scaledTable(jpeg::kChrominanceBase, scale)};
    // The divisors depend on m_precision, which sampleImage resets to 8.
    const std::array<jpeg::DivisorTable, 2> divisors = {jpeg::divisorTable(tables[0], m_precision),
                                                        jpeg::divisorTable(tables[1], m_precision)};
    m_quality = vData;
    m_quant = tables;
    m_divisors = divisors;
}

void JpegEncoder::setComment(const std::string &vData)
{
    // Too long a text is refused before assignment, and the previous comment stays.
    if (vData.size() > kMaxCommentLength)
        throw JpegEncoderError(1, "Illegal Comment Length");
    m_comment = vData;
}

void JpegEncoder::setSamplingFactors(int H1, int V1, int H2, int V2, int H3, int V3)
{
    const auto valid = [](int f) { return f >= 1 && f <= 4; };
    if (!valid(H1) || !valid(V1))
        throw JpegEncoderError(1, "Invalid Sampling Value");

    std::vector<Component> components;
    // Grey is chosen only when all four chroma factors are 0; any other mix is validated as three
    // components.
    if (H2 == 0 && V2 == 0 && H3 == 0 && V3 == 0) {
        // A default Component has h = v = 1 and quant table 0, so H1 and V1 are validated but not
        // used.
        components.resize(1); // grey: one component, 1 x 1
    } else {
        if (!valid(H2) || !valid(V2) || !valid(H3) || !valid(V3))
            throw JpegEncoderError(1, "Invalid Sampling Value");
        components.resize(3);
        const int factors[3][2] = {{H1, V1}, {H2, V2}, {H3, V3}};
        for (int i = 0; i < 3; ++i) {
            components[i].h = factors[i][0];
            components[i].v = factors[i][1];
            components[i].quantTable = i == 0 ? 0 : 1;
        }
    }
    m_components = std::move(components);
    // The largest factors set the MCU size: 2x2, 1x1, 1x1 give hmax = vmax = 2.
    m_hmax = m_vmax = 1;
    for (const Component &c : m_components) {
        m_hmax = std::max(m_hmax, c.h);
        m_vmax = std::max(m_vmax, c.v);
    }
    // A new layout makes any sampled coefficients unusable, so saveFile throws until sampleImage
    // runs again.
    m_sampled = false;
}

int JpegEncoder::sampleImage(const RgbImageView &lHDC, int lWidth, int lHeight, int lSrcLeft, int lSrcTop)
{
    // These are reset before any check, so a failed call leaves m_sampled false and the new size
    // in place.
    m_precision = 8;
    m_width = lWidth;
    m_height = lHeight;
    m_sampled = false;
    // A frame header holds the size in 16 bits; 0 means "defined later",
    // which a baseline file without a DNL segment cannot use.
    if (lWidth < 1 || lHeight < 1 || lWidth > 65535 || lHeight > 65535)
        return 1;

    try {
        // The rectangle lies wholly on the surface; the sums are taken in 64 bits so that left +
        // width cannot overflow int.
        const bool inside = lHDC.pixels && lSrcLeft >= 0 && lSrcTop >= 0
            && std::int64_t(lSrcLeft) + lWidth <= lHDC.width
            && std::int64_t(lSrcTop) + lHeight <= lHDC.height;
        std::vector<unsigned char> working;
        RgbImageView rect;
        if (inside) {
            // Read the surface in place: no copy of the pixels is needed.
            const int bytes = lHDC.format == RgbPixelFormat::Rgb888 ? 3 : 4;
            rect = lHDC;
            // The pointer moves to the rectangle's top-left pixel while the stride stays the
            // surface's own.
            rect.pixels += std::ptrdiff_t(lSrcTop) * lHDC.stride + std::ptrdiff_t(lSrcLeft) * bytes;
            rect.width = lWidth;
            rect.height = lHeight;
        } else {
            // Otherwise a packed Rgb888 copy is used, black outside the surface, with a stride of
            // width * 3.
            working = copyClipped(lHDC, lSrcLeft, lSrcTop, lWidth, lHeight);
            rect = {lWidth, lHeight, std::ptrdiff_t(lWidth) * 3, working.data(), RgbPixelFormat::Rgb888};
        }
        sample(rect);
    } catch (const std::bad_alloc &) {
        // On out of memory each component's buffers are swapped with empty temporaries, so the
        // large storage goes with them, and 1 is returned.
        for (Component &c : m_components) {
            jpeg::UninitializedVector<std::int16_t>().swap(c.coefficients);
            jpeg::UninitializedVector<std::uint64_t>().swap(c.nonZero);
            jpeg::UninitializedVector<std::size_t>().swap(c.rowStart);
        }
        return 1;
    }
    // A snapshot of the tables the coefficients were quantized with, for saveFile to write.
    m_sampledQuant = m_quant;
    m_sampled = true;
    return 0;
}

// Packed blocks differ in size, so a block is found by starting at its row's rowStart and adding
// packedSize of every earlier block in that row: with 4 blocks per row, index 5 is in row 1 and
// skips block 4 only.
std::array<std::int16_t, 64> JpegEncoder::Component::block(std::size_t index) const
{
    const std::size_t wide = std::size_t(paddedWidth / 8);
    const std::size_t row = index / wide;
    const std::int16_t *packed = coefficients.data() + rowStart[row];
    for (std::size_t i = row * wide; i < index; ++i)
        packed += jpeg::packedSize(nonZero[i]);
    return jpeg::unpackBlock(packed, nonZero[index]);
}

jpeg::CodedFrame JpegEncoder::codedFrame() const
{
    jpeg::CodedFrame frame;
    frame.width = m_width;
    frame.height = m_height;
    frame.hmax = m_hmax;
    frame.vmax = m_vmax;
    for (const Component &c : m_components)
        frame.components.push_back({c.id, c.h, c.v, c.quantTable, c.paddedWidth / 8, c.paddedHeight / 8,
                                    c.coefficients.data(), c.nonZero.data(), c.rowStart.data()});
    return frame;
}

void JpegEncoder::sample(const RgbImageView &rect)
{
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        Component &c = m_components[i];
        c.id = int(i) + 1;
        // The plane size is the image size times the factor over the largest factor, rounded up:
        // width 101, h 1, hmax 2 give 51.
        c.width = (m_width * c.h + m_hmax - 1) / m_hmax;
        c.height = (m_height * c.v + m_vmax - 1) / m_vmax;
        c.paddedWidth = roundUp8(c.width);
        c.paddedHeight = roundUp8(c.height);
        // Every value is written by the sampling below: no zero-filling.
        c.coefficients.resize(std::size_t(c.paddedWidth) * c.paddedHeight);
        // One mask per 8x8 block of 64 values, and one start offset per block row.
        c.nonZero.resize(c.coefficients.size() / 64);
        c.rowStart.resize(std::size_t(c.paddedHeight / 8));
    }

    // Components of equal plane size and factors share one reading of the
    // plane: each block's pixels are converted for all of them while at hand.
    struct PlaneJob
    {
        RgbImageView plane;
        std::vector<unsigned char> reduced;
        std::vector<jpeg::PlaneTarget> targets;
        std::size_t component;
    };
    std::vector<PlaneJob> jobs;
    // Marks components already folded into an earlier job.
    std::vector<bool> done(m_components.size(), false);
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        if (done[i])
            continue;
        const Component &first = m_components[i];
        PlaneJob &job = jobs.emplace_back();
        job.component = i;
        for (std::size_t j = i; j < m_components.size(); ++j) {
            Component &c = m_components[j];
            if (c.width != first.width || c.height != first.height || c.h != first.h || c.v != first.v)
                continue;
            done[j] = true;
            // A single component is luminance; with three, index 0 is Y, 1 is Cb and 2 is Cr.
            const jpeg::ColorFormula formula = m_components.size() == 1 || j == 0 ? jpeg::ColorFormula::Luminance
                : j == 1 ? jpeg::ColorFormula::BlueDifference
                         : jpeg::ColorFormula::RedDifference;
            job.targets.push_back(
                {formula, &m_divisors[c.quantTable], c.coefficients.data(), c.nonZero.data(), c.rowStart.data()});
        }
        // A full-size plane reads the rectangle directly; a smaller one is area-downscaled into
        // job.reduced, which the job owns while the bands run.
        if (first.width == m_width && first.height == m_height) {
            job.plane = rect;
        } else {
            job.reduced = jpeg::areaDownscale(rect, first.h, m_hmax, first.v, m_vmax);
            job.plane = {first.width, first.height, std::ptrdiff_t(first.width) * 3, job.reduced.data(),
                         RgbPixelFormat::Rgb888};
        }
    }

    // The picture is shared out in bands of MCU rows; each band is sampled
    // and counted on its own thread, and the counts are joined in order.
    const jpeg::CodedFrame frame = codedFrame();
    const jpeg::ScanList scans = jpeg::groupIntoScans(frame);
    const int rows = jpeg::mcuRows(frame);
    // At least one band, and never more bands than MCU rows.
    const int bandCount = std::max(1, std::min(m_threads, rows));
    std::vector<jpeg::BandStatistics> bands(static_cast<std::size_t>(bandCount));
    const auto work = [&](int band) {
        // Band limits split the rows evenly: 10 rows in 3 bands give rows 0-3, 3-6 and 6-10.
        const int firstRow = rows * band / bandCount;
        const int lastRow = rows * (band + 1) / bandCount;
        for (const PlaneJob &job : jobs) {
            const auto [first, last] = jpeg::blockRows(frame, frame.components[job.component], firstRow, lastRow);
            jpeg::samplePlane(job.plane, job.targets, first, last);
        }
        // Each band writes only its own block rows and its own slot of bands, so the threads share
        // no written state.
        bands[std::size_t(band)] = jpeg::gatherStatistics(frame, scans, firstRow, lastRow);
    };
    std::vector<std::thread> helpers;
    for (int band = 1; band < bandCount; ++band) {
        try {
            // When no thread can be started, that band is run at once on this thread.
            helpers.emplace_back(work, band);
        } catch (const std::system_error &) {
            work(band); // no thread to be had: the same work here
        }
    }
    // This thread takes band 0 while the helpers run, then waits for them all.
    work(0);
    for (std::thread &t : helpers)
        t.join();
    // The counts are joined in band order.
    m_statistics = jpeg::joinStatistics(frame, scans, bands);
}

int JpegEncoder::saveFile(const std::string &Filename)
{
    if (Filename.empty())
        return 1;
    std::error_code ec;
    // symlink_status does not follow links, so a link, even a dangling one, counts as existing and
    // gives 2.
    if (std::filesystem::exists(std::filesystem::symlink_status(Filename, ec)))
        return 2;
    // The name checks come first, so an empty or taken name returns its code before this throw.
    if (!m_sampled)
        throw JpegEncoderError(1, "Nothing Sampled");

    const jpeg::CodedFrame frame = codedFrame();
    // Three components use two table sets (luminance, chroma); grey uses one.
    const int tableCount = m_components.size() == 3 ? 2 : 1;

    const jpeg::ScanList scans = jpeg::groupIntoScans(frame);
    const jpeg::SymbolStatistics &stats = m_statistics;
    std::array<jpeg::HuffmanTable, 2> dc, ac;
    for (int t = 0; t < tableCount; ++t) {
        // DC symbols are magnitude categories, at most 11 for 8-bit samples and 15 for 12-bit; AC
        // symbols may be any byte.
        dc[t] = jpeg::buildHuffmanTable(stats.dc[t], m_precision == 12 ? 15 : 11);
        ac[t] = jpeg::buildHuffmanTable(stats.ac[t], 255);
    }
    const std::uint64_t estimate = jpeg::estimateBytes(stats, dc, ac, tableCount);

    // The starting size allows for the estimate plus headroom for headers and comment: an estimate
    // of 100000 gives 131000 bytes plus the comment's length.
    jpeg::ByteBuffer out(static_cast<std::size_t>(std::llround(1.3 * double(estimate) + 1000.0 + double(m_comment.size()))));
    jpeg::writeStartOfImage(out);
    jpeg::writeJfifHeader(out);
    // The user's comment, when set, comes before the identification comment.
    if (!m_comment.empty())
        jpeg::writeComment(out, m_comment);
    jpeg::writeComment(out, kIdentification);
    for (int t = 0; t < tableCount; ++t)
        jpeg::writeQuantTable(out, t, m_sampledQuant[t], m_precision);
    jpeg::writeFrameHeader(out, frame, m_precision);
    for (int t = 0; t < tableCount; ++t) {
        jpeg::writeHuffmanTable(out, 0, t, dc[t]);
        jpeg::writeHuffmanTable(out, 1, t, ac[t]);
    }
    for (const std::vector<int> &scan : scans) {
        jpeg::writeScanHeader(out, frame, scan);
        jpeg::encodeScan(out, frame, scan, dc, ac);
    }
    jpeg::writeEndOfImage(out);

    // O_EXCL: never replace a file that appeared since the check above. The
    // picture is record data, so only its owner may read it.
    const int fd = ::open(Filename.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // On success fdopen's stream owns the descriptor, and fclose closes both.
    std::FILE *file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!file) {
        // errno is saved before close or remove can overwrite it.
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
            // The file was created by this call, so a failure removes it again.
            std::remove(Filename.c_str());
        }
        if (error == EEXIST)
            return 2;
        throw JpegEncoderError(error, "Cannot create " + Filename + ": " + std::strerror(error));
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // The write error is kept because fclose may change errno; the message uses it when the write
    // was short, else fclose's error.
    const int writeError = errno;
    if (std::fclose(file) != 0 || !written) {
        const int error = written ? errno : writeError;
        std::remove(Filename.c_str());
        throw JpegEncoderError(error, "Cannot write " + Filename + ": " + std::strerror(error));
    }
    return 0;
}
