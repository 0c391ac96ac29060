#pragma once

#include <QObject>
#include <array>

class Picture;
class QLabel;
class QToolButton;
struct MainContext;

// The widgets of the picture view inside ctx.picturePanel: the strip of
// five buttons shown over the top right corner while the mouse is over the
// picture or the keyboard is on it, and the "Loading..." caption of a conversion. Every click goes
// to Picture.
class PicturePanel : public QObject
{
    Q_OBJECT
public:
    PicturePanel(MainContext &ctx, Picture &picture, QObject *parent = nullptr);

    // Puts the strip at the panel's top right corner.
    void arrange();

    // Indexed by the strip action (Picture::Action), not by their order.
    std::array<QToolButton *, 5> actionButtons{};
    QLabel *loadingNotice = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showLoading(bool on);
    // The picture or a button of its strip has the focus.
    bool hasKeyboardFocus() const;

    MainContext &ctx_;
    Picture &picture_;
};
