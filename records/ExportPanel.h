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

// The export panel ctx.exportPanel (made here when the window has none): the fields to export with
// their tick rules, the options and the file name. OK writes the page, or in
// its CSV form the CSV file, which may also hold the records' logins.
class ExportPanel : public QObject
{
    Q_OBJECT
public:
    enum class Format { Html, Csv };

    // `showCurrentRecord` is the record form's RecordForm::showCurrentRow.
    ExportPanel(MainContext &ctx, std::function<void()> showCurrentRecord,
                QObject *parent = nullptr);

    // Ticks every line of the field list and leaves none current.
    void selectEveryEntry();
    // Shows the panel over the records grid (menu " Export / Print Records",
    // or " Export as CSV…" for the CSV form).
    void open(Format format = Format::Html);
    Format format() const { return format_; }
    // OK: always exports Description, then writes and opens the page, or
    // writes the CSV file.
    void exportRecords();
    // The ticked fields the CSV file holds, in the list's order.
    QStringList csvFields() const;
    void cancel();
    void setAllTicked(bool ticked);

    ExportPage::Options options() const;

    QLineEdit *fieldsCaption = nullptr;
    QListWidget *fieldList = nullptr;
    std::array<QToolButton *, 2> tickButtons{};
    QGroupBox *optionsGroup = nullptr;
    QCheckBox *headersBox = nullptr;
    QCheckBox *mainFieldBox = nullptr;
    QComboBox *mainFieldChooser = nullptr;
    QLabel *fileNameLabel = nullptr;
    QLineEdit *fileNameBox = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

private:
    void build();
    void lineChanged(QListWidgetItem *item);
    void mainFieldChosen(int index);
    void applyMainFieldClicked();
    void exportCsv();

    MainContext &ctx_;
    ExportPage page_;
    Format format_ = Format::Html;
    // The file name of the form not shown.
    QString otherPath_;
};
