/*
 * Builds and lays out the Reminders view's widgets inside ctx.remindersPanel, and keeps the grid's
 * current row in step with the bound recordset. The constructor builds the list view (caption,
 * grid, find box, four image buttons) and then the hidden entry form. bind hands a recordset to
 * the model and connects its currentChanged to followRecordset; each model reset reapplies the
 * column settings and the selection. Positions and sizes are worked out in twips and converted
 * through Twips. One event filter serves both the grid and the form's focusable controls, turning
 * Return, Escape, Tab at the form's ends and the AM/PM keys into form actions.
 */
#include "RemindersPanel.h"
#include "ui/AccessibleCaption.h"

#include "CalendarPicker.h"
#include "db/Recordset.h"
#include "ui/MainContext.h"
#include "ui/RecordsetModel.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

namespace {

// Width and height in twips of every image button, and also the step used when lining them up in
// arrangeView and showEntry.
constexpr double buttonSize = 300;

// By index: Add, Delete, Today's, Edit.
const char *const viewTooltips[] = {"Add", "Delete", "Today's", "Edit"};

// Todays gets the calendar icon through the default branch, as does any index outside the Button
// values.
QIcon viewButtonIcon(int index, const QStyle *style)
{
    switch (index) {
    case RemindersPanel::Add: return style->standardIcon(QStyle::SP_FileIcon);
    case RemindersPanel::Delete: return style->standardIcon(QStyle::SP_TrashIcon);
    case RemindersPanel::Edit: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    default: return CalendarPicker::icon();
    }
}

// The entry panel's rows: caption index, caption, box index, top.
struct EntryRow
{
    int caption;
    const char *text;
    int box;
    double top;
};
// Caption indexes 9 to 12 fit the 13-slot entryCaptions; box indexes come from Box. Tops step by
// 420 twips, and each caption sits 30 twips below its row's top.
const EntryRow entryRows[] = {
    {12, "Description", RemindersPanel::Description, 450},
    {11, "Date", RemindersPanel::Date, 870},
    {10, "Time", RemindersPanel::Hour, 1290},
    {9, "Comment", RemindersPanel::Comment, 1710},
};
// Left edge in twips of the entry boxes; the calendar button, the colon, the Minute box and the
// AM/PM box are placed at offsets from it.
constexpr double boxLeft = 1300;

QToolButton *imageButton(QWidget *parent, const QString &tooltip, const QIcon &icon)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(tooltip);
    button->setIcon(icon);
    button->setAutoRaise(true);
    button->resize(Twips::toPixels(buttonSize), Twips::toPixels(buttonSize));
    return button;
}

// Read-only, frameless and without focus, so Tab never stops on a caption; its text doubles as its
// accessible name.
QLineEdit *captionBox(const QString &text, QWidget *parent)
{
    auto *caption = new QLineEdit(text, parent);
    caption->setReadOnly(true);
    caption->setFrame(false);
    caption->setFocusPolicy(Qt::NoFocus);
    caption->setAccessibleName(text);
    return caption;
}

} // namespace

