#pragma once

#include <QColor>

// The base of every painted gradient, taken from the desktop's button-shadow
// colour: its blue byte and the red and green bytes as ratios of the blue.
struct GradientBase
{
    int gradBlue = 128;
    double gradRedRatio = 1.0;
    double gradGreenRatio = 1.0;

    static GradientBase fromColor(const QColor &buttonShadow);
    // From the application palette's button-shadow (Dark) colour.
    static GradientBase fromPalette();

    // The colour of a gradient line at blue value b; each channel rounded
    // half to even and capped at 255.
    QColor colorAt(double b) const;
};
