/*
 * Builds the record form on the content panel and moves data between it and the current row of
 * ctx_.records. buildBoxes creates one TextBox per field in ctx_.fieldBox, positions and shows
 * only those listed in places, and adds captions, a category drop-down laid over the Category box,
 * a favourite marker and an off-screen focus sink. showCurrentRow copies the row into the bound
 * boxes and saveBoxes writes them back; new-record mode exists only as the boxes' back colour. Box
 * signals drive the rest: edits can start a new record, clicks pick the field that Sort uses, and
 * losing focus saves through onSave.
 */
#include "RecordForm.h"
#include "ui/AccessibleCaption.h"

#include "db/DbError.h"
#include "ui/CaptionBox.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// One placed box: the field index into ctx_.fieldBox, its caption text, and the caption and box
// positions and sizes in twips.
struct BoxPlace
{
    int index;
    const char *caption;
    double captionLeft, captionTop;
    double left, top, width, height;
    int maxLength; // 0: no limit
    bool accessKey; // caption is a label whose access key focuses the box
};

// Places in twips inside the content panel.
const BoxPlace places[] = {
    {0, "RecID", 5700, 6585, 6630, 6555, 4980, 330, 0, false},
    {1, "Description", 200, 180, 1440, 165, 3700, 330, 250, false},
    {2, "Category", 200, 550, 1440, 540, 3300, 330, 250, false},
    {3, "Date", 200, 940, 1440, 930, 3300, 330, 50, false},
    {4, "Comment", 200, 1330, 1440, 1310, 3700, 660, 0, false},
    {5, "FileID", 5700, 6180, 6630, 6150, 4980, 330, 250, false},
    {6, "Link", 5700, 5220, 6630, 5200, 4980, 850, 0, true},
    {7, "Note", 225, 3960, 200, 4290, 5160, 2600, 0, false},
    {11, "Address", 200, 2040, 1440, 2025, 3700, 660, 0, false},
    {12, "Phone", 200, 2745, 1440, 2745, 3700, 330, 0, false},
    {13, "EMail", 200, 3210, 1440, 3160, 3700, 330, 0, true},
    {14, "Company", 200, 3585, 1440, 3570, 3700, 330, 0, false},
    {15, "ID", 6020, 4530, 6630, 4500, 2000, 330, 250, true},
    {16, "Pwd", 8805, 4530, 9600, 4500, 2000, 330, 250, true},
};

// Comment, Link, Note and the Address to Company range get multi-line boxes; every other field
// gets a single line.
bool isMultiLine(int index)
{
    return index == RecordField::Comment || index == RecordField::Link || index == RecordField::Note || (index >= RecordField::Address && index <= RecordField::Company);
}

// Forwards clicks on a caption.
class ClickFilter : public QObject
{
public:
    ClickFilter(std::function<void()> onClick, QObject *parent)
        : QObject(parent), onClick_(std::move(onClick)) {}

protected:
    // Returns false so the caption still receives every event, the press included.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            onClick_();
        return false;
    }

private:
    std::function<void()> onClick_;
};

} // namespace

