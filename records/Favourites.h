#pragma once

#include <QList>
#include <QObject>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QTableView;
class QToolButton;
class QWidget;
class RecordsetModel;
struct MainContext;

// Favourite records: the "pFav" mark in a record's Option field, and the
// drop-down list of the favourites under the toolbar. The window keeps
// every entry point hidden, so only the program itself reaches these.
class Favourites : public QObject
{
    Q_OBJECT
public:
    // `marker` is the record form's favourite image, whose border shows the
    // mark; `favouritesMenu` is the window's (hidden) favourites menu.
    Favourites(MainContext &ctx, QFrame *marker, QMenu *favouritesMenu, QObject *parent = nullptr);

    static QString mark() { return QStringLiteral("pFav"); }

    // Marks or unmarks the current record. The value goes into the current
    // row and reaches the database with that row's next update.
    void toggleMark();
    // Lists the favourites by description under the toolbar.
    void showList();

    QToolButton *toolbarButton = nullptr;
    QTableView *listView = nullptr;
    QWidget *markerStrip = nullptr;
    QList<QLabel *> markers;
    QList<QAction *> menuEntries;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeList(int count);
    void placeMarkers(int count);

    MainContext &ctx_;
    QFrame *marker_;
    QMenu *menu_;
    RecordsetModel *model_ = nullptr;
};
