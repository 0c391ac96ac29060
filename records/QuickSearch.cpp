/*
 * Runs the toolbar's quick search: a text box, a clickable label naming the field to search, a
 * field list that drops over the box, and a Find Next button. These stay hidden until the pointer
 * moves over their part of the toolbar or the search key is pressed. Typing searches the shared
 * recordset from the first record, or after Find Next from the row after the current one, then
 * shows the match in the form and selects the matching text in the current field box. Each
 * activity restarts a clock, and a one-second timer hides the controls once seven seconds pass
 * without any.
 */
#include "QuickSearch.h"
#include "ui/AccessibleCaption.h"

#include "CategoryFilter.h"
#include "CriterionText.h"
#include "RecordCommands.h"
#include "RecordForm.h"
#include "SkipOnError.h"
#include "db/DbError.h"
#include "ui/Clock.h"
#include "ui/MainContext.h"
#include "ui/PaintedSurface.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>


namespace {

// The label's text before any field is chosen; search() swaps it for Description, so findMatch
// never searches a field by this name.
const QString initialCaption = QStringLiteral("Search");

} // namespace

QuickSearch::QuickSearch(MainContext &ctx, RecordForm &form, RecordCommands &commands,
                         CategoryFilter &filter, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , form_(form)
    , commands_(commands)
    , filter_(filter)
{
    buildControls();
}

void QuickSearch::buildControls()
{
    QWidget *bar = ctx_.toolBar;
    const QFont arial(QStringLiteral("Arial"), 9);

    searchBox = new QLineEdit(bar);
    searchBox->setObjectName(QStringLiteral("TextSearch"));
    setAccessibleCaption(searchBox, QStringLiteral("Quick Search"));
    searchBox->setFont(arial);
    searchBox->setToolTip(QStringLiteral(
        "Quick Search: Enter Text to search  - Click Search Label to Change Field from the List"));

    fieldLabel = new QLabel(initialCaption, bar);
    fieldLabel->setObjectName(QStringLiteral("LabelSearch"));
    fieldLabel->setFont(arial);
    fieldLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fieldLabel->setCursor(Qt::PointingHandCursor);
    fieldLabel->setToolTip(QStringLiteral(" Click to Select Search Fields from the List "));

    fieldChooser = new QComboBox(bar);
    fieldChooser->setObjectName(QStringLiteral("ComboSearch"));
    setAccessibleCaption(fieldChooser, QStringLiteral("Search Field"));
    fieldChooser->setFont(arial);

    findNextButton = new QToolButton(bar);
    findNextButton->setObjectName(QStringLiteral("ImageMoveNext"));
    findNextButton->setToolTip(QStringLiteral("Find Next (F3)"));
    findNextButton->setAccessibleName(QStringLiteral("Find Next"));
    findNextButton->setIcon(findNextButton->style()->standardIcon(QStyle::SP_ArrowForward));
    findNextButton->setAutoRaise(true);
    // Tab reaches it; a click leaves the focus in the box.
    findNextButton->setFocusPolicy(Qt::TabFocus);

    for (QWidget *w : {static_cast<QWidget *>(searchBox), static_cast<QWidget *>(fieldLabel),
                       static_cast<QWidget *>(fieldChooser), static_cast<QWidget *>(findNextButton)})
        w->hide();

    hideTimer = new QTimer(this);
    hideTimer->setObjectName(QStringLiteral("Timer1"));
    // It only ticks; hideTick decides from the clock whether enough time has passed.
    hideTimer->setInterval(1000);

    // The toolbar reports every move of the pointer, not only drags.
    bar->setMouseTracking(true);
    bar->installEventFilter(this);
    fieldLabel->installEventFilter(this);
    searchBox->installEventFilter(this);
    fieldChooser->installEventFilter(this);

    connect(hideTimer, &QTimer::timeout, this, &QuickSearch::hideTick);
    connect(searchBox, &QLineEdit::textChanged, this, &QuickSearch::search);
    connect(findNextButton, &QToolButton::clicked, this, &QuickSearch::findNext);
    // activated fires only on a user's choice, not when fillSearchFields sets the index.
    connect(fieldChooser, &QComboBox::activated, this, &QuickSearch::fieldChosen);
    // Scrolling the open list counts as activity, so the controls stay shown while the user
    // browses.
    connect(fieldChooser->view()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &QuickSearch::restartClock);
    connect(ctx_.toolBar, &PaintedSurface::resized, this, &QuickSearch::layoutControls);
    layoutControls();
}

void QuickSearch::layoutControls()
{
    // Right-aligned on the toolbar: label, box (the field list over it), Find Next.
    const double right = Twips::fromPixels(ctx_.toolBar->width());
    // For example, on a toolbar 12000 twips wide, Find Next sits at 11550, the box and the list at
    // 9290, and the label at 8230, with a 60-twip gap between each.
    const double nextLeft = right - 450;
    const double boxLeft = nextLeft - 60 - 2200;
    findNextButton->setGeometry(Twips::rect(nextLeft, 60, 330, 330));
    searchBox->setGeometry(Twips::rect(boxLeft, 75, 2200, 300));
    fieldChooser->setGeometry(Twips::rect(boxLeft, 60, 2200, 330));
    fieldLabel->setGeometry(Twips::rect(boxLeft - 60 - 1000, 75, 1000, 300));
}

void QuickSearch::fillSearchFields()
{
    fieldChooser->clear();
    QStringList names{QStringLiteral("RecID")};
    Recordset *records = ctx_.records.get();
    if (records && records->isOpen()) {
        // Takes fields 1 up to Password that exist in the recordset and have a box on the form;
        // RecID stands for field 0.
        for (int i = 1; i <= RecordField::Password && i < records->fieldCount(); ++i)
            if (RecordForm::isBound(i))
                names << records->fieldName(i);
    }
    // Sorted case-insensitively, so RecID sits among the others and index 0 is whichever name
    // sorts first.
    names.sort(Qt::CaseInsensitive);
    fieldChooser->addItems(names);
    fieldChooser->setCurrentIndex(0);
}

void QuickSearch::restartClock()
{
    lastSearchActivity_ = Clock::instance().now();
    hideTimer->start();
}

void QuickSearch::setSearchVisible(bool visible)
{
    searchBox->setVisible(visible);
    fieldLabel->setVisible(visible);
    findNextButton->setVisible(visible);
    // The list is only hidden here; it is shown by a click on the label or by Alt+Down.
    if (!visible)
        fieldChooser->hide();
}

void QuickSearch::toolbarMouseMove(int x)
{
    // No search controls appear while a new record is being entered.
    if (form_.isNewRecordMode())
        return;
    // Only pointer moves at or to the right of the label's left edge show the controls.
    if (x < fieldLabel->x())
        return;
    setSearchVisible(true);
    restartClock();
}

void QuickSearch::searchKey()
{
    if (form_.isNewRecordMode())
        return;
    // A second press while the focused box holds text acts as Find Next.
    if (searchBox->hasFocus() && !searchBox->text().isEmpty()) {
        findNext();
        return;
    }
    setSearchVisible(true);
    restartClock();
    searchBox->setFocus(Qt::ShortcutFocusReason);
    searchBox->selectAll();
}

void QuickSearch::hideTick()
{
    // Ticks come once a second, so the controls hide 7 to 8 seconds after the last activity.
    if (Clock::instance().now() <= lastSearchActivity_.addSecs(7))
        return;
    setSearchVisible(false);
    hideTimer->stop();
}

void QuickSearch::fieldChosen(int index)
{
    // Ignores activations that arrive while the list is hidden.
    if (fieldChooser->isHidden())
        return;
    fieldLabel->setText(fieldChooser->itemText(index));
    fieldChooser->hide();
    restartClock();
    searchBox->setFocus();
}

void QuickSearch::search()
{
    skipOnError([&] { ctx_.fieldBox[RecordField::Link]->select(0, 0); });
    // Any search drops the category filter's remembered place before the current row moves.
    filter_.forgetPlace();
    restartClock();
    if (!ctx_.hasRecords())
        return;
    Recordset *records = ctx_.records.get();
    const QString text = searchBox->text();
    if (text.isEmpty()) {
        // Clearing the text goes back to the first record.
        skipOnError([&] { commands_.navigate(RecordCommands::First); });
        searchBox->setFocus();
        return;
    }
    if (fieldLabel->text() == initialCaption) {
        fieldLabel->setText(QStringLiteral("Description"));
        if (!fieldLabel->isHidden())
            restartClock();
    }
    // A plain search starts at the first record; after findNext the recordset has already moved
    // one row past the current one.
    if (!continueFind_)
        skipOnError([&] { records->moveFirst(); });
    if (!findMatch(text)) {
        // With no match the form is emptied and the counter shows Records.
        form_.clearBoxes();
        form_.setCounter(QStringLiteral("Records"));
        return;
    }
    skipOnError([&] {
        // The filter records the found ID only when the category filter is on and an ID is
        // showing.
        if (filter_.isChecked() && !ctx_.fieldBox[RecordField::Id]->isEmpty())
            filter_.noteFound(records->value(0).toLongLong());
    });
    skipOnError([&] { form_.showCurrentRow(); });
    skipOnError([&] {
        if (commands_.filterDocumentsToRecord)
            commands_.filterDocumentsToRecord();
    });
    highlightMatch(text);
    // A continued find applies to one search only.
    continueFind_ = false;
}

bool QuickSearch::findMatch(const QString &text)
{
    Recordset *records = ctx_.records.get();
    const QString field = fieldLabel->text();
    try {
        if (field == QLatin1String("RecID")) {
            const auto criterion = CriterionText::idEquals(text);
            if (!criterion) {
                // No ID reads like that: nothing matches.
                records->moveLast();
                records->moveNext();
                return false;
            }
            records->find(*criterion);
        } else {
            records->find(CriterionText::contains(field, text));
        }
    } catch (const DbError &) {
        // A failed Find must not present the row it started on as a match.
        skipOnError([&] {
            if (!records->eof()) {
                records->moveLast();
                records->moveNext();
            }
        });
        return false;
    }
    // A row counts as found only when its absolute position after Find is positive.
    return records->absolutePosition() > 0;
}

void QuickSearch::highlightMatch(const QString &text)
{
    const int index = ctx_.currentFieldIndex;
    // The Link box keeps its selection for choosing one of its addresses.
    if (index < 0 || index >= RecordField::Count || index == RecordField::Link)
        return;
    TextBox *box = ctx_.fieldBox[size_t(index)];
    // Selects the first case-insensitive occurrence of the search text in the current field's box.
    const int start = box->text().indexOf(text, 0, Qt::CaseInsensitive);
    if (start >= 0)
        box->select(start, int(text.size()));
}

void QuickSearch::findNext()
{
    Recordset *records = ctx_.records.get();
    // A failure (past the last row, after the last match) starts over at the
    // first record.
    auto orFirst = [&](const std::function<void()> &body) {
        try {
            body();
        } catch (const DbError &) {
            skipOnError([&] { records->moveFirst(); });
        }
    };
    orFirst([&] { ctx_.fieldBox[RecordField::Link]->select(0, 0); });
    if (!ctx_.hasRecords())
        return;
    // The step past the current row falls back to the first record when it fails.
    orFirst([&] { records->moveNext(); });
    continueFind_ = true;
    search();
    // Read `records` afresh: clearing the text may have reopened the records.
    if (ctx_.records && ctx_.records->absolutePosition() <= 0)
        continueFind_ = false;
}

// Watches the toolbar, the label, the box and the list; only Alt+Down in the box is consumed, and
// every other event goes on.
bool QuickSearch::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == ctx_.toolBar && type == QEvent::MouseMove) {
        toolbarMouseMove(int(static_cast<QMouseEvent *>(event)->position().x()));
    } else if (watched == fieldLabel && type == QEvent::MouseButtonPress) {
        // A click on the label drops the field list over the search box.
        fieldChooser->show();
        fieldChooser->raise();
    } else if (watched == searchBox && type == QEvent::MouseButtonPress) {
        // A click in the box closes both the form's category list and the field list.
        form_.categoryChooser->hide();
        fieldChooser->hide();
    } else if (watched == searchBox && type == QEvent::KeyPress
               && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down
               && static_cast<QKeyEvent *>(event)->modifiers() == Qt::AltModifier) {
        // The keyboard's way to the field list the label offers to a click.
        fieldChooser->show();
        fieldChooser->raise();
        fieldChooser->setFocus(Qt::ShortcutFocusReason);
        fieldChooser->showPopup();
        return true;
    } else if (watched == fieldChooser && (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
        // Focus entering or leaving the list counts as activity, so the controls do not hide while
        // it is in use.
        restartClock();
    }
    return QObject::eventFilter(watched, event);
}
