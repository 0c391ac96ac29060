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

constexpr double descriptionWidth = 2500;
constexpr double rowHeight = 300;

} // namespace

Favourites::Favourites(MainContext &ctx, QFrame *marker, QMenu *mFavorites, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , marker_(marker)
    , menu_(mFavorites)
{
    QWidget *surface = ctx.toolBar ? ctx.toolBar->parentWidget() : ctx.window;

    ImageFav = new QToolButton(ctx.toolBar);
    ImageFav->setObjectName(QStringLiteral("ImageFav"));
    ImageFav->setToolTip(QStringLiteral("Favorites"));
    ImageFav->setIcon(ImageFav->style()->standardIcon(QStyle::SP_DirHomeIcon));
    ImageFav->setAutoRaise(true);
    ImageFav->setGeometry(Twips::rect(2640, 36, 288, 288));
    ImageFav->hide();
    connect(ImageFav, &QToolButton::clicked, this, &Favourites::showList);

    model_ = new RecordsetModel(this);
    DataGridFav = new QTableView(surface);
    DataGridFav->setObjectName(QStringLiteral("DataGridFav"));
    setAccessibleCaption(DataGridFav, QStringLiteral("Favorites"));
    DataGridFav->setModel(model_);
    DataGridFav->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGridFav->horizontalHeader()->hide();
    DataGridFav->verticalHeader()->hide();
    DataGridFav->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DataGridFav->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DataGridFav->setFrameShape(QFrame::NoFrame);
    DataGridFav->hide();

    PictureFav = new QWidget(surface);
    PictureFav->setObjectName(QStringLiteral("PictureFav"));
    PictureFav->hide();
    auto *first = new QLabel(QStringLiteral("\u2605"), PictureFav);
    first->setToolTip(QStringLiteral("Add to Favorites"));
    ImageFavMenu << first;

    if (menu_) {
        QAction *entry = menu_->addAction(QStringLiteral("FavoritesList"));
        mFavoritesList << entry;
    }
    if (marker_)
        marker_->installEventFilter(this);
}

bool Favourites::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == marker_ && event->type() == QEvent::MouseButtonRelease)
        toggleMark();
    return QObject::eventFilter(watched, event);
}

void Favourites::toggleMark()
{
    Recordset *rs = ctx_.records.get();
    if (!rs || !rs->isOpen() || rs->recordCount() == 0 || rs->eof() || rs->bof())
        return;
    const bool wasFavourite = marker_ && marker_->frameShape() != QFrame::NoFrame;
    const QVariant value = wasFavourite ? QVariant() : QVariant(mark());
    try {
        rs->setValue(QStringLiteral("Option"), value);
    } catch (const DbError &e) {
        Dialogs::instance().inform(ctx_.window, e.description());
        return;
    }
    // The form saves its hidden Option box into the row: it must carry the
    // mark too, or the next save would clear it again.
    if (TextBox *box = ctx_.fieldBox[RecordField::Option])
        box->setText(value.toString());
    if (marker_)
        marker_->setFrameShape(wasFavourite ? QFrame::NoFrame : QFrame::Box);
}

void Favourites::showList()
{
    try {
        model_->setRecordset(nullptr);
        ctx_.favouriteList = std::make_unique<Recordset>();
        ctx_.favouriteList->setCursorLocation(Recordset::Cursor::Client);
        ctx_.favouriteList->open(QStringLiteral("Select Description,Option,Link from Notes where Option='pFav'"),
                         ctx_.connection);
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
    for (int column = 0; column < model_->columnCount(); ++column)
        DataGridFav->setColumnHidden(column, column != 0);
    const int count = ctx_.favouriteList->recordCount();
    placeList(count);
    placeMarkers(count);
    DataGridFav->show();
    DataGridFav->raise();
    PictureFav->show();
    PictureFav->raise();
}

void Favourites::placeList(int count)
{
    DataGridFav->setColumnWidth(0, Twips::toPixels(descriptionWidth));
    DataGridFav->verticalHeader()->setDefaultSectionSize(Twips::toPixels(rowHeight));
    const double toolbarBottom =
        ctx_.toolBar ? Twips::fromPixels(ctx_.toolBar->geometry().bottom() + 1) : 0;
    const double gridTop = toolbarBottom + 20;
    const double gridHeight = rowHeight * count + 100;
    const double gridLeft = Twips::fromPixels(ImageFav->x());
    DataGridFav->setGeometry(Twips::rect(gridLeft, gridTop, descriptionWidth, gridHeight));
    PictureFav->setGeometry(Twips::rect(gridLeft - 500, gridTop + 10, 500, gridHeight - 30));
}

void Favourites::placeMarkers(int count)
{
    while (ImageFavMenu.size() < count) {
        auto *marker = new QLabel(ImageFavMenu.first()->text(), PictureFav);
        ImageFavMenu << marker;
    }
    while (menu_ && mFavoritesList.size() < count)
        mFavoritesList << menu_->addAction(mFavoritesList.first()->text());
    // The markers sit beside their rows; the panel starts 10 twips below the grid.
    for (int i = 0; i < ImageFavMenu.size(); ++i) {
        QLabel *marker = ImageFavMenu[i];
        marker->adjustSize();
        const double rowTop = rowHeight * i - (i == 0 ? 0 : 50) - 10;
        marker->move(PictureFav->width() / 2 - marker->width() / 2, Twips::toPixels(qMax(0.0, rowTop)));
        marker->setVisible(i < count);
    }
    for (int i = 0; i < mFavoritesList.size(); ++i)
        mFavoritesList[i]->setVisible(i == 0 || i < count);
}
