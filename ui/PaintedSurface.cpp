/*
 * A widget that draws from an image buffer which lasts between repaints. Drawing code gets the
 * buffer through canvas(), which resizes it to the widget while keeping the old picture at the top
 * left, and paintEvent copies it to the screen. A focus change only schedules a repaint so the
 * focus frame appears or goes. A resize only emits resized and leaves redrawing to whoever
 * listens.
 */
#include "PaintedSurface.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

PaintedSurface::PaintedSurface(QWidget *parent)
    : QWidget(parent)
{
    // The buffer covers every pixel, so Qt need not clear the background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage &PaintedSurface::canvas()
{
    if (canvas_.size() != size()) {
        // expandedTo keeps the buffer at least 1 by 1 when the widget has no size; area the old
        // image does not cover shows the window colour.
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
    // A surface the keyboard can reach shows when it has the focus.
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(1, 1, -1, -1);
        option.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

void PaintedSurface::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void PaintedSurface::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void PaintedSurface::resizeEvent(QResizeEvent *)
{
    emit resized();
}
