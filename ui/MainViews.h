#pragma once

#include <QObject>
#include <QKeySequence>
#include <QRectF>
#include <array>
#include <functional>

struct MainContext;
class PaintedSurface;
class QAction;
class QMenu;
class QWidget;

// The right-hand area of the main window: five view panels sharing the place
// of the records grid, the row of tabs above them that switches between
// them, and the view commands (entries of the never-shown View menu).
class MainViews : public QObject
{
    Q_OBJECT
public:
    enum View { Picture = 0, Documents, Records, Reminders, Categories };
    static constexpr int viewCount = 5;

    // Creates the tabs and the panels in the content panel and the view
    // commands in viewMenu; stores them in ctx.
    MainViews(MainContext &ctx, QMenu *viewMenu, QObject *parent = nullptr);

    // The place of the records grid, and so of every view panel, in twips
    // inside the content panel.
    static QRectF gridTwips();
    // The records grid's rectangle in pixels (its designed place while the
    // grid does not exist), which every view panel takes.
    static QRect viewRect(const MainContext &ctx);

    // Puts the records grid at its place and brings it to the front.
    void placeRecordsGrid();
    // Hides every view panel, the help browser included.
    void hideViews();
    // A click on view tab 0 to 4: shows the view and rearranges the tabs.
    void tabClick(int index);
    // A view command: hides the other panels and shows this view's panel in
    // the grid's place. The tabs stay as they are.
    void showView(View view);
    // The view shown last.
    View currentView() const { return current_; }
    // The tabs' keys: Ctrl+1 to Ctrl+5, Ctrl+Tab and Ctrl+Shift+Tab for the
    // next and previous view. They answer while the tabs are shown.
    static QKeySequence tabKey(int index);

    QAction *viewAction(View view) const { return actions_[size_t(view)]; }
    PaintedSurface *picturePanel() const { return picturePanel_; }
    // Where tab i sits, in twips inside the content panel.
    QRectF tabTwips(int index) const { return tabTwips_[size_t(index)]; }

    // Lays out the inside of a view's panel each time the view is shown; set
    // by the class that fills that panel.
    void setPanelLayout(View view, std::function<void()> layout);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *panel(View view) const;
    // The tabs side by side above the grid, the current one 20 twips lower.
    void arrangeTabs(int current, bool letEventsRun);

    MainContext &ctx_;
    PaintedSurface *picturePanel_ = nullptr;
    std::array<QAction *, viewCount> actions_{};
    std::array<std::function<void()>, viewCount> layouts_;
    std::array<QRectF, viewCount> tabTwips_;
    View current_ = Picture;
};
