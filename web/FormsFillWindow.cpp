/*
 * Runs a tool window that opens its own database connection, reads table FrmFill into a
 * client-side recordset sorted by title, shows the current set in the entries, and writes a set's
 * labels or values back whenever a box of that kind is left. Each title in the combo box carries
 * its set's ID, and chooseSet finds the set by that ID rather than by position. `loading_` and
 * `keepingTyping_` suppress writes while the window loads or while unloadKeepingTyping closes it.
 * unloadKeepingTyping records unsaved typing against the shown set's uid, and openWithTyping,
 * called on the replacement file, finds that set again by uid and writes the typing there.
 * Failures are told in dialogs, and set commands recover by reopening the recordset.
 */
#include "FormsFillWindow.h"

#include "LabelsListPanel.h"
#include "db/ChangeStamps.h"
#include "db/DbError.h"
#include "ui/AppState.h"
#include "ui/Clock.h"
#include "ui/Dialogs.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace {

// What the label boxes show before any set exists.
const char *const InitialLabels[] = {"First Name", "Last Name",  "Address1",   "Address2",  "City",
                                     "State/Provice", "Postal Code", "Country", "Home Phone", "Work Phone"};

// Lets pending events such as painting and focus changes run between the slower database steps.
void letEventsRun()
{
    QCoreApplication::processEvents();
}

QToolButton *toolButton(QWidget *parent, const QString &tip, QStyle::StandardPixmap icon, const QRect &place)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(tip);
    // Trimmed because the Refresh tip carries a trailing space.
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
    // The window appears without taking focus from the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(Twips::toPixels(4428), Twips::toPixels(6528));
    buildWindow();
    // There are ten initial texts, so only entries 2 to 11 get one and entries 12 to 17 stay
    // empty; load replaces them whenever a set exists.
    for (int i = FirstEntry; i < FirstEntry + int(std::size(InitialLabels)); ++i)
        entries_->labelBoxes[size_t(i)]->setText(QString::fromLatin1(InitialLabels[i - FirstEntry]));
}

FormsFillWindow::~FormsFillWindow()
{
    // Also closes the panel and the connection when the window is destroyed without a close event.
    labelsList_->close();
    connection_.close();
}

void FormsFillWindow::buildWindow()
{
    // The indexes follow SetCommand (Add 0, Delete 1, Refresh 5), so setButtons slots 2 to 4 stay
    // null.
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
        // Buttons are 30 px apart; Rename and Edit Labels List continue the row after the three
        // commands.
        left += 30;
    }
    renameButton = toolButton(this, QStringLiteral("Rename"), QStyle::SP_FileDialogDetailedView, QRect(left, 4, 26, 26));
    connect(renameButton, &QToolButton::clicked, this, &FormsFillWindow::renameSet);
    labelsListButton = toolButton(this, QStringLiteral("Edit Labels List"), QStyle::SP_FileDialogListView,
                           QRect(left + 30, 4, 26, 26));
    connect(labelsListButton, &QToolButton::clicked, this, &FormsFillWindow::showLabelsList);

    auto *titleCaption = new QLabel(QStringLiteral("&Title"), this);
    titleCaption->setGeometry(Twips::toPixels(100), 36, 34, 22);
    titleCombo = new QComboBox(this);
    titleCombo->setAccessibleName(QStringLiteral("Title"));
    titleCombo->setPlaceholderText(QStringLiteral("Click New to Add New Set"));
    titleCombo->setGeometry(40, 36, width() - 48, 22);
    titleCaption->setBuddy(titleCombo);
    // `activated` comes only from user choices; a choice while the window is hidden is ignored.
    connect(titleCombo, &QComboBox::activated, this, [this](int index) {
        if (isVisible())
            chooseSet(index);
    });

    newSetHint = new QLabel(QStringLiteral("Click New to Add a New Set"), this);
    newSetHint->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    newSetHint->setGeometry(left + 60, 4, width() - left - 64, 26);
    newSetHint->hide();

    entries_ = new FormsFillEntries(this, 64, this);
    // Leaving a label box, or the picker over one, saves labels; leaving a value box saves values.
    connect(entries_, &FormsFillEntries::labelsLeft, this, [this] { boxLeft(true); });
    connect(entries_, &FormsFillEntries::valuesLeft, this, [this] { boxLeft(false); });
    labelsList_ = new LabelsListPanel(this);
    // Every reading of the labels list refills the picker's choices.
    connect(labelsList_, &LabelsListPanel::labelsRead, entries_, &FormsFillEntries::setPickerLabels);
}

