#pragma once

#include <QObject>
#include <functional>

struct MainContext;
class MainViews;
class PaintedSurface;
class QLabel;
class QWidget;

// The main window's painted look and its layout on resize: the gradient
// strips at top and bottom, the picture panel's background, the band behind
// the view tabs, the navigation buttons and name labels of the bottom strip,
// the content panel centred in the window with a frame around it, and the
// frame around the view area.
class WindowChrome : public QObject
{
    Q_OBJECT
public:
    // surface: the window's own inner area, holding the toolbar, the
    // content panel and the bottom strip.
    WindowChrome(MainContext &ctx, MainViews &views, QWidget *surface, QObject *parent = nullptr);

    // The window was resized: strips follow the window's width, the picture
    // panel and the tab band are repainted, the content panel is centred.
    void windowResized();
    void toolbarResized();
    void bottomBarResized();
    // The window became active: the frame around the view area.
    void activated();

    // Toolbar gradient from start value `start` (gradBlue, or lighter while
    // a button is pressed).
    void paintToolbar(double start);
    void paintPicturePanelGradient();
    void paintTabsGradient();
    // Refits the record's picture after a toolbar resize.
    void refitPicture();
    // The frame 300 twips around the content panel, on screens wider than
    // 12000 twips only.
    void frameContent(double screenWidthTwips);

    // Fits the record's picture into the picture panel (PictureDisplay).
    std::function<void()> fitPicture;

    PaintedSurface *windowCanvas() const { return windowCanvas_; }
    PaintedSurface *contentCanvas() const { return contentCanvas_; }
    QLabel *makerLabel = nullptr;
    QLabel *makerLabelShadow = nullptr;
    QWidget *bottomStripRule = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildBottomBar();
    double screenWidthTwips() const;

    MainContext &ctx_;
    MainViews &views_;
    QWidget *surface_;
    // The drawing of the window's own surface and of the content panel:
    // kept under every other child.
    PaintedSurface *windowCanvas_ = nullptr;
    PaintedSurface *contentCanvas_ = nullptr;
};
