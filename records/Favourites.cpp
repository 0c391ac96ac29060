/*
 * Builds the favourites controls (a hidden toolbar button, a borderless table, a strip of star
 * labels and a menu entry) and hooks the record form's marker frame through an event filter so
 * that a mouse release toggles the mark. toggleMark writes the mark, or a null, into the current
 * row's Option field and then brings the form's Option box and the marker's border into line.
 * showList reads the marked Notes rows into ctx.favouriteList and shows only their Description
 * column. placeList then sizes the grid and the strip in twips below the toolbar, and placeMarkers
 * grows the stars and menu entries to the favourite count.
 */
#include "Favourites.h"
#include "ui/AccessibleCaption.h"

#include "ui/RecordsetModel.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"
#include "ui/PaintedSurface.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"

#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

namespace {

// Width in twips of the one visible column; the grid takes this same width.
constexpr double descriptionWidth = 2500;
// Height in twips of one favourites row; the grid is rowHeight * count + 100 high, so three
// favourites give a 1000-twip grid.
constexpr double rowHeight = 300;

} // namespace

Favourites::Favourites(MainContext &ctx, QFrame *marker, QMenu *favouritesMenu, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , marker_(marker)
    , menu_(favouritesMenu)
{
    // The list and the strip go on the toolbar's parent so they can lie over the content under the
    // toolbar; with no toolbar they go on the window itself.
    QWidget *surface = ctx.toolBar ? ctx.toolBar->parentWidget() : ctx.window;

    toolbarButton = new QToolButton(ctx.toolBar);
    toolbarButton->setObjectName(QStringLiteral("ImageFav"));
    toolbarButton->setToolTip(QStringLiteral("Favorites"));
    toolbarButton->setIcon(toolbarButton->style()->standardIcon(QStyle::SP_DirHomeIcon));
    toolbarButton->setAutoRaise(true);
    // placeList later reads this button's x back as the grid's left edge, so moving the button
    // moves the list too.
    toolbarButton->setGeometry(Twips::rect(2640, 36, 288, 288));
    toolbarButton->hide();
    connect(toolbarButton, &QToolButton::clicked, this, &Favourites::showList);

    model_ = new RecordsetModel(this);
    listView = new QTableView(surface);
    listView->setObjectName(QStringLiteral("DataGridFav"));
    setAccessibleCaption(listView, QStringLiteral("Favorites"));
    listView->setModel(model_);
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView->horizontalHeader()->hide();
    listView->verticalHeader()->hide();
    // Both scroll bars are off because placeList makes the grid tall enough for every favourite
    // row.
    listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listView->setFrameShape(QFrame::NoFrame);
    listView->hide();

    markerStrip = new QWidget(surface);
    markerStrip->setObjectName(QStringLiteral("PictureFav"));
    markerStrip->hide();
    // The first star serves as the template: placeMarkers copies its text for every further
    // marker, so markers is never empty.
    auto *first = new QLabel(QStringLiteral("\u2605"), markerStrip);
    first->setToolTip(QStringLiteral("Add to Favorites"));
    markers << first;

    if (menu_) {
        // The first menu entry is likewise the template for the extra entries; menuEntries stays
        // empty when no menu was given.
        QAction *entry = menu_->addAction(QStringLiteral("FavoritesList"));
        menuEntries << entry;
    }
    if (marker_)
        marker_->installEventFilter(this);
}

// Only a mouse release on the marker toggles. The base filter returns false, so the frame still
// gets the event.
bool Favourites::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == marker_ && event->type() == QEvent::MouseButtonRelease)
        toggleMark();
    return QObject::eventFilter(watched, event);
}

void Favourites::toggleMark()
{
    Recordset *records = ctx_.records.get();
    // There is nothing to mark without a current row. A missing, closed or empty set, or a cursor
    // at BOF or EOF, returns with no change.
    if (!records || !records->isOpen() || records->recordCount() == 0 || records->eof() || records->bof())
        return;
    // The marker's border holds the state: any shape other than NoFrame means the record is a
    // favourite. A toggle then writes a null to clear it, and otherwise writes the mark text.
    const bool wasFavourite = marker_ && marker_->frameShape() != QFrame::NoFrame;
    const QVariant value = wasFavourite ? QVariant() : QVariant(mark());
    // On a DbError the message is shown and the box and border are left alone, so they still match
    // the row.
    try {
        records->setValue(QStringLiteral("Option"), value);
    } catch (const DbError &e) {
        Dialogs::instance().inform(ctx_.window, e.description());
        return;
    }
    // The form saves its hidden Option box into the row: it must carry the
    // mark too, or the next save would clear it again.
    if (TextBox *box = ctx_.fieldBox[RecordField::Option])
        box->setText(value.toString());
    // The border changes last, and only after the row has accepted the value.
    if (marker_)
        marker_->setFrameShape(wasFavourite ? QFrame::NoFrame : QFrame::Box);
}

