/*
 * Draws the 34 by 26 pixel tab pictures. picture fills a transparent pixmap with an antialiased
 * tab outline. The outline takes the palette's base colour for the current view and the button
 * colour for the others. The origin then moves to centre the glyph, and the view number picks one
 * of the glyph helpers. Each helper draws in its own coordinates of about 16 by 16 pixels,
 * starting at the origin it is given.
 */
#include "TabPictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace {

constexpr int tabWidth = 34;
constexpr int tabHeight = 26;

void drawPictureGlyph(QPainter &p)
{
    p.setPen(QColor(90, 90, 90));
    p.setBrush(QColor(150, 200, 245));
    p.drawRect(0, 1, 15, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 205, 40));
    p.drawEllipse(QPointF(11, 4.5), 2, 2);
    p.setBrush(QColor(70, 150, 70));
    p.drawPolygon(QPolygonF({QPointF(1, 14), QPointF(6, 6), QPointF(10, 11), QPointF(12, 9),
                             QPointF(15, 14)}));
}

void drawDocumentsGlyph(QPainter &p)
{
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(2, 0), QPointF(10, 0), QPointF(14, 4), QPointF(14, 15),
                             QPointF(2, 15)}));
    p.drawPolyline(QPolygonF({QPointF(10, 0), QPointF(10, 4), QPointF(14, 4)}));
    p.setPen(QColor(120, 140, 190));
    for (int y : {6, 8, 10, 12})
        p.drawLine(4, y, 12, y);
}

void drawRecordsGlyph(QPainter &p)
{
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(0, 1, 15, 13);
    p.fillRect(1, 2, 14, 3, QColor(70, 110, 190));
    for (int y : {8, 11})
        p.drawLine(1, y, 14, y);
    p.drawLine(5, 5, 5, 13);
}

void drawRemindersGlyph(QPainter &p)
{
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(7.5, 8), 7, 7);
    p.setPen(QPen(QColor(160, 30, 30), 1.5));
    p.drawLine(QPointF(7.5, 8), QPointF(7.5, 3.5));
    p.drawLine(QPointF(7.5, 8), QPointF(11, 9.5));
}

void drawCategoriesGlyph(QPainter &p)
{
    const QColor colours[] = {QColor(220, 120, 40), QColor(70, 150, 70), QColor(70, 110, 190)};
    // Three tag shapes stacked 5 pixels apart, at y 1, 6 and 11, each 4 high with a point on the
    // right and a small white hole.
    for (int i = 0; i < 3; ++i) {
        const int y = 1 + 5 * i;
        p.setPen(Qt::NoPen);
        p.setBrush(colours[i]);
        p.drawPolygon(QPolygonF({QPointF(0, y), QPointF(11, y), QPointF(14, y + 2),
                                 QPointF(11, y + 4), QPointF(0, y + 4)}));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(11, y + 2), 0.9, 0.9);
    }
}

} // namespace

QPixmap TabPictures::picture(int view, bool current)
{
    const QPalette palette = QGuiApplication::palette();
    QPixmap pixmap(tabWidth, tabHeight);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // A tab with rounded upper corners; its lower edge stays open so that it
    // runs into the view below.
    QPainterPath shape;
    // Half-pixel coordinates put the 1-pixel antialiased pen on pixel centres, which keeps the
    // outline sharp.
    shape.moveTo(0.5, tabHeight);
    shape.lineTo(0.5, 5);
    shape.quadTo(0.5, 0.5, 5, 0.5);
    shape.lineTo(tabWidth - 5.5, 0.5);
    shape.quadTo(tabWidth - 0.5, 0.5, tabWidth - 0.5, 5);
    shape.lineTo(tabWidth - 0.5, tabHeight);
    p.setPen(palette.color(QPalette::Mid));
    p.setBrush(current ? palette.color(QPalette::Base) : palette.color(QPalette::Button));
    p.drawPath(shape);

    // (34 - 16) / 2 = 9 pixels across and 3 down centres the 16-pixel glyph near the top of the
    // tab.
    p.translate((tabWidth - 16) / 2, 3);
    switch (view) {
    case 0: drawPictureGlyph(p); break;
    case 1: drawDocumentsGlyph(p); break;
    case 2: drawRecordsGlyph(p); break;
    case 3: drawRemindersGlyph(p); break;
    // Any view number other than 0 to 3, out-of-range ones included, gets the categories glyph.
    default: drawCategoriesGlyph(p); break;
    }
    return pixmap;
}
