#pragma once

#include <QImage>
#include <QWidget>

// A widget that keeps its drawing between repaints, like a picture box with
// a persistent image: painting goes into a buffer the size of the widget.
class PaintedSurface : public QWidget
{
    Q_OBJECT
public:
    explicit PaintedSurface(QWidget *parent = nullptr);

    // The drawing buffer, resized (and cleared) to the widget's size on demand.
    QImage &canvas();
    void clear(const QColor &color);

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QImage canvas_;
};
