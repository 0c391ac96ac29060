#pragma once

// The forward DCT of one 8x8 block in single precision: the separable scaled
// DCT of Arai, Agui and Nakajima (the flowgraph of the IJG floating-point
// forward DCT), down the columns first, then along the rows.
namespace jpeg {

// `block` holds the samples row by row (block[row * 8 + column]). On return it
// holds the coefficients transposed: coefficient (u, v), u the vertical and v
// the horizontal frequency, is at block[v * 8 + u]. Each is the true DCT
// coefficient times 8 * s_u * s_v (s_0 = 1, s_k = sqrt 2 * cos(k pi / 16));
// the divisor tables take that scale out again.
void forwardDct(float *block);

} // namespace jpeg
