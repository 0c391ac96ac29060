#include "FormsFillWindow.h"

#include "db/DbError.h"
#include "ui/AppState.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/SecretClipboard.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace {

// What the label boxes show before any set exists.
const char *const InitialLabels[] = {"First Name", "Last Name",  "Address1",   "Address2",  "City",
                                     "State/Provice", "Postal Code", "Country", "Home Phone", "Work Phone"};

void letEventsRun()
{
    QCoreApplication::processEvents();
}

int labelColumn(int index) { return 2 * (index - FormsFillWindow::FirstEntry) + 2; }
int valueColumn(int index) { return 2 * (index - FormsFillWindow::FirstEntry) + 3; }

QToolButton *toolButton(QWidget *parent, const QString &tip, QStyle::StandardPixmap icon, const QRect &place)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(tip);
    button->setAccessibleName(tip.trimmed());
    button->setIcon(parent->style()->standardIcon(icon));
    button->setAutoRaise(true);
    button->setGeometry(place);
    return button;
}

} // namespace

FormsFillWindow::FormsFillWindow(AppState &app, std::function<void()> onClosed, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
    , app_(app)
    , onClosed_(std::move(onClosed))
{
    setWindowTitle(QStringLiteral("Forms Fill"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(Twips::toPixels(4428), Twips::toPixels(6528));
    buildWindow();
    buildLabelsList();
    for (int i = FirstEntry; i < FirstEntry + int(std::size(InitialLabels)); ++i)
        labelBoxes[size_t(i)]->setText(QString::fromLatin1(InitialLabels[i - FirstEntry]));
}

FormsFillWindow::~FormsFillWindow()
{
    cnFill.close();
}

void FormsFillWindow::buildWindow()
{
    const struct
    {
        int index;
        const char *tip;
        QStyle::StandardPixmap icon;
    } commands[] = {
        {Add, "Add", QStyle::SP_FileIcon},
        {Delete, "Delete", QStyle::SP_TrashIcon},
        {Refresh, "Cancel / Refresh ", QStyle::SP_BrowserReload},
    };
    int left = Twips::toPixels(100);
    for (const auto &c : commands) {
        setButtons[size_t(c.index)] = toolButton(this, QString::fromLatin1(c.tip), c.icon, QRect(left, 4, 26, 26));
        connect(setButtons[size_t(c.index)], &QToolButton::clicked, this,
                [this, index = c.index] { runSetCommand(index); });
        left += 30;
    }
    renameButton = toolButton(this, QStringLiteral("Rename"), QStyle::SP_FileDialogDetailedView, QRect(left, 4, 26, 26));
    connect(renameButton, &QToolButton::clicked, this, &FormsFillWindow::renameSet);
    labelsListButton = toolButton(this, QStringLiteral("Edit Labels List"), QStyle::SP_FileDialogListView,
                           QRect(left + 30, 4, 26, 26));
    connect(labelsListButton, &QToolButton::clicked, this, &FormsFillWindow::showLabelsList);

    auto *titleCaption = new QLabel(QStringLiteral("Title"), this);
    titleCaption->setGeometry(Twips::toPixels(100), 36, 34, 22);
    titleCombo = new QComboBox(this);
    titleCombo->setAccessibleName(QStringLiteral("Title"));
    titleCombo->setPlaceholderText(QStringLiteral("Click New to Add New Set"));
    titleCombo->setGeometry(40, 36, width() - 48, 22);
    titleCaption->setBuddy(titleCombo);
    connect(titleCombo, &QComboBox::activated, this, [this](int index) {
        if (isVisible())
            chooseSet(index);
    });

    newSetHint = new QLabel(QStringLiteral("Click New to Add a New Set"), this);
    newSetHint->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    newSetHint->setGeometry(left + 60, 4, width() - left - 64, 26);
    newSetHint->hide();

    buildEntries(this);
}

void FormsFillWindow::buildEntries(QWidget *area)
{
    constexpr int top = 64;
    constexpr int rowHeight = 23;
    const int copyWidth = 24;
    const int labelWidth = 92;
    const int valueLeft = 8 + labelWidth + 4;
    const int valueWidth = area->width() - valueLeft - copyWidth - 10;
    for (int i = FirstEntry; i <= LastEntry; ++i) {
        const int y = top + (i - FirstEntry) * rowHeight;
        auto *label = new TextBox(TextBox::Lines::Single, area);
        label->setGeometry(8, y, labelWidth, rowHeight - 2);
        label->setAccessibleName(QStringLiteral("Label %1").arg(i - FirstEntry + 1));
        // Borderless on the button face: a caption the user may retype.
        if (auto *edit = qobject_cast<QLineEdit *>(label->editor()))
            edit->setFrame(false);
        connect(label, &TextBox::focusLost, this, [this] { boxLeft(true); });
        connect(label, &TextBox::clicked, this, [this, i] { labelBoxClicked(i); });
        labelBoxes[size_t(i)] = label;

        auto *value = new TextBox(TextBox::Lines::Multi, area);
        value->setGeometry(valueLeft, y, valueWidth, rowHeight - 2);
        value->setScrollBars(Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff);
        value->setAccessibleName(QStringLiteral("Value %1").arg(i - FirstEntry + 1));
        value->editor()->installEventFilter(this);
        connect(value, &TextBox::focusLost, this, [this] { boxLeft(false); });
        valueBoxes[size_t(i)] = value;

        auto *copy = toolButton(area, QStringLiteral("Copy to Clipboard"), QStyle::SP_FileLinkIcon,
                                QRect(valueLeft + valueWidth + 4, y, copyWidth, rowHeight - 2));
        copy->setFocusPolicy(Qt::NoFocus);
        connect(copy, &QToolButton::clicked, this, [this, i] { copyValue(i); });
        copyButtons[size_t(i)] = copy;
    }
    colourLabelBoxes(QPalette::Button);

    // The label picker, laid over a label box while it is edited.
    labelPicker = new QComboBox(area);
    labelPicker->setEditable(true);
    labelPicker->setInsertPolicy(QComboBox::NoInsert);
    labelPicker->hide();
    labelPicker->lineEdit()->installEventFilter(this);
    connect(labelPicker, &QComboBox::editTextChanged, this, &FormsFillWindow::pickerChanged);
}

void FormsFillWindow::buildLabelsList()
{
    labelsListPanel = new QFrame(this);
    static_cast<QFrame *>(labelsListPanel)->setFrameShape(QFrame::Panel);
    labelsListPanel->setAutoFillBackground(true);
    labelsListPanel->setGeometry(rect());
    auto *caption = new QLabel(QStringLiteral("Labels List"), labelsListPanel);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    caption->setGeometry(10, 8, 120, 22);
    labelsListButtons[0] = toolButton(labelsListPanel, QStringLiteral("Add"), QStyle::SP_FileIcon,
                                      QRect(width() - 64, 6, 26, 26));
    labelsListButtons[1] = toolButton(labelsListPanel, QStringLiteral("Delete"), QStyle::SP_TrashIcon,
                                      QRect(width() - 34, 6, 26, 26));
    for (int i : {0, 1})
        connect(labelsListButtons[size_t(i)], &QToolButton::clicked, this, [this, i] { editLabelsList(i); });
    // A text box with its list always open below it.
    labelEntry = new QLineEdit(labelsListPanel);
    labelEntry->setAccessibleName(QStringLiteral("Label"));
    labelEntry->setGeometry(10, 40, width() - 20, 22);
    labelsListItems = new QListWidget(labelsListPanel);
    labelsListItems->setGeometry(10, 64, width() - 20, height() - 110);
    connect(labelsListItems, &QListWidget::currentTextChanged, labelEntry, &QLineEdit::setText);
    labelsListExit = new QPushButton(QStringLiteral("Exit"), labelsListPanel);
    labelsListExit->setGeometry(width() - 90, height() - 38, 80, 28);
    connect(labelsListExit, &QPushButton::clicked, this, &FormsFillWindow::hideLabelsList);
    labelsListPanel->hide();
}

void FormsFillWindow::open()
{
    placeOnScreen();
    show();
    raise();
    letEventsRun();
    load();
}

void FormsFillWindow::placeOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.right() - Twips::toPixels(200) - frameGeometry().width(),
         area.top() + (area.height() - frameGeometry().height()) / 2);
}

void FormsFillWindow::load()
{
    loading_ = true;
    try {
        if (cnFill.isOpen())
            cnFill.close();
        cnFill.open(app_.file(QStringLiteral("Larkspen.mdb")), app_.dbPassword);
        POpenSets();
        letEventsRun();
        PReadLbls();
        letEventsRun();
    } catch (const std::exception &e) {
        report(e);
    }
    loading_ = false;
    const bool editable = !app_.readOnlyMode;
    for (QToolButton *button : {setButtons[Add], setButtons[Delete], labelsListButton, renameButton})
        button->setEnabled(editable);
    for (int i = FirstEntry; i <= LastEntry; ++i) {
        labelBoxes[size_t(i)]->setLocked(!editable);
        valueBoxes[size_t(i)]->setLocked(!editable);
    }
}

void FormsFillWindow::unload()
{
    close();
}

void FormsFillWindow::closeEvent(QCloseEvent *event)
{
    // Whatever the picker still holds is the user's edit of a label.
    if (labelPicker->isVisible()) {
        labelPicker->hide();
        boxLeft(true);
    }
    cnFill.close();
    rsFill.reset();
    rsFillLbls.reset();
    event->accept();
    if (onClosed_)
        onClosed_();
}

bool FormsFillWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        for (int i = FirstEntry; i <= LastEntry; ++i)
            if (watched == valueBoxes[size_t(i)]->editor())
                labelPicker->hide();
    }
    // Leaving the picker is leaving the label box it edits (but not for its
    // own drop-down list).
    if (event->type() == QEvent::FocusOut && watched == labelPicker->lineEdit()
        && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason && labelPicker->isVisible()) {
        labelPicker->hide();
        boxLeft(true);
    }
    return QWidget::eventFilter(watched, event);
}

