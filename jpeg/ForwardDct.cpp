#include "jpeg/ForwardDct.h"

#include <utility>

namespace jpeg {

namespace {

// One-dimensional AAN transform of all eight columns at once. Each step works
// on whole rows, so the compiler keeps eight columns in vector registers.
inline void transformColumns(float *d)
{
    float *r0 = d, *r1 = d + 8, *r2 = d + 16, *r3 = d + 24;
    float *r4 = d + 32, *r5 = d + 40, *r6 = d + 48, *r7 = d + 56;
    for (int c = 0; c < 8; ++c) {
        const float t0 = r0[c] + r7[c], t7 = r0[c] - r7[c];
        const float t1 = r1[c] + r6[c], t6 = r1[c] - r6[c];
        const float t2 = r2[c] + r5[c], t5 = r2[c] - r5[c];
        const float t3 = r3[c] + r4[c], t4 = r3[c] - r4[c];

        // Even part.
        const float e10 = t0 + t3, e13 = t0 - t3;
        const float e11 = t1 + t2, e12 = t1 - t2;
        r0[c] = e10 + e11;
        r4[c] = e10 - e11;
        const float z1 = (e12 + e13) * 0.707106781186548f;
        r2[c] = e13 + z1;
        r6[c] = e13 - z1;

        // Odd part: the rotation is done with three multiplications.
        const float o10 = t4 + t5, o11 = t5 + t6, o12 = t6 + t7;
        const float z5 = (o10 - o12) * 0.382683432365091f;
        const float z2 = 0.541196100146196f * o10 + z5;
        const float z4 = 1.30656296487638f * o12 + z5;
        const float z3 = o11 * 0.707106781186548f;
        const float z11 = t7 + z3, z13 = t7 - z3;
        r5[c] = z13 + z2;
        r3[c] = z13 - z2;
        r1[c] = z11 + z4;
        r7[c] = z11 - z4;
    }
}

inline void transpose(float *d)
{
    for (int r = 0; r < 8; ++r)
        for (int c = r + 1; c < 8; ++c)
            std::swap(d[r * 8 + c], d[c * 8 + r]);
}

} // namespace

void forwardDct(float *block)
{
    transformColumns(block);
    // Rows become columns, so the same vectorised pass does the rows.
    transpose(block);
    transformColumns(block);
}

} // namespace jpeg
