#pragma once

#include <QRect>
#include <cmath>

// Window positions and sizes are designed in twips (1/1440 inch).
// At 96 dots per inch one pixel is 15 twips.
namespace Twips {

constexpr double perPixel = 15.0;

inline int toPixels(double twips) { return int(std::lround(twips / perPixel)); }
inline double fromPixels(int pixels) { return pixels * perPixel; }

inline QRect rect(double left, double top, double width, double height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

} // namespace Twips