RecordForm::RecordForm(MainContext &ctx, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
{
    buildBoxes();
}

void RecordForm::buildBoxes()
{
    QWidget *panel = ctx_.contentPanel;
    const QFont arial(QStringLiteral("Arial"), 9);
    // Every field gets a hidden box, so ctx_.fieldBox has no null entry below Count; only the
    // fields in places are shown.
    for (int i = 0; i < RecordField::Count; ++i) {
        auto *box = new TextBox(isMultiLine(i) ? TextBox::Lines::Multi : TextBox::Lines::Single,
                                panel);
        box->setObjectName(QStringLiteral("TextField%1").arg(i));
        box->setFont(arial);
        box->hide();
        ctx_.fieldBox[size_t(i)] = box;
        // From SubCategory on, boxes are capped at 250 characters; placed boxes then take the
        // maxLength from the table instead.
        if (i >= RecordField::SubCategory)
            box->setMaxLength(250);
        // Each lambda captures the field index, so one handler serves every box.
        connect(box, &TextBox::changed, this, [this, i] { boxChanged(i); });
        connect(box, &TextBox::edited, this, [this, i] { boxEdited(i); });
        connect(box, &TextBox::clicked, this, [this, i] { boxClicked(i); });
        connect(box, &TextBox::focusLost, this, [this, i] { boxLostFocus(i); });
    }

    for (const BoxPlace &p : places) {
        TextBox *box = ctx_.fieldBox[size_t(p.index)];
        box->setGeometry(Twips::rect(p.left, p.top, p.width, p.height));
        box->setMaxLength(p.maxLength);
        box->show();
        const QString caption = QString::fromLatin1(p.caption);
        setAccessibleCaption(box, caption);
        if (p.accessKey) {
            // Alt and the caption's first letter puts the keyboard in its box.
            auto *label = new QLabel(QLatin1Char('&') + caption, panel);
            label->setFont(arial);
            label->setBuddy(box->editor());
            label->adjustSize();
            label->move(Twips::toPixels(p.captionLeft), Twips::toPixels(p.captionTop));
            linkCaptions[size_t(p.index)] = label;
        } else {
            auto *label = new CaptionBox(caption, panel);
            if (p.index == RecordField::Note) {
                QFont font = arial;
                font.setPointSizeF(10.8);
                label->setFont(font);
            }
            // A caption never reaches into its box.
            const double room = p.left > p.captionLeft ? p.left - p.captionLeft - 30 : 1200;
            label->setGeometry(Twips::toPixels(p.captionLeft), Twips::toPixels(p.captionTop),
                               Twips::toPixels(qMin(1200.0, room)), Twips::toPixels(300));
            label->installEventFilter(
                new ClickFilter([this, i = p.index] { captionClicked(i); }, label));
            fieldCaptions[size_t(p.index)] = label;
        }
    }

    // The ID box is locked and greyed, so its value comes only from the row.
    TextBox *id = ctx_.fieldBox[RecordField::Id];
    id->setLocked(true);
    id->setTextColor(Qt::gray);
    ctx_.fieldBox[RecordField::Link]->setScrollBars(Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded);
    QFont linkFont = arial;
    linkFont.setUnderline(true);
    ctx_.fieldBox[RecordField::Link]->setFont(linkFont);
    ctx_.fieldBox[RecordField::Email]->setFont(linkFont);
    ctx_.fieldBox[RecordField::Note]->setFont(QFont(QStringLiteral("Times New Roman"), 12));
    // The password box starts masked; boxClicked unmasks it and boxLostFocus masks it again.
    ctx_.fieldBox[RecordField::Password]->setMasked(true);

    focusSink = new QPushButton(panel);
    focusSink->setObjectName(QStringLiteral("CommandSetFocus"));
    focusSink->setGeometry(-200, -200, 10, 10);
    // Off the screen: only the program puts the focus here, never Tab.
    focusSink->setFocusPolicy(Qt::ClickFocus);

    categoryChooser = new QComboBox(panel);
    categoryChooser->setObjectName(QStringLiteral("ComboCategory"));
    setAccessibleCaption(categoryChooser, QStringLiteral("Category"));
    categoryChooser->setEditable(true);
    // Typed text is the record's category as typed: not completed to a
    // name of the list, not added to it.
    categoryChooser->setInsertPolicy(QComboBox::NoInsert);
    categoryChooser->setCompleter(nullptr);
    categoryChooser->hide();
    // The form watches the drop-down's focus loss in eventFilter.
    categoryChooser->installEventFilter(this);

    favouriteMarker = new QLabel(panel);
    favouriteMarker->setObjectName(QStringLiteral("ImageLinkOptions1"));
    favouriteMarker->setToolTip(QStringLiteral("Add to Favorites"));
    favouriteMarker->setText(QStringLiteral("\u2605"));
    favouriteMarker->setGeometry(Twips::rect(11250, 5220, 300, 300));
    favouriteMarker->setAlignment(Qt::AlignCenter);
    favouriteMarker->hide(); // the favourites have no visible entry point

    ctx_.autoSubmitBox->setGeometry(Twips::rect(6630, 4850, 2000, 300));
    // Starts outside new-record mode, with every bound box on the Base colour.
    setNewRecordColours(false);
}

void RecordForm::showCurrentRow()
{
    Recordset *records = ctx_.records.get();
    // No open recordset, or a cursor past the end, leaves the boxes as they are.
    if (!records || !records->isOpen() || records->eof())
        return;
    auto attempt = [](const std::function<void()> &body) {
        try {
            body();
        } catch (const std::exception &) {
            // A value that cannot be shown is skipped.
        }
    };
    // Each field, the grid placement, the picture, the submit box, the favourite frame and the
    // counter are tried separately, so one failure does not keep the others from showing.
    for (int i = 0; i < RecordField::Count; ++i)
        if (isBound(i))
            attempt([&] { showField(i); });
    attempt([&] {
        if (onPlaceRecordsGrid)
            onPlaceRecordsGrid();
    });
    attempt([&] {
        const int photo = records->fieldIndex(QStringLiteral("Photo"));
        // The picture hook runs only when the row has a non-empty Photo column.
        if (photo >= 0 && records->actualSize(photo) > 0 && onShowPicture)
            onShowPicture();
    });
    attempt([&] { ctx_.autoSubmitBox->setChecked(records->value(QStringLiteral("pSubmit")).toBool()); });
    attempt([&] {
        // A row whose Option is pFav gets a framed star; any other value removes the frame.
        const bool favourite = records->value(QStringLiteral("Option")).toString() == QLatin1String("pFav");
        favouriteMarker->setFrameShape(favourite ? QFrame::Box : QFrame::NoFrame);
    });
    attempt([&] {
        if (records->recordCount() > 0)
            showCounterForCurrentRow();
        else
            setCounter(QStringLiteral("Records"));
    });
}

void RecordForm::showField(int index)
{
    Recordset *records = ctx_.records.get();
    TextBox *box = ctx_.fieldBox[size_t(index)];
    // Cleared first, so a null or empty value leaves the box empty instead of showing the previous
    // row's text.
    box->clear();
    if (records->actualSize(index) > 0)
        box->setText(records->value(index).toString());
}

void RecordForm::clearBoxes()
{
    for (int i = 0; i < RecordField::Count; ++i)
        if (isBound(i))
            ctx_.fieldBox[size_t(i)]->clear();
    // The picture view is cleared too, so no earlier row's picture remains.
    if (ctx_.pictureView)
        ctx_.pictureView->clear();
}

bool RecordForm::saveBoxes()
{
    Recordset *records = ctx_.records.get();
    try {
        // Starts at field 1, so field 0 is never written; empty text is stored as a null value,
        // not as an empty string.
        for (int i = 1; i < RecordField::Count; ++i) {
            if (!isBound(i))
                continue;
            const QString text = ctx_.fieldBox[size_t(i)]->text();
            records->setValue(i, text.isEmpty() ? QVariant() : QVariant(text));
        }
        return true;
    } catch (const DbError &e) {
        // A database error is shown here, and the caller sees false.
        Dialogs::instance().inform(ctx_.window, e.description());
    }
    return false;
}

bool RecordForm::isNewRecordMode() const
{
    // New-record mode has no flag of its own: it holds while the ID box's back colour equals the
    // palette's Button colour, which setNewRecordColours sets on the bound boxes.
    return ctx_.fieldBox[RecordField::Id]->backColor() == QApplication::palette().color(QPalette::Button);
}

void RecordForm::setNewRecordColours(bool newRecord)
{
    // Button colour marks new-record mode and Base the normal one; unbound boxes keep their
    // colour.
    const QColor colour = QApplication::palette().color(newRecord ? QPalette::Button : QPalette::Base);
    for (int i = 0; i < RecordField::Count; ++i)
        if (isBound(i))
            ctx_.fieldBox[size_t(i)]->setBackColor(colour);
}

void RecordForm::setCounter(const QString &text)
{
    ctx_.recordCounter->setText(text);
    // The label is resized before onCounterMoved runs, so the hook sees its new size.
    ctx_.recordCounter->adjustSize();
    if (onCounterMoved)
        onCounterMoved();
}

void RecordForm::showCounterForCurrentRow()
{
    Recordset *records = ctx_.records.get();
    if (!ctx_.hasCurrentRow()) {
        setCounter(QStringLiteral("Records"));
        return;
    }
    setCounter(QStringLiteral("Record %1 / %2").arg(records->absolutePosition()).arg(records->recordCount()));
}

void RecordForm::boxChanged(int index)
{
    if (index == RecordField::Category && categoryDropDownShown()) {
        // The drop-down covers the box: it shows what the record holds.
        const QString text = ctx_.fieldBox[RecordField::Category]->text();
        if (categoryChooser->currentText() != text) {
            // Setting the drop-down's text emits no signal from it while the blocker lives.
            const QSignalBlocker quiet(categoryChooser);
            categoryChooser->setCurrentText(text);
        }
    }
    // Any box but ID only notifies onCounterMoved; a change of ID refreshes the counter, e.g.
    // "Record 3 / 12", or "Record " when there are no records.
    if (index != RecordField::Id) {
        if (onCounterMoved)
            onCounterMoved();
        return;
    }
    try {
        if (ctx_.hasRecords())
            showCounterForCurrentRow();
        else
            setCounter(QStringLiteral("Record "));
    } catch (const std::exception &) {
        setCounter(QString());
    }
}

void RecordForm::boxEdited(int index)
{
    // Typing into the form with no record shown starts a new one, as New
    // Note does, so Save keeps the text and Exit asks about it.
    if (ctx_.hasRecords() || isNewRecordMode() || !onNewRecord || !ctx_.records || !ctx_.records->isOpen())
        return;
    // The typed text and cursor position are kept before onNewRecord runs and put back only if
    // new-record mode was entered, so the first keystrokes survive whatever the callback does to
    // the boxes.
    TextBox *box = ctx_.fieldBox[size_t(index)];
    const QString typed = box->text();
    const int cursor = box->cursorPosition();
    onNewRecord();
    if (!isNewRecordMode())
        return;
    box->setText(typed);
    box->setFocus();
    box->setCursorPosition(cursor);
}

void RecordForm::boxClicked(int index)
{
    categoryChooser->hide();
    // Only an index within the recordset's fields becomes the current field, which Sort uses.
    if (ctx_.records && ctx_.records->isOpen() && index < ctx_.records->fieldCount()) {
        ctx_.currentFieldName = ctx_.records->fieldName(index);
        ctx_.currentFieldIndex = index;
    }
    TextBox *description = ctx_.fieldBox[RecordField::Description];
    // While Description is empty, the focus goes to it, whichever box was clicked.
    if (description->isEmpty())
        description->setFocus();
    if (index == RecordField::Category) {
        showCategoryDropDown();
    } else if (index == RecordField::Link) {
        QFont f = ctx_.fieldBox[RecordField::Link]->font();
        f.setBold(false);
        ctx_.fieldBox[RecordField::Link]->setFont(f);
        // For Link, currentFieldName is set to "Link" directly, replacing the recordset's name.
        ctx_.currentFieldName = QStringLiteral("Link");
    } else if (index == RecordField::Password) {
        ctx_.fieldBox[RecordField::Password]->setMasked(false);
    }
}

void RecordForm::showCategoryDropDown()
{
    TextBox *category = ctx_.fieldBox[RecordField::Category];
    // The drop-down takes the Category box's geometry and colour so it covers the box exactly;
    // categoryDropDownShown relies on the equal x.
    categoryChooser->setGeometry(category->geometry());
    QPalette p = categoryChooser->palette();
    p.setColor(QPalette::Base, category->backColor());
    categoryChooser->setPalette(p);
    categoryChooser->show();
    categoryChooser->raise();
    // The record's value, even an empty one, never the last record's; and
    // the keys go to the drop-down the user sees, not to the box beneath
    // (unless the Description, which comes first, is still empty).
    categoryChooser->setCurrentText(category->text());
    if (!ctx_.fieldBox[RecordField::Description]->isEmpty())
        categoryChooser->setFocus(Qt::MouseFocusReason);
}

bool RecordForm::categoryDropDownShown() const
{
    // Counts only when shown and lined up with the Category box; a hidden drop-down, or one at
    // another x, does not.
    return !categoryChooser->isHidden() && categoryChooser->x() == ctx_.fieldBox[RecordField::Category]->x();
}

bool RecordForm::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the drop-down is leaving the Category box: a pick or typing
    // there is saved like typing into the box. Its own list opening is no
    // leaving.
    if (watched == categoryChooser && event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason
        && categoryDropDownShown())
        boxLostFocus(RecordField::Category);
    // Returns false so the drop-down still handles every event.
    return false;
}

