#pragma once

#include "ExportPage.h"

#include <QObject>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
struct MainContext;

// The export panel ctx.PictureExport (made here when the window has none): the fields to export with
// their tick rules, the options and the file name. OK writes the page.
class ExportPanel : public QObject
{
    Q_OBJECT
public:
    // `showCurrentRecord` is the record form's refresh (PUpdateFields).
    ExportPanel(MainContext &ctx, std::function<void()> showCurrentRecord,
                QObject *parent = nullptr);

    // Ticks every line of the field list and leaves none current.
    void selectEveryEntry();
    // Shows the panel over the records grid (menu " Export / Print Records").
    void open();
    // OK: always exports Description, then writes and opens the page.
    void exportRecords();
    void cancel();
    void setAllTicked(bool ticked);

    ExportPage::Options options() const;

    QLineEdit *TextExport8 = nullptr;
    QListWidget *ListExport = nullptr;
    std::array<QToolButton *, 2> ImageExport{};
    QGroupBox *Frame2 = nullptr;
    QCheckBox *CheckExportHeader = nullptr;
    QCheckBox *CheckExportMainField = nullptr;
    QComboBox *ComboExportMainField = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *TextExportFile = nullptr;
    QPushButton *CommandExportOK = nullptr;
    QPushButton *CommandExportCancel = nullptr;

private:
    void build();
    void lineChanged(QListWidgetItem *item);
    void mainFieldChosen(int index);
    void applyMainFieldClicked();

    MainContext &ctx_;
    ExportPage page_;
};
