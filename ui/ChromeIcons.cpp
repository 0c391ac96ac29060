/*
 * Draws the toolbar pictures in code with QPainter instead of from files. icon renders one Kind at
 * 16, 24, 32 and 48 pixels by scaling a painter to a 16-unit canvas and calling draw. draw picks
 * each shape with a switch, using the shared colours and the page and arrow helpers. Coordinates
 * throughout are in those 16 units.
 */
#include "ChromeIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ChromeIcons {

namespace {

// Colours shared by every picture, so the set looks alike.
const QColor ink(40, 40, 40);
const QColor paper(250, 250, 245);
const QColor green(46, 139, 60);
const QColor blue(40, 90, 170);
const QColor red(190, 40, 40);

QPainterPath arrow(bool right, qreal x, qreal width)
{
    // A triangle pointing left or right, 12 units high, centred at 8.
    QPainterPath p;
    // For example, right true with x 3 and width 9 puts the base at 3 and the tip at 12; right
    // false with x 4 puts the tip at 4 and the base at 13.
    const qreal tip = right ? x + width : x;
    const qreal base = right ? x : x + width;
    p.moveTo(base, 2);
    p.lineTo(tip, 8);
    p.lineTo(base, 14);
    p.closeSubpath();
    return p;
}

void page(QPainter &p)
{
    // A sheet with its top-right corner cut from (10, 1) to (13, 4); the two lines after it draw
    // the fold inside that corner.
    QPainterPath sheet;
    sheet.moveTo(3, 1);
    sheet.lineTo(10, 1);
    sheet.lineTo(13, 4);
    sheet.lineTo(13, 15);
    sheet.lineTo(3, 15);
    sheet.closeSubpath();
    p.setPen(QPen(ink, 0.8));
    p.setBrush(paper);
    p.drawPath(sheet);
    p.drawLine(QPointF(10, 1), QPointF(10, 4));
    p.drawLine(QPointF(10, 4), QPointF(13, 4));
}

// Draws the picture on a 16 by 16 canvas.
void draw(QPainter &p, Kind kind)
{
    // Each case sets its own pen and brush, because what page() or an earlier shape left on the
    // painter would otherwise carry over.
    switch (kind) {
    case NewNote:
        page(p);
        p.setPen(QPen(green, 1.6));
        p.drawLine(QPointF(8, 7), QPointF(8, 13));
        p.drawLine(QPointF(5, 10), QPointF(11, 10));
        break;
    case Delete:
        p.setPen(QPen(ink, 0.8));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(4, 4.5, 8, 10.5));
        p.drawRect(QRectF(2.5, 2.5, 11, 2));
        p.drawRect(QRectF(6, 1, 4, 1.5));
        for (qreal x : {6.0, 8.0, 10.0})
            p.drawLine(QPointF(x, 6.5), QPointF(x, 13));
        break;
    case Save:
        p.setPen(QPen(ink, 0.8));
        p.setBrush(blue);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1, 1);
        p.setBrush(paper);
        p.drawRect(QRectF(4, 1.5, 8, 5));
        p.setBrush(QColor(210, 210, 210));
        p.drawRect(QRectF(4, 9, 8, 5.5));
        break;
    case Search:
        page(p);
        p.setPen(QPen(blue, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(7.5, 8), 3, 3);
        p.drawLine(QPointF(9.7, 10.2), QPointF(13.5, 14));
        break;
    case Sort: {
        p.setPen(QPen(ink, 1.2));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(1.5, 3 + 4.5 * i), QPointF(7.5 - 2 * i, 3 + 4.5 * i));
        QPainterPath down;
        down.moveTo(9, 9);
        down.lineTo(15, 9);
        down.lineTo(12, 14.5);
        down.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        p.drawRect(QRectF(11, 1.5, 2, 8));
        p.drawPath(down);
        break;
    }
    case Refresh: {
        p.setPen(QPen(green, 2, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree: the arc starts at 30 degrees and runs 280, leaving
        // a gap where the arrow head is drawn.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 280 * 16);
        QPainterPath head;
        head.moveTo(10, 1);
        head.lineTo(15, 4.5);
        head.lineTo(10, 7.5);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        p.drawPath(head);
        break;
    }
    case Help: {
        p.setPen(QPen(blue.darker(120), 0.8));
        p.setBrush(blue);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        QFont font;
        font.setBold(true);
        font.setPixelSize(11);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case MoveFirst:
    case MoveLast: {
        const bool right = kind == MoveLast;
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        // For MoveLast, the arrow runs from 3 to 12 with the bar at 12 to 14; for MoveFirst, the
        // tip is at 4, next to a bar at 2 to 4.
        p.drawPath(arrow(right, right ? 3 : 4, 9));
        p.drawRect(right ? QRectF(12, 2, 2, 12) : QRectF(2, 2, 2, 12));
        break;
    }
    case MovePrevious:
    case MoveNext: {
        const bool right = kind == MoveNext;
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        // Two arrows 7 units wide whose starts are 6 apart, for example 1.5 to 8.5 and 7.5 to
        // 14.5, so they overlap by one unit.
        p.drawPath(arrow(right, right ? 1.5 : 7.5, 7));
        p.drawPath(arrow(right, right ? 7.5 : 1.5, 7));
        break;
    }
    case Go: {
        p.setPen(QPen(green.darker(130), 0.8));
        p.setBrush(green);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        QPainterPath shaft;
        shaft.moveTo(4, 7);
        shaft.lineTo(8, 7);
        shaft.lineTo(8, 4);
        shaft.lineTo(12.5, 8);
        shaft.lineTo(8, 12);
        shaft.lineTo(8, 9);
        shaft.lineTo(4, 9);
        shaft.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(shaft);
        break;
    }
    }
}

} // namespace

QIcon icon(Kind kind)
{
    QIcon result;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        // Cleared to transparent first, since a new pixmap's pixels are not defined and the
        // corners around the shapes must show through.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Scaling by size over 16 lets one set of coordinates serve every size: at 48 pixels each
        // unit is 3 pixels.
        p.scale(size / 16.0, size / 16.0);
        draw(p, kind);
        // Painting is ended before the pixmap is added so the icon holds the finished picture.
        p.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace ChromeIcons
