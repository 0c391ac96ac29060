#include "PaintedSurface.h"

#include <QPainter>

PaintedSurface::PaintedSurface(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage &PaintedSurface::canvas()
{
    if (canvas_.size() != size()) {
        QImage grown(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        grown.fill(palette().color(QPalette::Window));
        QPainter p(&grown);
        p.drawImage(0, 0, canvas_);
        canvas_ = grown;
    }
    return canvas_;
}

void PaintedSurface::clear(const QColor &color)
{
    canvas().fill(color);
    update();
}

void PaintedSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, canvas());
}

void PaintedSurface::resizeEvent(QResizeEvent *)
{
    emit resized();
}
