#pragma once

#include <bit>
#include <cstddef>

// A read-only view of 8-bit RGB pixels: the drawing surface the encoder samples.
// The memory belongs to the caller and must stay valid while the encoder reads it.
//
//   Rgb888  three bytes per pixel, R then G then B (QImage::Format_RGB888).
//   Xrgb32  one 32-bit word per pixel, 0xAARRGGBB in host order, alpha ignored
//           (QImage::Format_RGB32 and Format_ARGB32); on a little-endian host the
//           bytes are B, G, R, A.
enum class RgbPixelFormat { Rgb888, Xrgb32 };

struct RgbImageView
{
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0; // bytes from the start of one row to the next
    const unsigned char *pixels = nullptr;
    RgbPixelFormat format = RgbPixelFormat::Xrgb32;
};

namespace jpeg {

// Byte offsets of R, G, B inside one pixel, and the pixel size, per format.
template<RgbPixelFormat F>
struct PixelLayout;

template<>
struct PixelLayout<RgbPixelFormat::Rgb888>
{
    static constexpr int bytes = 3, r = 0, g = 1, b = 2;
};

template<>
struct PixelLayout<RgbPixelFormat::Xrgb32>
{
    static constexpr bool little = std::endian::native == std::endian::little;
    static constexpr int bytes = 4;
    static constexpr int r = little ? 2 : 1, g = little ? 1 : 2, b = little ? 0 : 3;
};

} // namespace jpeg
