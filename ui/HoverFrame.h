#pragma once

#include <QColor>
#include <QWidget>

// A rectangle outline laid over a toolbar button. Its colour is combined
// with what lies beneath by bitwise AND, so the frame darkens the gradient
// in its own hue instead of covering it. It never takes the mouse.
class HoverFrame : public QWidget
{
    Q_OBJECT
public:
    explicit HoverFrame(QWidget *parent = nullptr);

    QColor borderColor() const { return color_; }
    void setBorderColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_;
};
