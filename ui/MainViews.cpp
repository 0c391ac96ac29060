/*
 * Builds and switches the five views that share the records grid's place: each has a label tab
 * above the grid, a Ctrl key and an entry in the view menu. A tab click or key goes through
 * tabClick, which shows the panel, puts the grid back at its designed place, redraws the tabs with
 * the new current one and hides the export panel. A menu entry calls showView alone and leaves the
 * tabs as they are. Every panel takes viewRect, the grid's current geometry or its designed place
 * when there is no grid. The inside of a panel is laid out by a callback given to setPanelLayout,
 * run each time the view is shown.
 */
#include "MainViews.h"

#include "MainContext.h"
#include "PaintedSurface.h"
#include "TabPictures.h"
#include "Twips.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QTableView>
#include <QTextBrowser>

namespace {

// Indexed by View, like commandCaptions: the order must follow the enum.
const char *const tabTooltips[MainViews::viewCount] = {"Picture", "Documents", "Records",
                                                       "Reminders", "Categories"};
const char *const commandCaptions[MainViews::viewCount] = {" Picture", " Documents",
                                                           " Records List", " Reminders",
                                                           " Categories"};

// A hidden panel that fills its own background, so nothing lying in the same place shows through
// when it is raised.
QWidget *emptyPanel(QWidget *parent, const char *name)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setAutoFillBackground(true);
    panel->hide();
    return panel;
}

// The grid's designed place in pixels, used whether or not the grid exists yet.
QRect designedGridRect()
{
    const QRectF g = MainViews::gridTwips();
    return Twips::rect(g.left(), g.top(), g.width(), g.height());
}

} // namespace

MainViews::MainViews(MainContext &ctx, QMenu *viewMenu, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
{
    QWidget *cont = ctx_.contentPanel;
    // The tabs come first so that the panel on show covers their lower
    // edges.
    for (int i = 0; i < viewCount; ++i) {
        auto *tab = new QLabel(cont);
        tab->setObjectName(QStringLiteral("PictureTabView%1").arg(i));
        const QString name = QString::fromLatin1(tabTooltips[i]);
        tab->setToolTip(QStringLiteral("%1 (%2)\nNext / previous view: %3 / %4")
                            .arg(name, tabKey(i).toString(QKeySequence::NativeText),
                                 QKeySequence(Qt::CTRL | Qt::Key_Tab).toString(QKeySequence::NativeText),
                                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab).toString(QKeySequence::NativeText)));
        tab->setAccessibleName(name);
        tab->setCursor(Qt::PointingHandCursor);
        // A left-button release inside the tab reaches eventFilter, which turns it into tabClick.
        tab->installEventFilter(this);
        ctx_.viewTabs[size_t(i)] = tab;
    }
    // The keyboard's way to the tabs; they go with the tabs while a new
    // record is entered.
    const auto tabKeyRuns = [this](QKeySequence key, const std::function<int()> &index) {
        // Lives while the focus is anywhere in the main window. index is called only when the key
        // fires, so Ctrl+Tab reads current_ at that moment.
        auto *shortcut = new QShortcut(key, ctx_.window);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, index] {
            // Tab 0 stands for the whole row: while it is hidden, every tab key does nothing.
            if (!ctx_.viewTabs[0]->isHidden())
                tabClick(index());
        });
    };
    for (int i = 0; i < viewCount; ++i)
        tabKeyRuns(tabKey(i), [i] { return i; });
    // From Categories (4) the next view is (4+1)%5 = 0, Picture. The previous view from Picture is
    // (0+5-1)%5 = 4; adding viewCount keeps the remainder from going negative.
    tabKeyRuns(QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { return (current_ + 1) % viewCount; });
    // Shift+Tab arrives as Backtab; a shortcut on Tab answers it too.
    tabKeyRuns(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
               [this] { return (current_ + viewCount - 1) % viewCount; });

    // Unlike the others, the picture panel is a PaintedSurface, also returned by picturePanel().
    // The picture label is its child and shows only with the picture view.
    picturePanel_ = new PaintedSurface(cont);
    picturePanel_->setObjectName(QStringLiteral("PicturePicture"));
    picturePanel_->hide();
    ctx_.picturePanel = picturePanel_;
    ctx_.pictureView = new QLabel(picturePanel_);
    ctx_.pictureView->setObjectName(QStringLiteral("ImageScratchBoard"));
    ctx_.pictureView->hide();
    ctx_.documentsPanel = emptyPanel(cont, "PictureDocuments");
    ctx_.remindersPanel = emptyPanel(cont, "PictureRem");
    ctx_.categoriesPanel = emptyPanel(cont, "PictureCat");
    // Sized once here; showView sizes each panel again whenever it is shown.
    for (QWidget *p : {ctx_.picturePanel, ctx_.documentsPanel, ctx_.remindersPanel,
                       ctx_.categoriesPanel})
        p->setGeometry(viewRect(ctx_));

    for (int i = 0; i < viewCount; ++i) {
        // The entries are stored by View for viewAction and open a view without touching the tabs.
        actions_[size_t(i)] = viewMenu->addAction(QString::fromLatin1(commandCaptions[i]), this,
                                                  [this, i] { showView(View(i)); });
    }
    // Draws the tabs with Picture current and lets no events run during construction.
    arrangeTabs(Picture, false);
}