void FormsFillWindow::open()
{
    placeOnScreen();
    show();
    raise();
    // Lets the window paint before the database is opened and read.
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
        // The connection is reopened from scratch, so Refresh reads the file anew.
        if (connection_.isOpen())
            connection_.close();
        connection_.open(app_.file(QStringLiteral("Larkspen.mdb")), app_.dbPassword);
        openSets();
        letEventsRun();
        readLabelsList();
        letEventsRun();
    } catch (const std::exception &e) {
        // A failure is told, but `loading_` is still cleared and the buttons are still set below.
        report(e);
    }
    loading_ = false;
    const bool editable = !app_.readOnlyMode;
    // Refresh is left out here, so it stays enabled in read-only mode.
    for (QToolButton *button : {setButtons[Add], setButtons[Delete], labelsListButton, renameButton})
        button->setEnabled(editable);
    entries_->setLocked(!editable);
    entries_->setPickerAllowed(editable);
}

void FormsFillWindow::unload()
{
    close();
}

FormsFillWindow::Typing FormsFillWindow::unloadKeepingTyping()
{
    Typing typing;
    // While set, boxLeft writes nothing, so the labelsLeft sent by leavePicker and by close does
    // not touch the file being left.
    keepingTyping_ = true;
    entries_->leavePicker();
    // Typing is collected only if the recordset still sits on the set last noted by noteShownSet,
    // the same ID.
    if (hasSets() && !sets_->eof() && sets_->value(QStringLiteral("ID")).toLongLong() == shownId_) {
        typing.setUid = shownUid_;
        for (int i = FirstEntry; i <= LastEntry; ++i) {
            const auto index = size_t(i);
            typing.labels[index] = entries_->labelBoxes[index]->text();
            typing.values[index] = entries_->valueBoxes[index]->text();
            // An entry counts as edited only when its text differs from the stored column; a null
            // field reads as an empty string, so an empty box over it is unchanged.
            typing.labelEdited[index] = typing.labels[index] != sets_->value(FormsFillEntries::labelColumn(i)).toString();
            typing.valueEdited[index] = typing.values[index] != sets_->value(FormsFillEntries::valueColumn(i)).toString();
            typing.any = typing.any || typing.labelEdited[index] || typing.valueEdited[index];
        }
        // Without a uid the set cannot be found in the new file, so nothing is to be restored.
        typing.any = typing.any && !typing.setUid.isEmpty();
    }
    close();
    keepingTyping_ = false;
    return typing;
}

void FormsFillWindow::openWithTyping(const Typing &typing)
{
    open();
    if (!typing.any || !hasSets())
        return;
    // Turns the uid into the set's row ID in the file now in place; an ID of 0 or below means the
    // set is not there.
    const qint64 id = ChangeStamps::rowidOf(connection_.handle(), QStringLiteral("FrmFill"), typing.setUid);
    const int index = id > 0 ? titleCombo->findData(id) : -1;
    if (index < 0)
        return;
    // Setting the index programmatically does not emit `activated`, so the set is shown by calling
    // chooseSet directly.
    titleCombo->setCurrentIndex(index);
    chooseSet(index);
    bool labels = false;
    bool values = false;
    for (int i = FirstEntry; i <= LastEntry; ++i) {
        const auto entry = size_t(i);
        // Only edited boxes are overwritten; the others keep what the new file holds.
        if (typing.labelEdited[entry])
            entries_->labelBoxes[entry]->setText(typing.labels[entry]);
        if (typing.valueEdited[entry])
            entries_->valueBoxes[entry]->setText(typing.values[entry]);
        labels = labels || typing.labelEdited[entry];
        values = values || typing.valueEdited[entry];
    }
    // Written as leaving the boxes would write; `loading_` is already false because open has
    // finished.
    if (labels)
        boxLeft(true);
    if (values)
        boxLeft(false);
}

void FormsFillWindow::closeEvent(QCloseEvent *event)
{
    // Whatever the picker still holds is the user's edit of a label.
    entries_->leavePicker();
    labelsList_->close();
    connection_.close();
    // Without a recordset boxLeft returns at once, until the next load opens one.
    sets_.reset();
    event->accept();
    if (onClosed_)
        onClosed_();
}