bool FormsFillWindow::hasSets() const
{
    return rsFill && rsFill->isOpen() && rsFill->recordCount() > 0;
}

void FormsFillWindow::colourLabelBoxes(QPalette::ColorRole role)
{
    const QColor colour = QApplication::palette().color(role);
    for (int i = FirstEntry; i <= LastEntry; ++i)
        labelBoxes[size_t(i)]->setBackColor(colour);
}

void FormsFillWindow::showTitle(const QString &title)
{
    const int index = titleCombo->findText(title);
    if (index >= 0) {
        titleCombo->setCurrentIndex(index);
        return;
    }
    titleCombo->setCurrentIndex(-1);
    titleCombo->setPlaceholderText(title);
}

void FormsFillWindow::report(const std::exception &failure)
{
    Dialogs::instance().inform(this, DbError::describe(failure));
}

void FormsFillWindow::reportThen(const std::exception &failure, const std::function<void()> &recover)
{
    report(failure);
    try {
        recover();
    } catch (const std::exception &) {
        // The same cause again: it has just been told.
    }
}

void FormsFillWindow::dropPendingChange()
{
    try {
        rsFill->cancelUpdate();
    } catch (const std::exception &) {
        // Nothing was pending.
    }
}

// Shared steps.

void FormsFillWindow::PFillTitles()
{
    Recordset titles;
    titles.setCursorLocation(Recordset::Cursor::Client);
    titles.open(QStringLiteral("Select * from FrmFill"), cnFill);
    titles.setSort(QStringLiteral("pTitle"));
    if (titles.recordCount() == 0)
        return;
    titleCombo->clear();
    // Each title carries its set's key: a choice finds its set by key, so
    // a set added since rsFill was sorted is still found.
    for (titles.moveFirst(); !titles.eof(); titles.moveNext())
        titleCombo->addItem(titles.value(QStringLiteral("pTitle")).toString(), titles.value(QStringLiteral("ID")));
}

