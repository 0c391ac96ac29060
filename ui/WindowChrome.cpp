/*
 * Paints the main window's background and lays it out on resize, in twips, turning them into
 * pixels only at the last step through tw and px. The constructor puts one drawing canvas under
 * the window surface and another under the content panel, and builds the bottom strip's navigation
 * buttons, name labels and top rule. It then connects the toolbar and bottom strip resize signals,
 * so each strip repaints its own gradient and re-places its children. windowResized stretches both
 * strips to the window's width, which fires those handlers. It then repaints the picture panel and
 * the tab band, centres the content panel below the toolbar and frames it on wide screens.
 */
#include "WindowChrome.h"

#include "ChromeIcons.h"

#include "MainContext.h"
#include "MainViews.h"
#include "PaintVerticalGradient.h"
#include "PaintedSurface.h"
#include "Twips.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace {

// Strip heights in twips: 450 twips is 30 pixels, and 370 twips rounds to 25 pixels (370 / 15 =
// 24.67).
constexpr double toolbarHeight = 450;
constexpr double bottomBarHeight = 370;

// One bottom-strip button. The array index gives both the object name suffix and the slot in
// ctx_.navigationButtons, in the order first, previous, next, last.
struct NavigationButton
{
    const char *tooltip;
    ChromeIcons::Kind icon;
};

const NavigationButton navigationButtons[4] = {
    {"Move First", ChromeIcons::MoveFirst},
    {"Move Previous", ChromeIcons::MovePrevious},
    {"Move Next", ChromeIcons::MoveNext},
    {"Move Last", ChromeIcons::MoveLast},
};

// px rounds to the nearest pixel, so tw(px(x)) can differ from x by up to 7.5 twips.
double tw(int pixels) { return Twips::fromPixels(pixels); }
int px(double twips) { return Twips::toPixels(twips); }

// An outline from (left, top) to (right, bottom), both corners on the line.
void drawOutline(PaintedSurface *surface, double left, double top, double right, double bottom)
{
    // The rectangle is normalized so either corner order works. It is then shrunk by one pixel at
    // the right and bottom, because drawRect with a one-pixel pen covers width + 1 pixels. For
    // example, 300,300 to 600,450 twips becomes pixels 20,20 to 40,30, with both corners on the
    // line.
    QPainter p(&surface->canvas());
    p.setPen(surface->palette().color(QPalette::Mid));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(px(left), px(top)), QPoint(px(right), px(bottom))).normalized()
                   .adjusted(0, 0, -1, -1));
    surface->update();
}

// A drawing surface filling `host`, under all of host's other children.
PaintedSurface *backgroundCanvas(QWidget *host)
{
    // Mouse tracking lets the canvas receive mouse moves with no button held. lower() puts it
    // beneath the siblings that already exist, and children created later stack above it anyway.
    auto *canvas = new PaintedSurface(host);
    canvas->setGeometry(host->rect());
    canvas->lower();
    canvas->setMouseTracking(true);
    return canvas;
}

} // namespace

WindowChrome::WindowChrome(MainContext &ctx, MainViews &views, QWidget *surface, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , views_(views)
    , surface_(surface)
{
    // The content canvas is kept at the panel's size by eventFilter. The window canvas is resized
    // in windowResized instead.
    windowCanvas_ = backgroundCanvas(surface_);
    windowCanvas_->setObjectName(QStringLiteral("windowCanvas"));
    contentCanvas_ = backgroundCanvas(ctx_.contentPanel);
    contentCanvas_->setObjectName(QStringLiteral("contentCanvas"));
    ctx_.contentPanel->installEventFilter(this);
    // Built before the resize handlers are connected, because bottomBarResized reads the buttons,
    // labels and rule created here and would dereference null pointers without them.
    buildBottomBar();
    connect(ctx_.toolBar, &PaintedSurface::resized, this, &WindowChrome::toolbarResized);
    connect(ctx_.bottomStrip, &PaintedSurface::resized, this,
            &WindowChrome::bottomBarResized);
}

void WindowChrome::buildBottomBar()
{
    PaintedSurface *bar = ctx_.bottomStrip;
    // Four buttons, each 350 by 420 twips, which is 23 by 28 pixels.
    for (int i = 0; i < 4; ++i) {
        auto *button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("CmdRsMove%1").arg(i));
        button->setToolTip(QString::fromLatin1(navigationButtons[i].tooltip));
        button->setIcon(ChromeIcons::icon(navigationButtons[i].icon));
        // Tab reaches it; a click leaves the focus in the box being edited.
        button->setFocusPolicy(Qt::TabFocus);
        button->resize(px(350), px(420));
        ctx_.navigationButtons[size_t(i)] = button;
    }

    // The white copy lies behind the dark blue name, 10 twips lower right.
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    font.setBold(true);
    // The labels ignore the mouse, so moves and clicks reach the strip beneath them. adjustSize
    // fixes each label's height, which bottomBarResized uses to centre it.
    auto nameLabel = [&](const char *objectName, const QColor &colour) {
        auto *label = new QLabel(QStringLiteral("Larkspen"), bar);
        label->setObjectName(QString::fromLatin1(objectName));
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->adjustSize();
        return label;
    };
    // The shadow is created first, so the dark label created after it stacks on top.
    makerLabelShadow = nameLabel("LabelButtom1", Qt::white);
    makerLabel = nameLabel("LabelButtom", QColor(0, 0, 128));

    // A one-pixel line in the palette's Mid colour along the strip's top edge. bottomBarResized
    // keeps it at the strip's width and raises it over the buttons.
    bottomStripRule = new QWidget(bar);
    bottomStripRule->setObjectName(QStringLiteral("Picture4B"));
    bottomStripRule->setAutoFillBackground(true);
    QPalette line = bottomStripRule->palette();
    line.setColor(QPalette::Window, line.color(QPalette::Mid));
    bottomStripRule->setPalette(line);
    bottomStripRule->setGeometry(0, 0, bar->width(), 1);
}

