/*
 * Builds the sixteen entry rows (label box, value box, copy button) inside a given area and
 * manages one editable combo box, the picker, that is laid over whichever label box is being
 * edited. While `picking_` holds an entry number, every edit in the picker is copied straight into
 * that label box. Leaving the picker (focus going elsewhere than its own list, focus entering
 * another entry's box, or opening it over another entry) hides it and emits labelsLeft, just as a
 * label box losing focus does. The object filters events of every label and value editor and of
 * the picker itself, both to open the picker with F4 or Alt+Down and to close it.
 */
#include "FormsFillEntries.h"

#include "ui/SecretClipboard.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

FormsFillEntries::FormsFillEntries(QWidget *area, int top, QObject *parent)
    : QObject(parent)
{
    // Rows are 23 px apart and each box is 2 px shorter than that, which leaves a 2 px gap between
    // rows.
    constexpr int rowHeight = 23;
    const int copyWidth = 24;
    const int labelWidth = 92;
    // The label starts at x = 8 and is followed by a 4 px gap, so value boxes start at 8 + 92 + 4
    // = 104.
    const int valueLeft = 8 + labelWidth + 4;
    // The value box takes the width that remains: for an area 300 px wide, 300 - 104 - 24 - 10 =
    // 162 px.
    const int valueWidth = area->width() - valueLeft - copyWidth - 10;
    // Made row by row, so Tab goes label, value, copy button, next row.
    for (int i = FirstEntry; i <= LastEntry; ++i) {
        // Entry FirstEntry sits at `top`; entry 5, for example, sits at top + 3 * 23 = top + 69.
        const int y = top + (i - FirstEntry) * rowHeight;
        // A 1-based row number for the accessible names, so entry 2 is announced as "Label 1".
        const int row = i - FirstEntry + 1;
        auto *label = new TextBox(TextBox::Lines::Single, area);
        label->setGeometry(8, y, labelWidth, rowHeight - 2);
        label->setAccessibleName(QStringLiteral("Label %1").arg(row));
        label->editor()->setAccessibleName(label->accessibleName());
        label->setToolTip(QStringLiteral("Alt+Down: pick from the labels list"));
        // Borderless on the button face: a caption the user may retype.
        if (auto *edit = qobject_cast<QLineEdit *>(label->editor()))
            edit->setFrame(false);
        // The filter goes on the inner editor because labelIndexOf matches editors and the F4 /
        // Alt+Down keys and focus-in arrive there.
        label->editor()->installEventFilter(this);
        connect(label, &TextBox::focusLost, this, &FormsFillEntries::labelsLeft);
        connect(label, &TextBox::clicked, this, [this, i] { openPicker(i); });
        // The arrays are indexed by entry number itself, so slots below FirstEntry stay null.
        labelBoxes[size_t(i)] = label;

        auto *value = new TextBox(TextBox::Lines::Multi, area);
        value->setGeometry(valueLeft, y, valueWidth, rowHeight - 2);
        value->setScrollBars(Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff);
        value->setAccessibleName(QStringLiteral("Value %1").arg(row));
        value->editor()->setAccessibleName(value->accessibleName());
        // Value editors are filtered as well, so focus moving into a value box closes an open
        // picker (see the FocusIn case).
        value->editor()->installEventFilter(this);
        connect(value, &TextBox::focusLost, this, &FormsFillEntries::valuesLeft);
        valueBoxes[size_t(i)] = value;

        auto *copy = new QToolButton(area);
        copy->setToolTip(QStringLiteral("Copy to Clipboard"));
        copy->setAccessibleName(QStringLiteral("Copy Value %1 to Clipboard").arg(row));
        copy->setIcon(area->style()->standardIcon(QStyle::SP_FileLinkIcon));
        copy->setAutoRaise(true);
        copy->setGeometry(valueLeft + valueWidth + 4, y, copyWidth, rowHeight - 2);
        // Tab reaches it; a click leaves the focus in the box being edited.
        copy->setFocusPolicy(Qt::TabFocus);
        connect(copy, &QToolButton::clicked, this, [this, i] { copyValue(i); });
        copyButtons[size_t(i)] = copy;
    }
    colourLabels(QPalette::Button);

    labelPicker = new QComboBox(area);
    labelPicker->setAccessibleName(QStringLiteral("Label"));
    labelPicker->setEditable(true);
    // Typed text is not added to the list; it only reaches the label box through pickerChanged.
    labelPicker->setInsertPolicy(QComboBox::NoInsert);
    labelPicker->hide();
    // The combo box holds the focus (its line edit only stands in for it),
    // so leaving the picker shows on the combo box.
    labelPicker->installEventFilter(this);
    connect(labelPicker, &QComboBox::editTextChanged, this, &FormsFillEntries::pickerChanged);
}