void Favourites::showList()
{
    try {
        // The model is detached before ctx.favouriteList replaces and destroys the old recordset,
        // so it never points at a freed one.
        model_->setRecordset(nullptr);
        ctx_.favouriteList = std::make_unique<Recordset>();
        ctx_.favouriteList->setCursorLocation(Recordset::Cursor::Client);
        ctx_.favouriteList->open(QStringLiteral("Select Description,Option,Link from Notes where Option='pFav'"),
                         ctx_.connection);
        // With no favourites the model stays detached, and nothing is placed or shown.
        if (ctx_.favouriteList->recordCount() == 0) {
            Dialogs::instance().inform(
                ctx_.window,
                QStringLiteral("Favorites List empty. Check Add to Favorite for each desired Record"));
            return;
        }
        ctx_.favouriteList->setSort(QStringLiteral("Description"));
        ctx_.favouriteList->moveFirst();
    } catch (const DbError &e) {
        Dialogs::instance().inform(ctx_.window, e.description());
        return;
    }
    model_->setRecordset(ctx_.favouriteList.get());
    // Only column 0 (Description) stays visible; Option and Link stay in the model but are hidden.
    for (int column = 0; column < model_->columnCount(); ++column)
        listView->setColumnHidden(column, column != 0);
    const int count = ctx_.favouriteList->recordCount();
    placeList(count);
    placeMarkers(count);
    listView->show();
    listView->raise();
    markerStrip->show();
    markerStrip->raise();
}

void Favourites::placeList(int count)
{
    listView->setColumnWidth(0, Twips::toPixels(descriptionWidth));
    listView->verticalHeader()->setDefaultSectionSize(Twips::toPixels(rowHeight));
    // QRect::bottom() is the last pixel row inside the toolbar, so +1 gives the first row below
    // it, which is then converted to twips.
    const double toolbarBottom =
        ctx_.toolBar ? Twips::fromPixels(ctx_.toolBar->geometry().bottom() + 1) : 0;
    const double gridTop = toolbarBottom + 20;
    const double gridHeight = rowHeight * count + 100;
    const double gridLeft = Twips::fromPixels(toolbarButton->x());
    listView->setGeometry(Twips::rect(gridLeft, gridTop, descriptionWidth, gridHeight));
    // The strip is 500 twips wide and sits just left of the grid, 10 twips lower and 30 shorter.
    // For example, gridTop 400 with three rows gives a grid from 400 to 1400 and a strip from 410
    // to 1380.
    markerStrip->setGeometry(Twips::rect(gridLeft - 500, gridTop + 10, 500, gridHeight - 30));
}

void Favourites::placeMarkers(int count)
{
    // Markers only grow, never shrink; the loop below hides any beyond count.
    while (markers.size() < count) {
        auto *marker = new QLabel(markers.first()->text(), markerStrip);
        markers << marker;
    }
    // Menu entries grow in the same way, but only when a menu exists.
    while (menu_ && menuEntries.size() < count)
        menuEntries << menu_->addAction(menuEntries.first()->text());
    // The markers sit beside their rows; the panel starts 10 twips below the grid.
    for (int i = 0; i < markers.size(); ++i) {
        QLabel *marker = markers[i];
        marker->adjustSize();
        // Row tops within the strip, in twips: i=0 gives -10, clamped to 0; i=1 gives 300-50-10 =
        // 240; i=2 gives 540.
        const double rowTop = rowHeight * i - (i == 0 ? 0 : 50) - 10;
        marker->move(markerStrip->width() / 2 - marker->width() / 2, Twips::toPixels(qMax(0.0, rowTop)));
        marker->setVisible(i < count);
    }
    for (int i = 0; i < menuEntries.size(); ++i)
        menuEntries[i]->setVisible(i == 0 || i < count);
}
