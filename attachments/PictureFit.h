#pragma once

#include <QRectF>
#include <QSizeF>

// Where the record's picture sits in the picture panel. All values are
// twips inside the panel.
namespace PictureFit {

struct Box
{
    double margin = 350;
    double width = 0;  // panel width - 2 * margin
    double height = 0; // panel height - 2 * margin
};

struct Placement
{
    QRectF rect;
    bool stretch = false; // the picture is scaled to rect, not shown at its own size
};

// A picture that fits the box is centred at its natural size. A larger one
// is stretched: a square one fills the box, a wide one spans the panel's
// full width unless that makes it taller than the box, a tall one is as
// tall as the box.
Placement place(const QSizeF &natural, const Box &box, double panelWidth);

// w / h in single precision, rounded to 7 significant digits.
double aspectRatio(double width, double height);

} // namespace PictureFit
