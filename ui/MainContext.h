#pragma once

#include "AppState.h"
#include "db/Connection.h"
#include "db/Recordset.h"

#include <QPointer>
#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QTableView;
class QTextBrowser;
class QToolButton;
class QWidget;
class PaintedSurface;
class TextBox;

// What the main window shares with the classes that give it behaviour: the
// connection, the recordsets and the widgets several of them touch. The main
// window owns all of it; the others only hold a reference to this.
struct MainContext
{
    AppState *app = nullptr;
    QWidget *window = nullptr; // the main window

    Connection cn;
    std::unique_ptr<Recordset> rs;
    std::unique_ptr<Recordset> rsFrm1Options;
    std::unique_ptr<Recordset> rsOptions;
    std::unique_ptr<Recordset> rsStoreDocuments;
    std::unique_ptr<Recordset> rsRetrieveDocuments;
    std::unique_ptr<Recordset> rsReminders;
    std::unique_ptr<Recordset> rsCategories;
    std::unique_ptr<Recordset> rsFav;

    // Frame of the window.
    PaintedSurface *picToolBar = nullptr;
    PaintedSurface *PictureButtom = nullptr;
    QWidget *PictureCont = nullptr;
    QLabel *LabelButtomRec = nullptr;
    std::array<QToolButton *, 7> Image1{};
    // Move First, Move Previous, Move Next, Move Last in the bottom strip.
    std::array<QToolButton *, 4> CmdRsMove{};

    // The view area: the records grid and the panels that share its place.
    QTableView *DataGrid1 = nullptr;
    QWidget *PicturePicture = nullptr;
    QLabel *ImageScratchBoard = nullptr;
    QWidget *PictureDocuments = nullptr;
    QWidget *PictureRem = nullptr;
    QWidget *PictureCat = nullptr;
    QTextBrowser *WebBrowser1 = nullptr;
    std::array<QLabel *, 5> PictureTabView{};
    QWidget *PictureExport = nullptr;
    // The picture's button strip; its background is a copy of the picture
    // panel's top.
    PaintedSurface *PicturePicMenu = nullptr;
    // The box the record's picture is fitted into, in twips inside the
    // picture panel; stored each time the panel's background is painted.
    struct FitBox
    {
        double margin = 350;
        double width = 0;
        double height = 0;
    } picFitBox;

    // Record form.
    std::array<TextBox *, 22> TextField{};
    QCheckBox *CheckSubmit = nullptr;
    // While set, a change of CheckSubmit is not written to the record.
    bool suppressSubmitSave = false;
    int crtFieldIndex = 0;
    QString crtFieldName;

    bool hasRecords() const { return rs && rs->isOpen() && rs->recordCount() > 0; }
    // False after a search that found nothing has left `rs` past its last row.
    bool hasCurrentRow() const { return rs && rs->isOpen() && rs->currentIndex() >= 0; }
};
