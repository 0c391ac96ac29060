#pragma once

#include "jpeg/RgbImageView.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// Helpers of the JPEG encoder tests: a reference decoder (libjpeg), PSNR,
// test pictures and a marker segment reader.
namespace jpegtest {

struct Decoded
{
    bool ok = false;
    QString error;       // the decoder's fatal error, if any
    QStringList warnings; // anything libjpeg warned about (corrupt data and the like)
    int width = 0, height = 0, components = 0;
    QByteArray rgb;       // width * height * 3, R G B
    QList<QByteArray> comments; // the COM segments' bytes, in order
};

// Decodes strictly: callers treat any warning as a failure, like djpeg -strict.
Decoded decode(const QByteArray &file);
QByteArray readFile(const QString &path);

// PSNR in dB of two equally sized RGB byte arrays; 99 when equal.
double psnr(const QByteArray &a, const QByteArray &b);
QByteArray rgbBytes(const QImage &image);

// A picture with smooth gradients, soft colour changes and one hard-edged
// rectangle, like a photograph at screen scale.
QImage testPicture(int width, int height);

RgbImageView viewOf(const QImage &image); // RGB32 or RGB888

// libjpeg's own encoding of the picture with the given sampling factors
// (H2..V3 all 0: grey), scans (components per scan, in order) and
// quantization tables (zigzag order), float DCT and optimized Huffman tables:
// the yardstick for our files' fidelity. Empty when libjpeg refuses.
QByteArray referenceEncode(const QImage &picture, const QList<int> &factors, const QList<int> &scans,
                           const std::array<std::uint16_t, 64> &luminance,
                           const std::array<std::uint16_t, 64> &chrominance);

struct Segment
{
    int marker = 0;  // the byte after FF
    QByteArray body; // without the length bytes; for SOS followed by nothing
    QByteArray entropyData; // after an SOS: the coded bytes up to the next marker
};
// Every segment from SOI to EOI, in file order.
QList<Segment> segments(const QByteArray &file);

} // namespace jpegtest