bool FormsFillWindow::hasSets() const
{
    // No recordset, a closed one or an empty table all count as having no sets.
    return sets_ && sets_->isOpen() && sets_->recordCount() > 0;
}

void FormsFillWindow::showTitle(const QString &title)
{
    const int index = titleCombo->findText(title);
    if (index >= 0) {
        titleCombo->setCurrentIndex(index);
        return;
    }
    // A title not in the list is shown as the placeholder with no item selected; an empty title
    // empties the placeholder.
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
        // A failure of the recovery itself is swallowed.
        recover();
    } catch (const std::exception &) {
        // The same cause again: it has just been told.
    }
}

void FormsFillWindow::dropPendingChange()
{
    try {
        // cancelUpdate throws when no change is pending; that case is ignored.
        sets_->cancelUpdate();
    } catch (const std::exception &) {
        // Nothing was pending.
    }
}

// Shared steps.

void FormsFillWindow::fillTitleList()
{
    // A separate recordset, so reading the titles does not move the current row of `sets_`.
    Recordset titles;
    titles.setCursorLocation(Recordset::Cursor::Client);
    titles.open(QStringLiteral("Select * from FrmFill"), connection_);
    titles.setSort(QStringLiteral("pTitle"));
    // An empty table leaves the combo box's items as they were.
    if (titles.recordCount() == 0)
        return;
    titleCombo->clear();
    // Each title carries its set's key: a choice finds its set by key, so
    // a set added since sets_ was sorted is still found.
    for (titles.moveFirst(); !titles.eof(); titles.moveNext())
        titleCombo->addItem(titles.value(QStringLiteral("pTitle")).toString(), titles.value(QStringLiteral("ID")));
}

void FormsFillWindow::showLabels()
{
    for (int i = FirstEntry; i <= LastEntry; ++i)
        entries_->labelBoxes[size_t(i)]->setText(sets_->value(FormsFillEntries::labelColumn(i)).toString());
}

void FormsFillWindow::showValues()
{
    for (int i = FirstEntry; i <= LastEntry; ++i)
        entries_->valueBoxes[size_t(i)]->setText(sets_->value(FormsFillEntries::valueColumn(i)).toString());
    // The shown set's identity is noted each time its values are shown.
    noteShownSet();
}

void FormsFillWindow::noteShownSet()
{
    shownId_ = 0;
    shownUid_.clear();
    // With no row or a replaced file both stay cleared, so unloadKeepingTyping finds no matching
    // set.
    if (!hasSets() || sets_->eof() || connection_.fileReplaced())
        return;
    try {
        shownId_ = sets_->value(QStringLiteral("ID")).toLongLong();
        shownUid_ = ChangeStamps::uidOf(connection_.handle(), QStringLiteral("FrmFill"), shownId_);
    } catch (const DbError &) {
        // A failed uid lookup also clears the ID, so the set will not match later.
        shownId_ = 0;
    }
}

void FormsFillWindow::saveLabels()
{
    saveEntries(&FormsFillEntries::labelColumn, entries_->labelBoxes);
}

void FormsFillWindow::saveValues()
{
    saveEntries(&FormsFillEntries::valueColumn, entries_->valueBoxes);
}