// model_ exists before buildView because the grid is given it and its modelReset is connected
// there.
RemindersPanel::RemindersPanel(MainContext &ctx, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , model_(new RecordsetModel(this))
{
    buildView();
    buildEntry();
}

void RemindersPanel::buildView()
{
    QWidget *panel = ctx_.remindersPanel;
    viewCaption = captionBox(QStringLiteral("Remin  Appoint Tasks"), panel);
    viewCaption->setObjectName(QStringLiteral("TextLabelFieldRem0"));
    viewCaption->resize(Twips::toPixels(2200), Twips::toPixels(285));

    reminderGrid = new QTableView(panel);
    reminderGrid->setObjectName(QStringLiteral("DataGridRem"));
    setAccessibleCaption(reminderGrid, QStringLiteral("Reminders"));
    reminderGrid->setModel(model_);
    reminderGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    reminderGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    reminderGrid->setWordWrap(true);
    reminderGrid->setEditTriggers(QAbstractItemView::SelectedClicked
                                 | QAbstractItemView::EditKeyPressed);
    // Tab goes on to the next control; the arrow keys move between cells.
    reminderGrid->setTabKeyNavigation(false);
    reminderGrid->installEventFilter(this);
    // Pushes the grid's row into the recordset only when the two differ. Otherwise
    // followRecordset's own setCurrentIndex, which fires this signal, would set the recordset
    // again.
    connect(reminderGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                Recordset *reminders = model_->recordset();
                if (reminders && reminders->isOpen() && current.isValid() && reminders->currentIndex() != current.row())
                    reminders->setCurrentIndex(current.row());
            });
    // Binding, adding and deleting reset the grid's columns: set them again.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // A reset drops the grid's current index, so the selection is taken back from the
        // recordset once the columns are set.
        setColumns();
        followRecordset();
    });

    findBox = new TextBox(TextBox::Lines::Single, panel);
    findBox->setObjectName(QStringLiteral("TextSearchRem"));
    findBox->setText(QStringLiteral("Find"));
    findBox->setToolTip(QStringLiteral("Find Task"));
    setAccessibleCaption(findBox, findBox->toolTip());
    findBox->resize(Twips::toPixels(1500), Twips::toPixels(300));

    // The loop index is the Button value, so object names run ImageRem0 (Add) to ImageRem3 (Edit).
    for (int i = 0; i < 4; ++i) {
        buttons[size_t(i)] = imageButton(panel, QString::fromLatin1(viewTooltips[i]),
                                          viewButtonIcon(i, panel->style()));
        buttons[size_t(i)]->setObjectName(QStringLiteral("ImageRem%1").arg(i));
    }
    // A key of its own: the view's other controls are many Tabs away from it.
    // It acts only while the list shows (the entry form hides the button).
    buttons[Add]->setShortcut(addKey);
    buttons[Add]->setToolTip(QStringLiteral("Add (%1)").arg(addKey.toString(QKeySequence::NativeText)));
    buttons[Add]->setAccessibleName(QStringLiteral("Add"));
    // As they sit: the find box and the buttons left to right, then the grid.
    QWidget *order[] = {findBox, buttons[Add], buttons[Edit], buttons[Delete], buttons[Todays],
                        reminderGrid};
    // Chains each widget to the next in the array: find box, then the buttons left to right, then
    // the grid.
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void RemindersPanel::buildEntry()
{
    // Shares the view's parent and stays hidden until showEntry covers the view with it.
    entryPanel = new QWidget(ctx_.remindersPanel);
    entryPanel->setObjectName(QStringLiteral("PictureRemAddNew"));
    entryPanel->setAutoFillBackground(true);
    entryPanel->hide();

    for (const EntryRow &row : entryRows) {
        QLineEdit *caption = captionBox(QString::fromLatin1(row.text), entryPanel);
        caption->setGeometry(Twips::rect(150, row.top + 30, 1050, 285));
        entryCaptions[size_t(row.caption)] = caption;
    }
    // Every box is 330 twips high and is stored in entryBoxes under its Box index, so later code
    // reaches it by that index.
    auto box = [this](int index, TextBox::Lines lines, double left, double top, double width,
                      int maxLength) {
        auto *b = new TextBox(lines, entryPanel);
        b->setObjectName(QStringLiteral("TextFieldAddRem%1").arg(index));
        b->setMaxLength(maxLength);
        b->setGeometry(Twips::rect(left, top, width, 330));
        entryBoxes[size_t(index)] = b;
        return b;
    };
    box(Description, TextBox::Lines::Single, boxLeft, 450, 3600, 250);
    box(Date, TextBox::Lines::Single, boxLeft, 870, 1600, 250);
    calendarButton = CalendarPicker::openerButton(entryPanel);
    calendarButton->setObjectName(QStringLiteral("CommandRemCalendar"));
    calendarButton->setGeometry(Twips::rect(boxLeft + 1650, 870, 330, 330));

    // Accepts only digits, the empty text included; Hour and Minute share it, and this object owns
    // it. With a maximum length of 2, the boxes can hold 0 to 99.
    const auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), this);
    for (auto [index, left] : {std::pair{Hour, boxLeft}, std::pair{Minute, boxLeft + 500}}) {
        TextBox *b = box(index, TextBox::Lines::Single, left, 1290, 420, 2);
        static_cast<QLineEdit *>(b->editor())->setValidator(digits);
    }
    auto *dots = new QLabel(QStringLiteral(":"), entryPanel);
    dots->setAlignment(Qt::AlignCenter);
    dots->setGeometry(Twips::rect(boxLeft + 420, 1290, 80, 330));
    // Starts at AM and is locked against typing; the filter on its editor lets Space and the arrow
    // keys toggle it, as clicks do.
    TextBox *amPm = box(AmPm, TextBox::Lines::Single, boxLeft + 1000, 1290, 540, 0);
    amPm->setText(QStringLiteral("AM"));
    amPm->setLocked(true);
    static_cast<QLineEdit *>(amPm->editor())->setAlignment(Qt::AlignCenter);
    amPm->editor()->installEventFilter(this);
    connect(amPm, &TextBox::clicked, this, &RemindersPanel::amPmToggled);

    // Its size here is provisional: showEntry stretches the Comment to fill the panel.
    TextBox *comment = box(Comment, TextBox::Lines::Multi, boxLeft, 1710, 3600, 0);
    comment->setScrollBars(Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOff);
    // The Hour box takes the "Time" caption from its row; Minute and AM/PM have no row, so they
    // are named separately.
    for (const EntryRow &row : entryRows)
        setAccessibleCaption(entryBoxes[size_t(row.box)], QString::fromLatin1(row.text));
    setAccessibleCaption(entryBoxes[Minute], QStringLiteral("Minute"));
    setAccessibleCaption(amPm, QStringLiteral("AM or PM"));

    okButton = imageButton(entryPanel, QStringLiteral("Update"),
                           entryPanel->style()->standardIcon(QStyle::SP_DialogSaveButton));
    okButton->setObjectName(QStringLiteral("CmdRemOK"));
    cancelButton = imageButton(entryPanel, QStringLiteral("Exit"),
                               entryPanel->style()->standardIcon(QStyle::SP_DialogCloseButton));
    cancelButton->setObjectName(QStringLiteral("CmdRemCancel"));

    // The first and last entries, Description and Exit, are also what entryKey wraps Tab and
    // Shift+Tab between.
    QWidget *order[] = {entryBoxes[Description], entryBoxes[Date], calendarButton,
                        entryBoxes[Hour], entryBoxes[Minute], entryBoxes[AmPm],
                        entryBoxes[Comment], okButton, cancelButton};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The keys of the form (Return, Escape, Tab at its ends) reach it from
    // whichever of its controls has the keyboard.
    for (QWidget *w : entryPanel->findChildren<QWidget *>())
        if (w->focusPolicy() & Qt::TabFocus)
            w->installEventFilter(this);
}

