#pragma once

#include "jpeg/RgbImageView.h"

#include <vector>

// The smoothing reduction that makes the plane of a subsampled component.
namespace jpeg {

// Reduces the whole of `source` for a component with sampling factors h, v
// in a frame whose largest factors are hmax, vmax, to
// ceil(width * h / hmax) x ceil(height * v / vmax) pixels, by area averaging.
// Target pixel x covers source [x * hmax / h, (x + 1) * hmax / h), the
// place a decoder puts it when it upsamples; partly covered pixels count by
// the part covered, and the last target pixel averages only the source that
// exists. Returns tightly packed Rgb888 rows. Throws std::bad_alloc when
// memory runs out.
std::vector<unsigned char> areaDownscale(const RgbImageView &source, int h, int hmax, int v, int vmax);

} // namespace jpeg
