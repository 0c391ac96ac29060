/*
 * Builds and drives the export panel laid over the records view. build creates the widgets once
 * inside ctx_.exportPanel; open switches the panel between its HTML and CSV forms, swapping in the
 * file name kept for the other form. OK goes to exportRecords, which hands the HTML form to
 * ExportPage with options read from the list, and the CSV form to CsvExport through an owner-only
 * ExportFile. The list holds the thirteen lines of ExportPage::listLines at rows 0 to 12 and the
 * login fields after them, and Description at row 2 is kept ticked by lineChanged and
 * exportRecords.
 */
#include "ExportPanel.h"

#include "CsvExport.h"
#include "ExportFile.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "ui/AccessibleCaption.h"
#include "ui/CaptionBox.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"
#include "ui/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QStandardPaths>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

ExportPanel::ExportPanel(MainContext &ctx, std::function<void()> showCurrentRecord, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , page_(ctx, std::move(showCurrentRecord))
{
    build();
}

void ExportPanel::build()
{
    // The frame is made only when the context has none; otherwise the widgets are added to the
    // existing panel.
    if (!ctx_.exportPanel) {
        auto *frame = new QFrame(ctx_.contentPanel);
        frame->setObjectName(QStringLiteral("PictureExport"));
        frame->setAutoFillBackground(true);
        frame->hide();
        ctx_.exportPanel = frame;
    }
    QWidget *panel = ctx_.exportPanel;

    // The caption reads whole, and the two buttons sit after it at the
    // list's right edge.
    fieldsCaption = new CaptionBox(QStringLiteral("Export Checked Fields "), panel);
    fieldsCaption->setObjectName(QStringLiteral("TextExport8"));
    fieldsCaption->setGeometry(Twips::rect(100, 100, 2050, 285));

    fieldList = new QListWidget(panel);
    setAccessibleCaption(fieldList, fieldsCaption->text());
    fieldList->setObjectName(QStringLiteral("ListExport"));
    // The login lines come last and show only in the CSV form.
    for (const QString &line : ExportPage::listLines() + CsvExport::loginFields()) {
        auto *item = new QListWidgetItem(line, fieldList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    fieldList->setGeometry(Twips::rect(100, 450, 2730, 3200));
    // itemChanged fires for every check change, those made in code included, so the setCheckState
    // calls below re-enter lineChanged.
    connect(fieldList, &QListWidget::itemChanged, this, &ExportPanel::lineChanged);

    const struct
    {
        const char *tooltip;
        QStyle::StandardPixmap icon;
        double left;
        bool ticks;
    } selectButtons[] = {{"UnSelect All", QStyle::SP_DialogResetButton, 2530, false},
                         {"Select All", QStyle::SP_DialogApplyButton, 2200, true}};
    for (int i = 0; i < 2; ++i) {
        auto *button = new QToolButton(panel);
        button->setObjectName(QStringLiteral("ImageExport%1").arg(i));
        button->setToolTip(QString::fromLatin1(selectButtons[i].tooltip));
        button->setIcon(panel->style()->standardIcon(selectButtons[i].icon));
        // Flat until pressed: the border shows while the mouse button is down.
        button->setAutoRaise(true);
        button->setGeometry(Twips::rect(selectButtons[i].left, 100, 300, 300));
        const bool ticks = selectButtons[i].ticks;
        // ticks is captured by value, so each button keeps its own.
        connect(button, &QToolButton::clicked, this, [this, ticks] { setAllTicked(ticks); });
        tickButtons[size_t(i)] = button;
    }

    optionsGroup = new QGroupBox(QStringLiteral("Options"), panel);
    optionsGroup->setObjectName(QStringLiteral("Frame2"));
    optionsGroup->setGeometry(Twips::rect(2980, 400, 2470, 1500));
    headersBox = new QCheckBox(QStringLiteral("Headers per Records"), optionsGroup);
    headersBox->setToolTip(QStringLiteral("Export Headers with each Record"));
    headersBox->setGeometry(Twips::rect(150, 300, 2250, 285));
    mainFieldBox = new QCheckBox(QStringLiteral("Apply Main Field"), optionsGroup);
    mainFieldBox->setToolTip(
        QStringLiteral("Export Only Records where Selected Field Contains Data "));
    mainFieldBox->setGeometry(Twips::rect(150, 650, 2250, 285));
    connect(mainFieldBox, &QCheckBox::clicked, this, &ExportPanel::applyMainFieldClicked);
    mainFieldChooser = new QComboBox(optionsGroup);
    setAccessibleCaption(mainFieldChooser, QStringLiteral("Main Field"));
    mainFieldChooser->addItems(ExportPage::mainFieldNames());
    mainFieldChooser->setPlaceholderText(QStringLiteral("Select Field"));
    // No field is chosen at first: the placeholder shows and currentIndex is -1, which
    // applyMainFieldClicked tests.
    mainFieldChooser->setCurrentIndex(-1);
    mainFieldChooser->setGeometry(Twips::rect(150, 1000, 2170, 315));
    // activated fires on a user's choice, not when code sets the index.
    connect(mainFieldChooser, &QComboBox::activated, this, &ExportPanel::mainFieldChosen);

    fileNameLabel = new QLabel(QStringLiteral("Export File Name"), panel);
    fileNameLabel->setGeometry(Twips::rect(2980, 2050, 2470, 250));
    fileNameBox = new QLineEdit(panel);
    fileNameBox->setObjectName(QStringLiteral("TextExportFile"));
    setAccessibleCaption(fileNameBox, fileNameLabel->text());
    fileNameLabel->setBuddy(fileNameBox);
    fileNameBox->setGeometry(Twips::rect(2980, 2330, 2470, 315));

    okButton = new QPushButton(QStringLiteral("OK"), panel);
    okButton->setGeometry(Twips::rect(2980, 2900, 1150, 375));
    connect(okButton, &QPushButton::clicked, this, &ExportPanel::exportRecords);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), panel);
    cancelButton->setGeometry(Twips::rect(4300, 2900, 1150, 375));
    connect(cancelButton, &QPushButton::clicked, this, &ExportPanel::cancel);

    // Tab goes through the panel as it reads: the list, its two buttons, the
    // options, the file name, OK and Cancel (a disabled box is passed by).
    QWidget *order[] = {fieldList, tickButtons[1], tickButtons[0], headersBox, mainFieldBox, mainFieldChooser,
                        fileNameBox, okButton, cancelButton};
    // Each widget is chained after the one before it, giving a single sequence from fieldList to
    // cancelButton.
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void ExportPanel::selectEveryEntry()
{
    // Every row is ticked, the hidden ones included (Record No. in the CSV form, the login lines
    // in the HTML form), and the current row is cleared.
    for (int i = 0; i < fieldList->count(); ++i)
        fieldList->item(i)->setCheckState(Qt::Checked);
    fieldList->setCurrentRow(-1);
}

void ExportPanel::setAllTicked(bool ticked)
{
    // Description is skipped, so Unselect All leaves it ticked without provoking lineChanged;
    // clearing the current row removes the highlight.
    for (int i = 0; i < fieldList->count(); ++i)
        if (i != ExportPage::descriptionLine)
            fieldList->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    fieldList->setCurrentRow(-1);
}

// "Description" is always exported: unticking it ticks it again.
void ExportPanel::lineChanged(QListWidgetItem *item)
{
    // Only an untick of row 2 gets past this test; the re-tick below raises itemChanged again, and
    // that call returns here.
    if (fieldList->row(item) != ExportPage::descriptionLine || item->checkState() == Qt::Checked)
        return;
    item->setCheckState(Qt::Checked);
    fieldList->setCurrentRow(-1);
}

void ExportPanel::mainFieldChosen(int index)
{
    mainFieldBox->setChecked(true);
    // The chooser lacks Record No., so chooser index i is list row i + 1: choosing Category (index
    // 2) ticks row 3, so the chosen field is also exported.
    if (QListWidgetItem *line = fieldList->item(index + 1))
        line->setCheckState(Qt::Checked);
}

void ExportPanel::applyMainFieldClicked()
{
    // Ticking the box while no field is chosen undoes the tick, so it is not left on without a
    // field.
    if (mainFieldBox->isChecked() && mainFieldChooser->currentIndex() == -1)
        mainFieldBox->setChecked(false);
}

void ExportPanel::open(Format format)
{
    // Each form keeps its own file name: the shown text is stored in otherPath_ and the other
    // form's name takes its place, so switching back restores the earlier one.
    if (format != format_) {
        format_ = format;
        const QString shown = fileNameBox->text();
        fileNameBox->setText(otherPath_);
        otherPath_ = shown;
    }
    const bool csv = format == Format::Csv;
    const QString caption = csv ? QStringLiteral("Export as CSV ") : QStringLiteral("Export Checked Fields ");
    // Set only when it differs, so reopening in the same form leaves the caption box as it is.
    if (fieldsCaption->text() != caption) {
        fieldsCaption->setText(caption);
        fieldsCaption->setAccessibleName(caption);
        fieldsCaption->setCursorPosition(0); // the caption reads from its start
    }
    // A CSV row is a record's fields: it has no number and no headers of its own.
    fieldList->item(0)->setHidden(csv);
    // Login rows show only in the CSV form; headers do not apply to a CSV row, so their box is
    // disabled there.
    for (int i = ExportPage::lineCount; i < fieldList->count(); ++i)
        fieldList->item(i)->setHidden(!csv);
    headersBox->setEnabled(!csv);
    QWidget *panel = ctx_.exportPanel;
    // The panel covers the records view when there is one; otherwise it keeps its last geometry.
    if (ctx_.recordsView)
        panel->setGeometry(ctx_.recordsView->geometry());
    panel->show();
    panel->raise();
    // The keyboard comes along to the panel, not left in the record form.
    fieldList->setFocus(Qt::OtherFocusReason);
    // The user's documents folder, as for backups: not the data folder, which
    // a sync service may copy, for a file of passwords in plain text.
    if (fileNameBox->text().isEmpty())
        fileNameBox->setText(QDir::toNativeSeparators(
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                .filePath(csv ? QStringLiteral("LarkspenVorel.csv") : QStringLiteral("LarkspenVorel.html"))));
}

void ExportPanel::cancel()
{
    ctx_.exportPanel->hide();
}

ExportPage::Options ExportPanel::options() const
{
    ExportPage::Options o;
    // Only the first thirteen rows feed the page; the login rows are read by csvFields alone.
    for (int i = 0; i < ExportPage::lineCount; ++i)
        o.ticked[size_t(i)] = fieldList->item(i)->checkState() == Qt::Checked;
    o.headers = headersBox->isChecked();
    o.applyMainField = mainFieldBox->isChecked();
    // currentText is empty while no field is chosen.
    o.mainField = mainFieldChooser->currentText();
    return o;
}

void ExportPanel::exportRecords()
{
    // Re-ticked before either export so Description is among the fields written in both forms.
    fieldList->item(ExportPage::descriptionLine)->setCheckState(Qt::Checked);
    if (format_ == Format::Csv) {
        exportCsv();
        return;
    }
    QString path = fileNameBox->text();
    page_.writeRecords(options(), path);
    // writeRecords may have added .html, even when the export then failed; the box shows the
    // longer name.
    if (path != fileNameBox->text())
        fileNameBox->setText(path);
}

QStringList ExportPanel::csvFields() const
{
    QStringList fields;
    // Starting at row 1 skips Record No.; a row's tick counts whether or not it is shown, so
    // Select All in the HTML form also ticks the hidden login rows for a later CSV export.
    for (int i = 1; i < fieldList->count(); ++i)
        if (fieldList->item(i)->checkState() == Qt::Checked)
            fields << fieldList->item(i)->text();
    return fields;
}

void ExportPanel::exportCsv()
{
    Dialogs &dialogs = Dialogs::instance();
    QString path = fileNameBox->text();
    if (path.isEmpty()) {
        dialogs.inform(ctx_.window, QStringLiteral("Please Enter File Path & File Name to Export"));
        return;
    }
    // Unlike the HTML form the test ignores case, so x.CSV stays as typed, and an added .csv is
    // shown in the box at once.
    if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".csv");
        fileNameBox->setText(path);
    }
    const QStringList fields = csvFields();
    int written = 0;
    try {
        if (!ctx_.records || !ctx_.records->isOpen())
            throw DbError(DbError::ObjectClosed, QStringLiteral("There are no records to export."));
        // With Apply Main Field unticked an empty name is passed, and CsvExport then writes every
        // record.
        const QString mainField = mainFieldBox->isChecked() ? mainFieldChooser->currentText()
                                                                    : QString();
        // The box shows native separators, while the file is opened with slashes; OwnerOnly keeps
        // the file owner-only even where it replaces a file others could read.
        ExportFile file(QDir::fromNativeSeparators(path), ExportFile::Mode::OwnerOnly);
        written = CsvExport::write(file.open(), *ctx_.records, fields, mainField);
        file.commit();
    } catch (const std::exception &e) {
        // One handler covers every std::exception, its message coming from DbError::describe.
        dialogs.inform(ctx_.window, DbError::describe(e));
        return;
    }
    // The warning about user names and passwords is added when either login field was exported.
    const bool logins = fields.contains(CsvExport::loginFields()[0]) || fields.contains(CsvExport::loginFields()[1]);
    // The count reads "1 record" for one and uses the locale's digit grouping otherwise, so 1200
    // gives "1,200 records" in English.
    dialogs.message(ctx_.window,
                    QStringLiteral("%1 exported to %2.\n\nOnly you can open this file: it holds the "
                                   "records %3as plain text.")
                        .arg(written == 1 ? QStringLiteral("1 record") : QStringLiteral("%L1 records").arg(written),
                             path, logins ? QStringLiteral("with their user names and passwords ") : QString()),
                    Dialogs::defaultTitle(), QMessageBox::Information, QMessageBox::Ok);
}