void RemindersPanel::bind(Recordset *reminders)
{
    // A previously bound recordset stops driving the grid before the new one is connected.
    if (Recordset *old = model_->recordset())
        disconnect(old, nullptr, this, nullptr);
    if (reminders)
        connect(reminders, &Recordset::currentChanged, this, &RemindersPanel::followRecordset);
    model_->setRecordset(reminders);
}

void RemindersPanel::setColumns()
{
    struct Column
    {
        const char *name;
        double width; // 0: hidden
    };
    // Widths are in twips. A field the recordset lacks is skipped.
    static const Column columns[] = {
        {"ID", 0}, {"Description", 3200}, {"Date", 1000}, {"Time", 1000}, {"Comment", 4000},
    };
    Recordset *reminders = model_->recordset();
    if (!reminders || !reminders->isOpen())
        return;
    for (const Column &c : columns) {
        const int column = reminders->fieldIndex(QString::fromLatin1(c.name));
        if (column < 0)
            continue;
        reminderGrid->setColumnHidden(column, c.width == 0);
        if (c.width > 0)
            reminderGrid->setColumnWidth(column, Twips::toPixels(c.width));
    }
    // The Date column holds the widest date whole, in the grid's own font.
    const int date = reminders->fieldIndex(QStringLiteral("Date"));
    if (date >= 0)
        reminderGrid->setColumnWidth(date, qMax(reminderGrid->columnWidth(date), dateColumnWidth()));
    model_->setLocked(reminders->fieldIndex(QStringLiteral("ID")), true);
}