void FormsFillEntries::clear()
{
    for (int i = FirstEntry; i <= LastEntry; ++i) {
        labelBoxes[size_t(i)]->clear();
        valueBoxes[size_t(i)]->clear();
    }
}

void FormsFillEntries::setLocked(bool locked)
{
    for (int i = FirstEntry; i <= LastEntry; ++i) {
        labelBoxes[size_t(i)]->setLocked(locked);
        valueBoxes[size_t(i)]->setLocked(locked);
    }
}

void FormsFillEntries::colourLabels(QPalette::ColorRole role)
{
    const QColor colour = QApplication::palette().color(role);
    for (int i = FirstEntry; i <= LastEntry; ++i)
        labelBoxes[size_t(i)]->setBackColor(colour);
}

void FormsFillEntries::setPickerLabels(const QStringList &labels)
{
    // Refilling would emit editTextChanged; blocking it keeps a refill from pushing text into a
    // label box while the picker is open.
    const QSignalBlocker quiet(labelPicker);
    labelPicker->clear();
    labelPicker->addItems(labels);
}

void FormsFillEntries::openPicker(int index)
{
    // With picking not allowed or no labels to offer, a click or key leaves the label box as a
    // plain text box.
    if (!pickerAllowed_ || labelPicker->count() == 0)
        return;
    // Closing any earlier picker first emits labelsLeft, so the previous box's edit is saved
    // before another entry is taken.
    leavePicker();
    picking_ = index;
    TextBox *box = labelBoxes[size_t(index)];
    // Same place and height as the label box, but wider by Twips::toPixels(100) so longer texts in
    // the list stay readable.
    labelPicker->setGeometry(box->x(), box->y(), box->width() + Twips::toPixels(100), box->height());
    labelPicker->show();
    labelPicker->raise();
    // Lets the shown and raised picker be processed before its text and focus are set.
    QCoreApplication::processEvents();
    {
        // Taking the box's text is not a change of the box.
        const QSignalBlocker quiet(labelPicker);
        labelPicker->setEditText(box->text());
    }
    labelPicker->setFocus(Qt::OtherFocusReason);
    // Selecting everything means the first key typed replaces the label rather than appending to
    // it.
    labelPicker->lineEdit()->selectAll();
}

void FormsFillEntries::leavePicker()
{
    if (!isPicking())
        return;
    // Closed first: hiding the focused picker sends it another focus-out.
    picking_ = -1;
    labelPicker->hide();
    // The window answers labelsLeft by writing the whole set's labels.
    emit labelsLeft();
}

void FormsFillEntries::pickerChanged(const QString &text)
{
    // Edits reaching a closed picker (for example from refilling it) are not copied anywhere.
    if (isPicking())
        labelBoxes[size_t(picking_)]->setText(text);
}

void FormsFillEntries::copyValue(int index)
{
    const QString value = valueBoxes[size_t(index)]->text();
    // An empty value leaves the clipboard as it was.
    if (value.isEmpty())
        return;
    SecretClipboard::instance().put(value);
}

bool FormsFillEntries::inPickerList(const QWidget *widget) const
{
    // The open list lives in a popup window of its own, so widgets are matched by their top-level
    // window.
    return widget && widget->window() == labelPicker->view()->window();
}

int FormsFillEntries::labelIndexOf(const QObject *editor) const
{
    // Linear search over the sixteen label editors; value editors and the picker give -1.
    for (int i = FirstEntry; i <= LastEntry; ++i)
        if (labelBoxes[size_t(i)]->editor() == editor)
            return i;
    return -1;
}

bool FormsFillEntries::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusOut:
        // Leaving the picker is leaving the label box it edits, however it
        // is left; going into its own list is no leaving.
        if (watched == labelPicker && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason
            && !inPickerList(QApplication::focusWidget()))
            leavePicker();
        break;
    case QEvent::FocusIn:
        // Focus entering a value editor (index -1) or another entry's label editor closes the
        // picker; focus returning to the label box being picked keeps it open.
        if (watched != labelPicker && labelIndexOf(watched) != picking_)
            leavePicker();
        break;
    case QEvent::KeyPress: {
        // The keyboard's way to the picker, as for any drop-down.
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only F4, or Down with Alt alone, counts; Ctrl+Alt+Down does not.
        const bool opens = key->key() == Qt::Key_F4
                           || (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier);
        const int index = labelIndexOf(watched);
        // Only label editors open the picker; these keys in value boxes pass on unchanged.
        if (opens && index >= 0) {
            openPicker(index);
            // openPicker may refuse (not allowed, empty list), so the list drops down only when
            // the picker really opened.
            if (isPicking())
                labelPicker->showPopup();
            // The key is consumed even when the picker refused to open.
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