void FormsFillWindow::PShowLbls()
{
    for (int i = FirstEntry; i <= LastEntry; ++i)
        labelBoxes[size_t(i)]->setText(rsFill->value(labelColumn(i)).toString());
}

void FormsFillWindow::PShowFlds()
{
    for (int i = FirstEntry; i <= LastEntry; ++i)
        valueBoxes[size_t(i)]->setText(rsFill->value(valueColumn(i)).toString());
}

void FormsFillWindow::PClearBoxes()
{
    for (int i = FirstEntry; i <= LastEntry; ++i) {
        labelBoxes[size_t(i)]->clear();
        valueBoxes[size_t(i)]->clear();
    }
}

void FormsFillWindow::PSaveLbls()
{
    saveEntries(labelColumn, labelBoxes);
}

void FormsFillWindow::PSaveFlds()
{
    saveEntries(valueColumn, valueBoxes);
}

void FormsFillWindow::saveEntries(const std::function<int(int)> &column, const std::array<TextBox *, LastEntry + 1> &boxes)
{
    try {
        for (int i = FirstEntry; i <= LastEntry; ++i) {
            const QString text = boxes[size_t(i)]->text();
            rsFill->setValue(column(i), text.isEmpty() ? QVariant() : QVariant(text));
        }
        rsFill->update();
        letEventsRun();
    } catch (const std::exception &e) {
        // The boxes keep what was typed; the next time a box is left the
        // whole set is written again.
        dropPendingChange();
        Dialogs::instance().message(
            this, QStringLiteral("The Information Set was not saved: %1").arg(DbError::describe(e)),
            Dialogs::defaultTitle(), QMessageBox::Warning, QMessageBox::Ok);
    }
}

