#pragma once

#include "jpeg/RgbImageView.h"

#include <vector>

// The smoothing reduction that makes the plane of a subsampled component.
namespace jpeg {

// Reduces the whole of `source` to dstWidth x dstHeight (each at most the
// source's) by area averaging: each target pixel is the mean of the source
// area it covers, partly covered pixels weighted by the part covered.
// Returns tightly packed Rgb888 rows. Throws std::bad_alloc when memory runs out.
std::vector<unsigned char> areaDownscale(const RgbImageView &source, int dstWidth, int dstHeight);

} // namespace jpeg