void FormsFillWindow::saveEntries(int (*column)(int), const std::array<TextBox *, LastEntry + 1> &boxes)
{
    try {
        for (int i = FirstEntry; i <= LastEntry; ++i) {
            const QString text = boxes[size_t(i)]->text();
            // Empty boxes are stored as null rather than as empty strings.
            sets_->setValue(column(i), text.isEmpty() ? QVariant() : QVariant(text));
        }
        // One update per leave writes all sixteen columns of that kind.
        sets_->update();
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

void FormsFillWindow::readLabelsList()
{
    labelsList_->read(connection_);
}

void FormsFillWindow::openSets()
{
    sets_ = std::make_unique<Recordset>();
    sets_->setCursorLocation(Recordset::Cursor::Client);
    sets_->open(QStringLiteral("Select * from FrmFill"), connection_);
    sets_->setSort(QStringLiteral("pTitle"));
    // Restores the normal label colour after a new set's dark labels.
    entries_->colourLabels(QPalette::Button);
    // With an empty table, the boxes keep their initial or previous texts.
    if (!hasSets())
        return;
    fillTitleList();
    // The first row in title order matches item 0 of the title list.
    sets_->moveFirst();
    titleCombo->setCurrentIndex(0);
    showLabels();
    showValues();
}

// Handlers.

void FormsFillWindow::chooseSet(int listIndex)
{
    entries_->leavePicker();
    if (!hasSets() || listIndex < 0)
        return;
    try {
        sets_->moveFirst();
        // The chosen item's data is the set's ID, which is searched for from the first row.
        sets_->find(QStringLiteral("ID = %1").arg(titleCombo->itemData(listIndex).toLongLong()));
        // A missing ID, for example a set deleted since the list was filled, leaves the recordset
        // at eof.
        if (sets_->eof())
            throw DbError(DbError::NoCurrentRow, QStringLiteral("The Information Set is no longer stored."));
        showLabels();
        showValues();
        entries_->colourLabels(QPalette::Button);
    } catch (const std::exception &e) {
        report(e);
    }
}

void FormsFillWindow::runSetCommand(int index)
{
    entries_->leavePicker();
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
        // Reopening the recordset puts the rows and the title list back in order after any failed
        // command.
        reportThen(e, [this] { openSets(); });
    }
}

void FormsFillWindow::addSet()
{
    const QString title = Dialogs::instance().input(this, QStringLiteral("Please Enter New Information Set Title"),
                                                     QStringLiteral("Information Set"), QString());
    // A cancelled or empty input adds nothing.
    if (title.isEmpty())
        return;
    // The new row holds only its title; its entries are written when their boxes are left.
    sets_->addNew();
    sets_->setValue(QStringLiteral("pTitle"), title);
    sets_->update();
    // The new row becomes the shown set, so typing into it can be kept across a replacement.
    noteShownSet();
    letEventsRun();
    fillTitleList();
    // Selects the new title, now present in the refilled list.
    showTitle(title);
    entries_->clear();
    // A new set: its labels are still to be typed or picked.
    entries_->colourLabels(QPalette::Dark);
    newSetHint->hide();
    // Focus goes to the first label so the user can start typing or picking.
    entries_->labelBoxes[FirstEntry]->setFocus();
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
    sets_->deleteCurrent();
    letEventsRun();
    Clock::instance().sleep(100);
    // Deleting the last set empties the title list and the boxes.
    if (!hasSets()) {
        titleCombo->clear();
        showTitle(QString());
        entries_->clear();
        return;
    }
    sets_->movePrevious();
    // When there is no previous row, the first row is taken.
    if (sets_->bof()) {
        sets_->moveFirst();
        titleCombo->clear();
        showTitle(QString());
    }
    showLabels();
    showValues();
    fillTitleList();
    titleCombo->setCurrentIndex(0);
    // Then the first title is selected and its set shown, replacing the row shown just above.
    chooseSet(0);
    letEventsRun();
}

void FormsFillWindow::renameSet()
{
    entries_->leavePicker();
    if (!hasSets())
        return;
    const QString title = Dialogs::instance().input(this, QStringLiteral("Please Enter New Title Name"),
                                                     QStringLiteral("Rename Title"), titleCombo->currentText());
    if (title.isEmpty())
        return;
    try {
        // The new title is written to the current row, the set on show.
        sets_->setValue(QStringLiteral("pTitle"), title);
        sets_->update();
        letEventsRun();
        fillTitleList();
        showTitle(title);
    } catch (const std::exception &e) {
        // Drops the failed title change so a later update does not retry it.
        dropPendingChange();
        report(e);
    }
}

void FormsFillWindow::boxLeft(bool labels)
{
    // Nothing is written while loading, while closing with typing kept, in read-only mode, or
    // after close.
    if (loading_ || keepingTyping_ || app_.readOnlyMode || !sets_)
        return;
    if (!hasSets()) {
        // With no set to write to, the hint asks for a new set, unless the labels list panel is
        // open.
        if (!labelsList_->isVisible())
            newSetHint->show();
        return;
    }
    newSetHint->hide();
    if (labels)
        saveLabels();
    else
        saveValues();
}

void FormsFillWindow::showLabelsList()
{
    // Closing the picker first saves any label being picked before the panel opens.
    entries_->leavePicker();
    labelsList_->open();
}
