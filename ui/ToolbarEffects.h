#pragma once

#include <QObject>

struct MainContext;
class HoverFrame;
class QToolButton;
class WindowChrome;

// The toolbar's mouse feedback: a frame follows the mouse over
// the command images, and a pressed image gets a border, a dark red frame
// and a lighter toolbar until the button is let go. Moving onto the bare
// toolbar, the content panel or the window's surface hides what only shows
// while hovering (the frame, the picture's button strip).
class ToolbarEffects : public QObject
{
    Q_OBJECT
public:
    ToolbarEffects(MainContext &ctx, WindowChrome &chrome, QObject *parent = nullptr);

    HoverFrame *hoverFrame() const { return hoverFrame_; }

    static QColor hoverColor();
    static QColor pressedColor();
    // The single-line border of a pressed image.
    static void setImageBorder(QToolButton *image, bool on);
    static bool hasImageBorder(const QToolButton *image);
    // What a toolbar click does first: the image looks released again.
    void clearPressedLook(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int imageIndex(QObject *watched) const;
    void hover(QToolButton *image);
    void press(QToolButton *image);
    void release(QToolButton *image);
    void leave(QToolButton *image);
    void hidePictureStrip();

    MainContext &ctx_;
    WindowChrome &chrome_;
    HoverFrame *hoverFrame_ = nullptr;
};
