/*
 * Computes where the picture sits in the panel. A picture that fits is centred at its own size,
 * and a larger one is scaled by its aspect ratio; either way the rect is centred on the box,
 * offset by the margin.
 */
#include "PictureFit.h"

#include <QString>

double PictureFit::aspectRatio(double width, double height)
{
    const float ratio = float(width) / float(height);
    // Going through a seven-digit string gives the float ratio as printed, e.g. 4000/3000 gives
    // 1.333333.
    return QString::number(double(ratio), 'g', 7).toDouble();
}

PictureFit::Placement PictureFit::place(const QSizeF &natural, const Box &box, double panelWidth)
{
    const double w0 = natural.width();
    const double h0 = natural.height();
    Placement p;
    if (w0 <= box.width && h0 <= box.height) {
        p.rect = QRectF(box.margin + box.width / 2 - w0 / 2, box.margin + box.height / 2 - h0 / 2,
                        w0, h0);
        return p;
    }
    const double r = aspectRatio(w0, h0);
    double width = box.width;
    double height = box.height;
    // For a natural size of 8000x4000, a box of 5000x3000 and a panel 5700 wide, r is 2, giving
    // 5700x2850, which fits the height; x = 350 + 2500 - 2850 = 0, so the picture spans the whole
    // panel.
    if (r > 1) {
        width = panelWidth;
        height = width / r;
        if (height > box.height) {
            const double shrink = box.height / height;
            width *= shrink;
            height *= shrink;
        }
    } else if (r < 1) {
        height = box.height;
        width = r * box.height;
    }
    // With r exactly 1 neither branch runs, so the picture takes the box's width and height.
    p.stretch = true;
    p.rect = QRectF(box.margin + box.width / 2 - width / 2, box.margin + box.height / 2 - height / 2,
                    width, height);
    return p;
}
