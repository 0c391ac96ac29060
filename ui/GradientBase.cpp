#include "GradientBase.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace {

int channel(double value)
{
    // std::nearbyint rounds half to even in the default rounding mode.
    return int(std::clamp(std::nearbyint(value), 0.0, 255.0));
}

} // namespace

GradientBase GradientBase::fromColor(const QColor &buttonShadow)
{
    GradientBase base;
    base.gradBlue = buttonShadow.blue();
    if (base.gradBlue == 0) {
        // No blue to scale from: fall back to a grey ramp from black to white.
        base.gradRedRatio = 1.0;
        base.gradGreenRatio = 1.0;
        return base;
    }
    base.gradRedRatio = double(buttonShadow.red()) / base.gradBlue;
    base.gradGreenRatio = double(buttonShadow.green()) / base.gradBlue;
    return base;
}

GradientBase GradientBase::fromPalette()
{
    return fromColor(QGuiApplication::palette().color(QPalette::Dark));
}

QColor GradientBase::colorAt(double b) const
{
    return QColor(channel(gradRedRatio * b), channel(gradGreenRatio * b), channel(b));
}