void WindowChrome::paintToolbar(double start)
{
    PaintedSurface *bar = ctx_.toolBar;
    // The gradient runs from start over the bar's height in twips.
    PaintVerticalGradient(bar->canvas(), ctx_.app->grad, start, tw(bar->height()));
    bar->update();
}

void WindowChrome::toolbarResized()
{
    // Repainting from gradBlue replaces any lighter pressed-look gradient. Each toolbar image is
    // then centred vertically: with a 450-twip bar and a 24-pixel (360-twip) image, the top is 225
    // - 180 = 45 twips, which is 3 pixels. Null entries are skipped.
    paintToolbar(ctx_.app->grad.gradBlue);
    refitPicture();
    const double barHeight = tw(ctx_.toolBar->height());
    for (QToolButton *image : ctx_.toolbarButtons) {
        if (image)
            image->move(image->x(), px(barHeight / 2 - tw(image->height()) / 2));
    }
}

void WindowChrome::bottomBarResized()
{
    PaintedSurface *bar = ctx_.bottomStrip;
    const double barWidth = tw(bar->width());
    const double barHeight = tw(bar->height());
    PaintVerticalGradient(bar->canvas(), ctx_.app->grad, ctx_.app->grad.gradBlue, barHeight);
    bar->update();

    // First and Previous overlap by 20 twips, with Previous raised over First. Last ends 20 twips
    // short of the right edge, and Next overlaps it by 10 twips. For example, on an 800-pixel
    // (12000-twip) strip with 23-pixel buttons, Previous lands at 22, Last at 776 and Next at 753
    // pixels.
    auto &move = ctx_.navigationButtons;
    const double top = 20;
    const double first = 0;
    const double previous = first + tw(move[0]->width()) - 20;
    const double last = barWidth - tw(move[3]->width()) - 20;
    const double next = last - tw(move[2]->width()) + 10;
    move[0]->move(px(first), px(top));
    move[1]->move(px(previous), px(top));
    move[1]->raise();
    move[3]->move(px(last), px(top));
    move[2]->move(px(next), px(top));

    const double nameLeft = 900;
    // The name starts 900 twips from the left and sits 20 twips below the vertical centre. Its
    // white shadow is 10 twips lower and to the right.
    const double nameTop = barHeight / 2 - tw(makerLabel->height()) / 2 + 20;
    makerLabel->move(px(nameLeft), px(nameTop));
    makerLabelShadow->move(px(nameLeft + 10), px(nameTop + 10));

    // Raised last, so the rule stays above the buttons and labels.
    bottomStripRule->resize(bar->width(), bottomStripRule->height());
    bottomStripRule->raise();
}

void WindowChrome::paintPicturePanelGradient()
{
    // The gradient starts 20 twips in from the panel's left, is not cleared first, and its length
    // is the grid's height. pictureFitBox takes 350 and the panel size less 700 twips: a 4500 by
    // 3000 twip panel gives {350, 3800, 2300}.
    PaintedSurface *panel = views_.picturePanel();
    const double width = tw(panel->width());
    const double height = tw(panel->height());
    GradientLines lines;
    lines.top = 0;
    lines.bottom = height;
    lines.left = 20;
    lines.right = width;
    lines.clearFirst = false;
    PaintVerticalGradient(panel->canvas(), ctx_.app->grad, ctx_.app->grad.gradBlue,
                          MainViews::gridTwips().height(), lines);
    panel->update();
    ctx_.pictureFitBox = {350, width - 700, height - 700};

    // The button strip copies the newly painted panel canvas, drawn one pixel to the left (px(-20)
    // rounds to -1).
    if (PaintedSurface *strip = ctx_.pictureButtonStrip) {
        QPainter p(&strip->canvas());
        p.drawImage(px(-20), 0, panel->canvas());
        strip->update();
    }
    paintTabsGradient();
}