void FormsFillWindow::PReadLbls()
{
    rsFillLbls = std::make_unique<Recordset>();
    rsFillLbls->setCursorLocation(Recordset::Cursor::Client);
    rsFillLbls->open(QStringLiteral("Select * from FrmFillFldsLbls"), cnFill);
    rsFillLbls->setSort(QStringLiteral("Description"));
    labelsListItems->clear();
    labelPicker->clear();
    if (rsFillLbls->recordCount() == 0)
        return;
    for (rsFillLbls->moveFirst(); !rsFillLbls->eof(); rsFillLbls->moveNext()) {
        const QString text = rsFillLbls->value(1).toString();
        labelsListItems->addItem(text);
        labelPicker->addItem(text);
    }
}

void FormsFillWindow::POpenSets()
{
    rsFill = std::make_unique<Recordset>();
    rsFill->setCursorLocation(Recordset::Cursor::Client);
    rsFill->open(QStringLiteral("Select * from FrmFill"), cnFill);
    rsFill->setSort(QStringLiteral("pTitle"));
    colourLabelBoxes(QPalette::Button);
    if (!hasSets())
        return;
    PFillTitles();
    rsFill->moveFirst();
    titleCombo->setCurrentIndex(0);
    PShowLbls();
    PShowFlds();
}

// Handlers.

void FormsFillWindow::chooseSet(int listIndex)
{
    labelPicker->hide();
    if (!hasSets() || listIndex < 0)
        return;
    try {
        rsFill->moveFirst();
        rsFill->find(QStringLiteral("ID = %1").arg(titleCombo->itemData(listIndex).toLongLong()));
        if (rsFill->eof())
            throw DbError(DbError::NoCurrentRow, QStringLiteral("The Information Set is no longer stored."));
        PShowLbls();
        PShowFlds();
        colourLabelBoxes(QPalette::Button);
    } catch (const std::exception &e) {
        report(e);
    }
}

void FormsFillWindow::runSetCommand(int index)
{
    labelPicker->hide();
    try {
        switch (index) {
        case Add:
            addSet();
            break;
        case Delete:
            deleteSet();
            break;
        case Refresh:
            load();
            break;
        default:
            break;
        }
    } catch (const std::exception &e) {
        reportThen(e, [this] { POpenSets(); });
    }
}

void FormsFillWindow::addSet()
{
    const QString title = Dialogs::instance().input(this, QStringLiteral("Please Enter New Information Set Title"),
                                                     QStringLiteral("Information Set"), QString());
    if (title.isEmpty())
        return;
    rsFill->addNew();
    rsFill->setValue(QStringLiteral("pTitle"), title);
    rsFill->update();
    letEventsRun();
    PFillTitles();
    showTitle(title);
    PClearBoxes();
    // A new set: its labels are still to be typed or picked.
    colourLabelBoxes(QPalette::Dark);
    newSetHint->hide();
    labelBoxes[FirstEntry]->setFocus();
}