QRectF MainViews::gridTwips()
{
    // The grid spans 5700 to 11300 across and 400 to 4200 down, in twips.
    return QRectF(5700, 400, 5600, 3800);
}

QRect MainViews::viewRect(const MainContext &ctx)
{
    return ctx.recordsView ? ctx.recordsView->geometry() : designedGridRect();
}

void MainViews::placeRecordsGrid()
{
    if (!ctx_.recordsView)
        return;
    ctx_.recordsView->setGeometry(designedGridRect());
    // While the grid is hidden, raising it changes nothing on screen; it matters only when Records
    // is the view shown.
    ctx_.recordsView->raise();
}

void MainViews::hideViews()
{
    // Each entry may be null, since the grid and the help browser are not created by this class.
    for (QWidget *w : {ctx_.categoriesPanel, static_cast<QWidget *>(ctx_.recordsView), ctx_.remindersPanel,
                       static_cast<QWidget *>(ctx_.helpView), ctx_.documentsPanel,
                       static_cast<QWidget *>(ctx_.pictureView), ctx_.picturePanel}) {
        if (w)
            w->hide();
    }
}

QWidget *MainViews::panel(View view) const
{
    switch (view) {
    case Picture: return ctx_.picturePanel;
    case Documents: return ctx_.documentsPanel;
    case Records: return ctx_.recordsView;
    case Reminders: return ctx_.remindersPanel;
    case Categories: return ctx_.categoriesPanel;
    }
    // Reached only for a value outside the enum; showView then leaves every view hidden and
    // current_ unchanged.
    return nullptr;
}

QKeySequence MainViews::tabKey(int index)
{
    // Index 0 gives Ctrl+1 and 4 gives Ctrl+5, because the digit keys have consecutive codes.
    return QKeySequence(QKeyCombination(Qt::CTRL, Qt::Key(Qt::Key_1 + index)));
}

void MainViews::showView(View view)
{
    hideViews();
    QWidget *shown = panel(view);
    if (!shown)
        return;
    // current_ changes only when a panel exists, so the Ctrl+Tab steps always start from a view
    // that was shown.
    current_ = view;
    shown->setGeometry(viewRect(ctx_));
    shown->show();
    shown->raise();
    // Runs after the panel has its size and is shown, so the layout sees the final geometry.
    if (const auto &layout = layouts_[size_t(view)])
        layout();
    // hideViews hid the picture label with the rest; only the picture view brings it back.
    if (view == Picture && ctx_.pictureView)
        ctx_.pictureView->show();
}

void MainViews::setPanelLayout(View view, std::function<void()> layout)
{
    layouts_[size_t(view)] = std::move(layout);
}

void MainViews::tabClick(int index)
{
    // Anything outside 0 to 4 is ignored.
    if (index < 0 || index >= viewCount)
        return;
    showView(View(index));
    placeRecordsGrid();
    arrangeTabs(index, true);
    // Only a tab click hides the export panel; a menu entry leaves it.
    if (ctx_.exportPanel)
        ctx_.exportPanel->hide();
    QCoreApplication::processEvents();
}

void MainViews::arrangeTabs(int current, bool letEventsRun)
{
    const QRectF grid = gridTwips();
    // The first tab starts at 6200 twips; each later one starts after the previous width plus a
    // 50-twip gap.
    double left = grid.left() + 500;
    for (int i = 0; i < viewCount; ++i) {
        QLabel *tab = ctx_.viewTabs[size_t(i)];
        tab->setFrameShape(QFrame::NoFrame);
        tab->setPixmap(TabPictures::picture(i, i == current));
        tab->adjustSize();
        const double width = Twips::fromPixels(tab->width());
        const double height = Twips::fromPixels(tab->height());
        // The current tab reaches 20 twips further down, onto its view.
        const double top = grid.top() - height + (i == current ? 120 : 100);
        tabTwips_[size_t(i)] = QRectF(left, top, width, height);
        tab->move(Twips::toPixels(left), Twips::toPixels(top));
        left += width + 50;
        // The tabs are repainted one by one after a click; construction passes false.
        if (letEventsRun)
            QCoreApplication::processEvents();
    }
}

bool MainViews::eventFilter(QObject *watched, QEvent *event)
{
    // Acting on the release, and only inside the tab, lets a press dragged off the tab do nothing.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        for (int i = 0; i < viewCount; ++i) {
            QLabel *tab = ctx_.viewTabs[size_t(i)];
            if (watched == tab && mouse->button() == Qt::LeftButton
                && tab->rect().contains(mouse->position().toPoint())) {
                tabClick(i);
                // Consumes the release so that the label does not handle it further.
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