// Worked example: if the widest digit is 7 px and a slash is 3 px, "00/00/0000" is 8×7+2×3 = 62
// px; with a focus-frame margin of 2, margin becomes 3, giving 62+6+4 = 72 px.
int RemindersPanel::dateColumnWidth() const
{
    // Dates are m/d/yyyy: at most "00/00/0000" with the font's widest digit.
    const QFontMetrics metrics(reminderGrid->font());
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    const QString text = QString(2, widest) + QLatin1Char('/') + QString(2, widest) + QLatin1Char('/')
                         + QString(4, widest);
    const int margin = reminderGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, reminderGrid) + 1;
    return metrics.horizontalAdvance(text) + 2 * margin + 4;
}

// A current index outside the grid's rows (before the first or past the last) clears the selection
// instead. The current cell goes to the Description column, or to column 0 when there is none.
void RemindersPanel::followRecordset()
{
    Recordset *reminders = model_->recordset();
    if (!reminders || !reminders->isOpen())
        return;
    const int row = reminders->currentIndex();
    if (row < 0 || row >= model_->rowCount()) {
        reminderGrid->selectionModel()->clearCurrentIndex();
        reminderGrid->clearSelection();
        return;
    }
    if (reminderGrid->currentIndex().row() == row)
        return;
    const int description = qMax(0, reminders->fieldIndex(QStringLiteral("Description")));
    reminderGrid->setCurrentIndex(model_->index(row, description));
}

// Worked example on a 6000-twip-wide panel: Today's lands at 5600, Delete at 5280, Edit at 4960
// and Add at 4640. Add does not step left, so a 1500-twip find box starts at 4640-100-1500 = 3040.
void RemindersPanel::arrangeView()
{
    QWidget *panel = ctx_.remindersPanel;
    const double width = Twips::fromPixels(panel->width());
    const double height = Twips::fromPixels(panel->height());

    viewCaption->move(Twips::toPixels(100), Twips::toPixels(100));
    // The grid starts 100 twips below the caption, at the caption's left. It is 300 twips narrower
    // and 700 twips shorter than the panel, and never negative.
    const double gridTop = Twips::fromPixels(viewCaption->y() + viewCaption->height()) + 100;
    reminderGrid->setGeometry(Twips::rect(Twips::fromPixels(viewCaption->x()), gridTop,
                                         qMax(0.0, width - 300), qMax(0.0, height - 700)));

    // Right to left: Today's, Delete, Edit, Add.
    double left = width - 100 - buttonSize;
    for (Button b : {Todays, Delete, Edit, Add}) {
        buttons[size_t(b)]->move(Twips::toPixels(left), Twips::toPixels(50));
        if (b != Add)
            left -= buttonSize + 20;
    }
    // The find box ends 100 twips left of Add.
    const double searchWidth = Twips::fromPixels(findBox->width());
    findBox->move(Twips::toPixels(left - 100 - searchWidth), Twips::toPixels(70));
    // The open form is laid out again so it follows the panel's new size.
    if (isEntryShown())
        showEntry();
}

void RemindersPanel::showEntry()
{
    QWidget *panel = ctx_.remindersPanel;
    entryPanel->setGeometry(0, 0, panel->width(), panel->height());
    const double width = Twips::fromPixels(panel->width());
    const double height = Twips::fromPixels(panel->height());
    // Exit sits 50 twips from the right edge, with Update 50 twips to its left. The Comment
    // reaches to 300 twips from the right and bottom edges, but is at least 1000 by 330.
    const double exitLeft = width - 50 - buttonSize;
    cancelButton->move(Twips::toPixels(exitLeft), Twips::toPixels(50));
    okButton->move(Twips::toPixels(exitLeft - 50 - buttonSize), Twips::toPixels(50));
    entryBoxes[Comment]->setGeometry(Twips::rect(boxLeft, 1710, qMax(1000.0, width - boxLeft - 300),
                                                      qMax(330.0, height - 1710 - 300)));
    // The view's controls lie under the form: Tab must not stop on them.
    setViewControlsShown(false);
    entryPanel->show();
    entryPanel->raise();
}

