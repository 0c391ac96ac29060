#pragma once

#include "GradientBase.h"

#include <QRect>

class QImage;

// Paints the vertical gradient of the program's strips into an image, one
// line per twip of height from the bottom up, the blue value growing from
// start by (255 - gradBlue) / denominator each line.
//
// lines: the twip range the lines cover, drawn from bottom to top; the
// default (an empty rect) covers the whole image. clearFirst clears the image
// to the background colour before drawing.
struct GradientLines
{
    double top = 0;          // twips
    double bottom = -1;      // twips; negative: the image's height
    double left = 0;         // twips
    double right = -1;       // twips; negative: the image's width
    bool clearFirst = true;
};

void PaintVerticalGradient(QImage &surface, const GradientBase &base, double start,
                           double denominator, const GradientLines &lines = {});