void FormsFillWindow::deleteSet()
{
    if (!hasSets())
        return;
    const auto answer = Dialogs::instance().message(
        this, QStringLiteral("Are you sure you want to Delete ") + titleCombo->currentText() + QLatin1Char('?'),
        Dialogs::defaultTitle(), QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    rsFill->deleteCurrent();
    letEventsRun();
    Clock::instance().sleep(100);
    if (!hasSets()) {
        titleCombo->clear();
        showTitle(QString());
        PClearBoxes();
        return;
    }
    rsFill->movePrevious();
    if (rsFill->bof()) {
        rsFill->moveFirst();
        titleCombo->clear();
        showTitle(QString());
    }
    PShowLbls();
    PShowFlds();
    PFillTitles();
    titleCombo->setCurrentIndex(0);
    chooseSet(0);
    letEventsRun();
}

void FormsFillWindow::renameSet()
{
    labelPicker->hide();
    if (!hasSets())
        return;
    const QString title = Dialogs::instance().input(this, QStringLiteral("Please Enter New Title Name"),
                                                     QStringLiteral("Rename Title"), titleCombo->currentText());
    if (title.isEmpty())
        return;
    try {
        rsFill->setValue(QStringLiteral("pTitle"), title);
        rsFill->update();
        letEventsRun();
        PFillTitles();
        showTitle(title);
    } catch (const std::exception &e) {
        dropPendingChange();
        report(e);
    }
}

void FormsFillWindow::boxLeft(bool labels)
{
    if (loading_ || app_.readOnlyMode || !rsFill)
        return;
    if (!hasSets()) {
        if (!labelsListPanel->isVisible())
            newSetHint->show();
        return;
    }
    newSetHint->hide();
    if (labels)
        PSaveLbls();
    else
        PSaveFlds();
}

void FormsFillWindow::labelBoxClicked(int index)
{
    if (app_.readOnlyMode || labelsListItems->count() == 0)
        return;
    crtLblIndex = index;
    TextBox *box = labelBoxes[size_t(index)];
    const QString text = box->text();
    labelPicker->setGeometry(box->x(), box->y(), box->width() + Twips::toPixels(100), box->height());
    labelPicker->show();
    labelPicker->raise();
    letEventsRun();
    {
        // Taking the box's text is not a change of the box.
        const QSignalBlocker quiet(labelPicker);
        labelPicker->setEditText(text);
    }
    labelPicker->setFocus();
    labelPicker->lineEdit()->selectAll();
}

void FormsFillWindow::pickerChanged(const QString &text)
{
    if (labelPicker->isVisible())
        labelBoxes[size_t(crtLblIndex)]->setText(text);
}

void FormsFillWindow::showLabelsList()
{
    labelPicker->hide();
    labelsListPanel->setGeometry(rect());
    labelsListPanel->show();
    labelsListPanel->raise();
}

void FormsFillWindow::hideLabelsList()
{
    labelsListPanel->hide();
}

void FormsFillWindow::editLabelsList(int index)
{
    try {
        if (index == 0)
            addLabel();
        else
            deleteLabel();
    } catch (const std::exception &e) {
        reportThen(e, [this] { PReadLbls(); });
    }
}

void FormsFillWindow::addLabel()
{
    const QString text = labelEntry->text();
    if (text.isEmpty()) {
        Dialogs::instance().inform(this, QStringLiteral("Enter Value and Click New"));
        return;
    }
    rsFillLbls->addNew();
    rsFillLbls->setValue(1, text);
    rsFillLbls->update();
    letEventsRun();
    PReadLbls();
}

void FormsFillWindow::deleteLabel()
{
    const int row = labelsListItems->currentRow();
    if (row < 0 || labelsListItems->selectedItems().isEmpty()) {
        Dialogs::instance().inform(this, QStringLiteral("Select Item and Click Delete"));
        return;
    }
    rsFillLbls->setAbsolutePosition(row + 1);
    const QString item = labelsListItems->item(row)->text();
    const auto answer = Dialogs::instance().message(
        this, QStringLiteral("Delete ") + item + QStringLiteral(" from the List?"), Dialogs::defaultTitle(),
        QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    labelEntry->clear();
    rsFillLbls->deleteCurrent();
    PReadLbls();
}

void FormsFillWindow::copyValue(int index)
{
    const QString value = valueBoxes[size_t(index)]->text();
    if (value.isEmpty())
        return;
    SecretClipboard::instance().put(value);
}
