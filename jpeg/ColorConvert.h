#pragma once

// The JFIF colour conversion, done on whole 8x8 blocks of samples. Only the
// luminance carries the level shift of -128; the two colour differences are
// centred on 0 already.
namespace jpeg {

struct RgbBlock
{
    float r[64];
    float g[64];
    float b[64];
};

enum class ColorFormula { Luminance, BlueDifference, RedDifference };

// Writes the 64 samples of one component, in single precision.
inline void convertBlock(const RgbBlock &in, ColorFormula formula, float *out)
{
    switch (formula) {
    case ColorFormula::Luminance:
        for (int i = 0; i < 64; ++i)
            out[i] = 0.299f * in.r[i] + 0.587f * in.g[i] + 0.114f * in.b[i] - 128.0f;
        break;
    case ColorFormula::BlueDifference:
        for (int i = 0; i < 64; ++i)
            out[i] = -0.16874f * in.r[i] - 0.33126f * in.g[i] + 0.5f * in.b[i];
        break;
    case ColorFormula::RedDifference:
        for (int i = 0; i < 64; ++i)
            out[i] = 0.5f * in.r[i] - 0.41869f * in.g[i] - 0.08131f * in.b[i];
        break;
    }
}

} // namespace jpeg