void WindowChrome::paintTabsGradient()
{
    // The band runs from 70 twips above the first tab down to the grid's top, and from 20 twips
    // left of the grid to 30 twips past its right edge. Its gradient length is the first tab's
    // height.
    const QRectF grid = MainViews::gridTwips();
    const QRectF firstTab = views_.tabTwips(0);
    GradientLines lines;
    lines.top = firstTab.top() - 70;
    lines.bottom = grid.top();
    lines.left = grid.left() - 20;
    lines.right = grid.left() + grid.width() + 30;
    lines.clearFirst = false;
    PaintVerticalGradient(contentCanvas_->canvas(), ctx_.app->grad, ctx_.app->grad.gradBlue,
                          firstTab.height(), lines);
    contentCanvas_->update();
}

void WindowChrome::refitPicture()
{
    // A failing read of the record only means the picture keeps its place.
    try {
        // Nothing is done without a fit callback, with the panel hidden, or with no records. A fit
        // happens only when a Photo field exists and holds data.
        if (!fitPicture || ctx_.picturePanel->isHidden() || !ctx_.hasRecords())
            return;
        const int photo = ctx_.records->fieldIndex(QStringLiteral("Photo"));
        if (photo >= 0 && ctx_.records->actualSize(photo) > 0)
            fitPicture();
    } catch (const std::exception &) {
    }
}

void WindowChrome::windowResized()
{
    // The counter's top is measured within the bottom strip. Its left is set here from the strip's
    // width, and again at the end from ctx_.window's width when there is a window.
    const int width = surface_->width();
    const int height = surface_->height();
    // The strips hold to the top and bottom edges at full width; their own
    // resize handlers repaint them.
    ctx_.toolBar->setGeometry(0, 0, width, px(toolbarHeight));
    ctx_.bottomStrip->setGeometry(0, height - px(bottomBarHeight), width,
                                    px(bottomBarHeight));
    windowCanvas_->setGeometry(surface_->rect());

    QLabel *counter = ctx_.recordCounter;
    const int counterTop = ctx_.bottomStrip->height() / 2 - counter->height() / 2;
    counter->move(px(tw(ctx_.bottomStrip->width()) / 2 - tw(counter->width()) / 2), counterTop);

    paintPicturePanelGradient();
    if (ctx_.pictureButtonStrip && ctx_.pictureButtonStrip->isVisible())
        ctx_.pictureButtonStrip->hide();

    QWidget *cont = ctx_.contentPanel;
    const double toolbarBottom = tw(ctx_.toolBar->y() + ctx_.toolBar->height());
    // The panel is centred but clamped below the toolbar and at left 0 or more. With a 9000-twip
    // window and a 7500-twip panel, top = 4500 - 3750 = 750 twips (50 pixels). With a 7800-twip
    // window, it would be 150, which is raised to the toolbar bottom, 450 twips.
    double top = tw(height) / 2 - tw(cont->height()) / 2;
    if (top < toolbarBottom)
        top = toolbarBottom;
    double left = tw(width) / 2 - tw(cont->width()) / 2;
    if (left < 0)
        left = 0;
    cont->move(px(left), px(top));

    frameContent(screenWidthTwips());

    const double windowWidth = tw(ctx_.window ? ctx_.window->width() : width);
    counter->move(px(windowWidth / 2 - tw(counter->width()) / 2), counterTop);
}

// With no screen this returns 0, so frameContent then draws nothing.
double WindowChrome::screenWidthTwips() const
{
    const QScreen *screen = surface_->screen();
    return screen ? tw(screen->geometry().width()) : 0;
}

void WindowChrome::frameContent(double screenWidthTwips)
{
    // 12000 twips is 800 pixels. On narrower screens the window canvas is not even cleared.
    // Otherwise it is cleared and an outline is drawn 300 twips (20 pixels) outside each side of
    // the panel.
    if (screenWidthTwips <= 12000)
        return;
    windowCanvas_->clear(windowCanvas_->palette().color(QPalette::Window));
    const QWidget *cont = ctx_.contentPanel;
    const double left = tw(cont->x());
    const double top = tw(cont->y());
    drawOutline(windowCanvas_, left - 300, top - 300, left + tw(cont->width()) + 300,
                top + tw(cont->height()) + 300);
}

void WindowChrome::activated()
{
    // The outline lies 20 twips above and left of the grid and 10 twips past its right and bottom.
    // It is drawn over the content canvas without clearing it.
    const QRectF grid = MainViews::gridTwips();
    drawOutline(contentCanvas_, grid.left() - 20, grid.top() - 20,
                grid.left() + grid.width() + 10, grid.top() + grid.height() + 10);
    bottomStripRule->raise();
}

bool WindowChrome::eventFilter(QObject *watched, QEvent *event)
{
    // Only the panel's resizes are acted on. The event still goes on to the panel, so the panel
    // handles its own resize too.
    if (watched == ctx_.contentPanel && event->type() == QEvent::Resize)
        contentCanvas_->setGeometry(ctx_.contentPanel->rect());
    return QObject::eventFilter(watched, event);
}
