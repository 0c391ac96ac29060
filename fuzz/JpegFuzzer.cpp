// The JPEG encoder over random sizes, sampling factors, qualities, surfaces
// and pixels: every file it writes must decode with libjpeg without a single
// warning, at the size and with the components it was asked for.

#include "FuzzInput.h"

#include "JpegTestSupport.h"
#include "jpeg/JpegEncoder.h"

#include <QByteArray>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Large enough to reach the edge cases of a 16-bit size, small enough to
// keep each run in the milliseconds.
constexpr long MaxPixels = 1 << 12;
// libjpeg refuses wider or taller pictures (its own limit; the format's is
// 65535), so larger files could not be checked.
constexpr int MaxSide = 65500;

std::string scratchFile()
{
    const char *folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/larkspen-jpeg-fuzz-" + std::to_string(getpid()) + ".jpg";
}

// Mostly small sides, now and then one up to the largest: a wide picture
// costs its full width times a block row, so those stay the exception.
int side(FuzzInput &in)
{
    const std::uint8_t b = in.byte();
    return 1 + ((b & 0x80) ? int(in.number(2)) : b);
}

int factor(std::uint8_t b, int shift)
{
    return 1 + (b >> shift & 3);
}

// libjpeg decodes only layouts whose factors divide the largest one (3 next
// to 4 is valid JPEG that it refuses), so a factor that does not is lowered
// to the next one that does.
void makeIntegral(int *f, int count, int step)
{
    int largest = 1;
    for (int i = 0; i < count; i += step)
        largest = std::max(largest, f[i]);
    for (int i = 0; i < count; i += step)
        while (largest % f[i] != 0)
            --f[i];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput in(data, size);
    int width = side(in);
    int height = side(in);
    width = std::min(width, MaxSide);
    height = std::min(height, MaxSide);
    if (long(width) * height > MaxPixels)
        height = std::max(1L, MaxPixels / width);
    const std::uint8_t layout = in.byte();
    const std::uint8_t lumaFactors = in.byte(), chromaFactors = in.byte();
    const bool grey = layout & 1;
    int f[6] = {factor(lumaFactors, 0), factor(lumaFactors, 2), factor(chromaFactors, 0),
                factor(chromaFactors, 2), factor(chromaFactors, 4), factor(chromaFactors, 6)};
    if (grey) {
        f[2] = f[3] = f[4] = f[5] = 0;
    } else {
        makeIntegral(f, 6, 2);
        makeIntegral(f + 1, 5, 2);
    }
    const int quality = 1 + in.byte() % 100;
    const bool packed = layout & 2;
    const int pixelBytes = packed ? 3 : 4;
    // The surface may be larger than the rectangle, or the rectangle may
    // reach past it (that part reads as black).
    const int marginX = int(in.byte() % 9) - 4, marginY = int(in.byte() % 9) - 4;
    const int left = int(in.byte() % 5) - 2, top = int(in.byte() % 5) - 2;
    const int threads = 1 + (layout >> 2 & 3);
    const std::string comment = (layout & 16) ? in.bytes(40) : std::string();

    RgbImageView surface;
    surface.width = std::max(0, width + marginX);
    surface.height = std::max(0, height + marginY);
    surface.stride = std::ptrdiff_t(surface.width) * pixelBytes + (layout >> 5);
    surface.format = packed ? RgbPixelFormat::Rgb888 : RgbPixelFormat::Xrgb32;
    std::vector<unsigned char> pixels(std::size_t(surface.stride) * surface.height + 1);
    const std::string source = in.rest();
    for (std::size_t i = 0; !source.empty() && i < pixels.size(); i += source.size())
        std::memcpy(pixels.data() + i, source.data(), std::min(source.size(), pixels.size() - i));
    surface.pixels = pixels.data();

    JpegEncoder encoder;
    encoder.setThreadCount(threads);
    encoder.setQuality(quality);
    encoder.setSamplingFactors(f[0], f[1], f[2], f[3], f[4], f[5]);
    encoder.setComment(comment);
    if (encoder.sampleImage(surface, width, height, left, top) != 0)
        fuzzFailure("sampleImage refused a valid rectangle");
    const std::string path = scratchFile();
    unlink(path.c_str());
    if (encoder.saveFile(path) != 0)
        fuzzFailure("saveFile wrote nothing");
    const QByteArray file = jpegtest::readFile(QString::fromStdString(path));
    unlink(path.c_str());

    const jpegtest::Decoded decoded = jpegtest::decode(file);
    if (!decoded.ok)
        fuzzFailure("libjpeg refused the file", decoded.error.toStdString());
    if (!decoded.warnings.isEmpty())
        fuzzFailure("libjpeg warned", decoded.warnings.join(QStringLiteral("; ")).toStdString());
    if (decoded.width != width || decoded.height != height || decoded.components != (grey ? 1 : 3))
        fuzzFailure("the decoded picture has another size or layout");
    const bool hasComment = !comment.empty();
    if (decoded.comments.size() != (hasComment ? 2 : 1)
        || (hasComment && decoded.comments.first() != QByteArray::fromStdString(comment)))
        fuzzFailure("the comment did not survive");
    return 0;
}