void RecordForm::boxLostFocus(int index)
{
    // Going from the Category box into the drop-down laid over it stays in
    // the box; leaving the drop-down saves.
    if (index == RecordField::Category && categoryChooser->hasFocus() && categoryDropDownShown())
        return;
    // Nothing is saved while the window is hidden or while Description is empty.
    if (!ctx_.window->isVisible())
        return;
    if (ctx_.fieldBox[RecordField::Description]->isEmpty())
        return;
    // No current row (a search found nothing): there is nothing to save into.
    if (!ctx_.hasCurrentRow())
        return;
    // The password is masked again only once these guards have passed.
    if (index == RecordField::Password)
        ctx_.fieldBox[RecordField::Password]->setMasked(true);
    // In read-only mode the save hook is not called.
    if (!ctx_.app->readOnlyMode && onSave)
        onSave();
}

void RecordForm::captionClicked(int index)
{
    // Moving the focus to the sink ends any edit in progress, which runs that box's focus-loss
    // save.
    focusSink->setFocus();
    // Only the Category caption sets the current field; other captions only take the focus.
    if (index == RecordField::Category && ctx_.records && ctx_.records->isOpen()) {
        ctx_.currentFieldName = ctx_.records->fieldName(RecordField::Category);
        ctx_.currentFieldIndex = RecordField::Category;
    }
}
