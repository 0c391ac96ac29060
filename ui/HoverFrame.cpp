/*
 * Paints a thin outline that ignores the mouse and leaves everything inside the outline as it was
 * beneath.
 */
#include "HoverFrame.h"

#include <QPainter>

HoverFrame::HoverFrame(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void HoverFrame::setBorderColor(const QColor &color)
{
    color_ = color;
    update();
}

void HoverFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    p.setPen(color_);
    p.setBrush(Qt::NoBrush);
    // A stroked rectangle is one pixel wider and taller than its QRect, so shrinking by one keeps
    // the right and bottom edges inside.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
