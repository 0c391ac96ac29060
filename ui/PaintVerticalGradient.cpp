#include "PaintVerticalGradient.h"

#include "Twips.h"

#include <QImage>
#include <QPainter>
#include <cmath>

void PaintVerticalGradient(QImage &surface, const GradientBase &base, double start,
                           double denominator, const GradientLines &lines)
{
    if (lines.clearFirst)
        surface.fill(Qt::white);
    if (denominator <= 0)
        return;
    const double heightTwips = Twips::fromPixels(surface.height());
    const double widthTwips = Twips::fromPixels(surface.width());
    const double bottom = lines.bottom < 0 ? heightTwips : lines.bottom;
    const double right = lines.right < 0 ? widthTwips : lines.right;
    const int x0 = Twips::toPixels(lines.left);
    const int x1 = Twips::toPixels(right);

    const double step = (255.0 - base.gradBlue) / denominator;
    // Each pixel row is 15 twip lines deep; the line drawn last (the highest
    // twip in the row) is the one that shows, so only that one is painted.
    QPainter painter(&surface);
    double b = start;
    int lastRow = -1;
    for (double y = bottom; y >= lines.top; y -= 1.0) {
        b += step;
        const int row = int(std::floor(y / Twips::perPixel));
        if (row < 0 || row >= surface.height())
            continue;
        const bool lastLineOfRow = (y - 1.0 < lines.top) || int(std::floor((y - 1.0) / Twips::perPixel)) != row;
        if (!lastLineOfRow || row == lastRow)
            continue;
        painter.setPen(base.colorAt(b));
        painter.drawLine(x0, row, x1, row);
        lastRow = row;
    }
}