void RemindersPanel::hideEntry()
{
    // The focus must be checked before hiding, since hiding the form moves the keyboard elsewhere.
    const bool hadKeyboard = entryPanel->isAncestorOf(QApplication::focusWidget());
    setViewControlsShown(true);
    entryPanel->hide();
    // The keyboard goes back to the list it came from, not to whatever
    // follows the form in the window.
    if (hadKeyboard)
        reminderGrid->setFocus(Qt::OtherFocusReason);
}

void RemindersPanel::setViewControlsShown(bool shown)
{
    for (QWidget *w : {static_cast<QWidget *>(findBox), static_cast<QWidget *>(reminderGrid)})
        w->setVisible(shown);
    for (QToolButton *b : buttons)
        b->setVisible(shown);
}

bool RemindersPanel::isEntryShown() const
{
    // isHidden reports the form's own state even while the whole Reminders view is not on screen.
    return !entryPanel->isHidden();
}

bool RemindersPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Left by the keyboard, the grid shows its first columns again.
    if (event->type() == QEvent::FocusOut && watched == reminderGrid)
        reminderGrid->horizontalScrollBar()->setValue(reminderGrid->horizontalScrollBar()->minimum());
    // The type first: while the panel's boxes are being destroyed their
    // editors still send events here, and the box may no longer be asked.
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    // For the grid only the scroll reset above matters; its keys pass on untouched.
    if (!key || watched == reminderGrid)
        return QObject::eventFilter(watched, event);
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    // Only a real KeyPress toggles AM/PM, so the ShortcutOverride that comes before the same key
    // is not counted twice.
    if (event->type() == QEvent::KeyPress && watched == entryBoxes[AmPm]->editor()) {
        const int pressed = keyEvent->key();
        if (pressed == Qt::Key_Space || pressed == Qt::Key_Up || pressed == Qt::Key_Down) {
            emit amPmToggled();
            return true;
        }
    }
    return entryKey(static_cast<QWidget *>(watched), keyEvent);
}

bool RemindersPanel::entryKey(QWidget *watched, QKeyEvent *event)
{
    enum class Action { None, Update, Exit, Press, ToFirst, ToLast };
    // The Comment's editor is the only multi-line one, where plain Return must insert a line.
    const bool multiLine = watched == entryBoxes[Comment]->editor();
    const bool onButton = qobject_cast<QToolButton *>(watched) != nullptr;
    const bool control = event->modifiers() & Qt::ControlModifier;
    Action action = Action::None;
    switch (event->key()) {
    case Qt::Key_Escape: action = Action::Exit; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A button does what it shows; the Comment takes new lines, so
        // there Ctrl+Return updates.
        action = onButton ? Action::Press : (multiLine && !control) ? Action::None : Action::Update;
        break;
    // Tab goes round the form, as in a dialog.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Ctrl+Tab is left to the focused widget.
        if (control)
            break;
        // Tab is taken only at the form's two ends, to wrap around; in between the normal focus
        // chain built in buildEntry does the work.
        if (event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier))
            action = watched == entryBoxes[Description]->editor() ? Action::ToLast : Action::None;
        else
            action = watched == cancelButton ? Action::ToFirst : Action::None;
        break;
    default: break;
    }
    if (action == Action::None)
        return false;
    // Escape is also the window's Refresh key: within the form it is the
    // form's, so the key is claimed before any shortcut sees it.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // Update and Exit go through button clicks, so whatever is connected to okButton and
    // cancelButton handles them.
    switch (action) {
    case Action::Update: okButton->click(); break;
    case Action::Exit: cancelButton->click(); break;
    case Action::Press: static_cast<QToolButton *>(watched)->click(); break;
    case Action::ToFirst: entryBoxes[Description]->setFocus(Qt::TabFocusReason); break;
    case Action::ToLast: cancelButton->setFocus(Qt::BacktabFocusReason); break;
    case Action::None: break;
    }
    return true;
}
