#pragma once

#include "AppState.h"
#include "RecordField.h"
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

    Connection connection;
    // The records on show (the Notes table, filtered and sorted by the
    // searches); the form, the grid and the counter follow its current row.
    std::unique_ptr<Recordset> records;
    // The Options row as the start reads it: version stamp, start-up
    // password, the read-only probe.
    std::unique_ptr<Recordset> startOptions;
    // The Options row the password commands read and write.
    std::unique_ptr<Recordset> passwordOptions;
    std::unique_ptr<Recordset> documentStore; // where documents are added
    std::unique_ptr<Recordset> documentList;  // the current record's documents, as listed
    std::unique_ptr<Recordset> reminderList;
    std::unique_ptr<Recordset> categoryList;
    std::unique_ptr<Recordset> favouriteList;

    // Frame of the window.
    PaintedSurface *toolBar = nullptr;
    PaintedSurface *bottomStrip = nullptr; // under the content: counter and navigation
    // Holds the record form's boxes and the view area.
    QWidget *contentPanel = nullptr;
    QLabel *recordCounter = nullptr; // "Record 3 / 10" in the bottom strip
    // Save, New Note, Delete, Advanced Search, Sort, Refresh, Help: indexed
    // by RecordCommands::Toolbar.
    std::array<QToolButton *, 7> toolbarButtons{};
    // Move First, Move Previous, Move Next, Move Last in the bottom strip.
    std::array<QToolButton *, 4> navigationButtons{};

    // The view area: the records grid and the panels that share its place.
    QTableView *recordsView = nullptr;
    QWidget *picturePanel = nullptr;
    QLabel *pictureView = nullptr; // the record's picture, on the picture panel
    QWidget *documentsPanel = nullptr;
    QWidget *remindersPanel = nullptr;
    QWidget *categoriesPanel = nullptr;
    QTextBrowser *helpView = nullptr; // the help page, shown by Help
    // Picture, Documents, Records, Reminders, Categories: indexed by MainViews::View.
    std::array<QLabel *, 5> viewTabs{};
    QWidget *exportPanel = nullptr;
    // The picture's button strip; its background is a copy of the picture
    // panel's top.
    PaintedSurface *pictureButtonStrip = nullptr;
    // The box the record's picture is fitted into, in twips inside the
    // picture panel; stored each time the panel's background is painted.
    struct FitBox
    {
        double margin = 350;
        double width = 0;
        double height = 0;
    } pictureFitBox;

    // Record form.
    std::array<TextBox *, RecordField::Count> fieldBox{};
    // "Auto Submit": the automatic login submits the form it filled.
    QCheckBox *autoSubmitBox = nullptr;
    // While set, a change of autoSubmitBox is not written to the record.
    bool suppressSubmitSave = false;
    // The column of the box last clicked: Sort sorts by it and the quick
    // search marks its match there.
    int currentFieldIndex = 0;
    QString currentFieldName;

    bool hasRecords() const { return records && records->isOpen() && records->recordCount() > 0; }
    // False after a search that found nothing has left `records` past its last row.
    bool hasCurrentRow() const { return records && records->isOpen() && records->currentIndex() >= 0; }
};
