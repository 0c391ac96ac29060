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

    TextSearch = new QLineEdit(bar);
    TextSearch->setObjectName(QStringLiteral("TextSearch"));
    setAccessibleCaption(TextSearch, QStringLiteral("Quick Search"));
    TextSearch->setFont(arial);
    TextSearch->setToolTip(QStringLiteral(
        "Quick Search: Enter Text to search  - Click Search Label to Change Field from the List"));

    LabelSearch = new QLabel(initialCaption, bar);
    LabelSearch->setObjectName(QStringLiteral("LabelSearch"));
    LabelSearch->setFont(arial);
    LabelSearch->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelSearch->setCursor(Qt::PointingHandCursor);
    LabelSearch->setToolTip(QStringLiteral(" Click to Select Search Fields from the List "));

    ComboSearch = new QComboBox(bar);
    ComboSearch->setObjectName(QStringLiteral("ComboSearch"));
    setAccessibleCaption(ComboSearch, QStringLiteral("Search Field"));
    ComboSearch->setFont(arial);

    ImageMoveNext = new QToolButton(bar);
    ImageMoveNext->setObjectName(QStringLiteral("ImageMoveNext"));
    ImageMoveNext->setToolTip(QStringLiteral("Find Next (F3)"));
    ImageMoveNext->setAccessibleName(QStringLiteral("Find Next"));
    ImageMoveNext->setIcon(ImageMoveNext->style()->standardIcon(QStyle::SP_ArrowForward));
    ImageMoveNext->setAutoRaise(true);
    // Tab reaches it; a click leaves the focus in the box.
    ImageMoveNext->setFocusPolicy(Qt::TabFocus);

    for (QWidget *w : {static_cast<QWidget *>(TextSearch), static_cast<QWidget *>(LabelSearch),
                       static_cast<QWidget *>(ComboSearch), static_cast<QWidget *>(ImageMoveNext)})
        w->hide();

    hideTimer = new QTimer(this);
    hideTimer->setObjectName(QStringLiteral("Timer1"));
    hideTimer->setInterval(1000);

    // The toolbar reports every move of the pointer, not only drags.
    bar->setMouseTracking(true);
    bar->installEventFilter(this);
    LabelSearch->installEventFilter(this);
    TextSearch->installEventFilter(this);
    ComboSearch->installEventFilter(this);

    connect(hideTimer, &QTimer::timeout, this, &QuickSearch::hideTick);
    connect(TextSearch, &QLineEdit::textChanged, this, &QuickSearch::search);
    connect(ImageMoveNext, &QToolButton::clicked, this, &QuickSearch::findNext);
    connect(ComboSearch, &QComboBox::activated, this, &QuickSearch::fieldChosen);
    connect(ComboSearch->view()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &QuickSearch::restartClock);
    connect(ctx_.toolBar, &PaintedSurface::resized, this, &QuickSearch::layoutControls);
    layoutControls();
}

void QuickSearch::layoutControls()
{
    // Right-aligned on the toolbar: label, box (the field list over it), Find Next.
    const double right = Twips::fromPixels(ctx_.toolBar->width());
    const double nextLeft = right - 450;
    const double boxLeft = nextLeft - 60 - 2200;
    ImageMoveNext->setGeometry(Twips::rect(nextLeft, 60, 330, 330));
    TextSearch->setGeometry(Twips::rect(boxLeft, 75, 2200, 300));
    ComboSearch->setGeometry(Twips::rect(boxLeft, 60, 2200, 330));
    LabelSearch->setGeometry(Twips::rect(boxLeft - 60 - 1000, 75, 1000, 300));
}

void QuickSearch::fillSearchFields()
{
    ComboSearch->clear();
    QStringList names{QStringLiteral("RecID")};
    Recordset *rs = ctx_.records.get();
    if (rs && rs->isOpen()) {
        for (int i = 1; i <= RecordField::Password && i < rs->fieldCount(); ++i)
            if (RecordForm::isBound(i))
                names << rs->fieldName(i);
    }
    names.sort(Qt::CaseInsensitive);
    ComboSearch->addItems(names);
    ComboSearch->setCurrentIndex(0);
}

void QuickSearch::restartClock()
{
    lastSearchActivity_ = Clock::instance().now();
    hideTimer->start();
}

void QuickSearch::setSearchVisible(bool visible)
{
    TextSearch->setVisible(visible);
    LabelSearch->setVisible(visible);
    ImageMoveNext->setVisible(visible);
    if (!visible)
        ComboSearch->hide();
}

void QuickSearch::toolbarMouseMove(int x)
{
    if (form_.isNewRecordMode())
        return;
    if (x < LabelSearch->x())
        return;
    setSearchVisible(true);
    restartClock();
}

void QuickSearch::searchKey()
{
    if (form_.isNewRecordMode())
        return;
    if (TextSearch->hasFocus() && !TextSearch->text().isEmpty()) {
        findNext();
        return;
    }
    setSearchVisible(true);
    restartClock();
    TextSearch->setFocus(Qt::ShortcutFocusReason);
    TextSearch->selectAll();
}

void QuickSearch::hideTick()
{
    if (Clock::instance().now() <= lastSearchActivity_.addSecs(7))
        return;
    setSearchVisible(false);
    hideTimer->stop();
}

void QuickSearch::fieldChosen(int index)
{
    if (ComboSearch->isHidden())
        return;
    LabelSearch->setText(ComboSearch->itemText(index));
    ComboSearch->hide();
    restartClock();
    TextSearch->setFocus();
}

void QuickSearch::search()
{
    skipOnError([&] { ctx_.fieldBox[RecordField::Link]->select(0, 0); });
    filter_.forgetPlace();
    restartClock();
    if (!ctx_.hasRecords())
        return;
    Recordset *rs = ctx_.records.get();
    const QString text = TextSearch->text();
    if (text.isEmpty()) {
        skipOnError([&] { commands_.navigate(RecordCommands::First); });
        TextSearch->setFocus();
        return;
    }
    if (LabelSearch->text() == initialCaption) {
        LabelSearch->setText(QStringLiteral("Description"));
        if (!LabelSearch->isHidden())
            restartClock();
    }
    if (!continueFind_)
        skipOnError([&] { rs->moveFirst(); });
    if (!findMatch(text)) {
        form_.clearBoxes();
        form_.setCounter(QStringLiteral("Records"));
        return;
    }
    skipOnError([&] {
        if (filter_.isChecked() && !ctx_.fieldBox[RecordField::Id]->isEmpty())
            filter_.noteFound(rs->value(0).toLongLong());
    });
    skipOnError([&] { form_.showCurrentRow(); });
    skipOnError([&] {
        if (commands_.FilterDocumentsToRecord)
            commands_.FilterDocumentsToRecord();
    });
    highlightMatch(text);
    continueFind_ = false;
}

bool QuickSearch::findMatch(const QString &text)
{
    Recordset *rs = ctx_.records.get();
    const QString field = LabelSearch->text();
    try {
        if (field == QLatin1String("RecID")) {
            const auto criterion = CriterionText::idEquals(text);
            if (!criterion) {
                // No ID reads like that: nothing matches.
                rs->moveLast();
                rs->moveNext();
                return false;
            }
            rs->find(*criterion);
        } else {
            rs->find(CriterionText::contains(field, text));
        }
    } catch (const DbError &) {
        // A failed Find must not present the row it started on as a match.
        skipOnError([&] {
            if (!rs->eof()) {
                rs->moveLast();
                rs->moveNext();
            }
        });
        return false;
    }
    return rs->absolutePosition() > 0;
}

void QuickSearch::highlightMatch(const QString &text)
{
    const int index = ctx_.currentFieldIndex;
    // The Link box keeps its selection for choosing one of its addresses.
    if (index < 0 || index >= RecordField::Count || index == RecordField::Link)
        return;
    TextBox *box = ctx_.fieldBox[size_t(index)];
    const int start = box->text().indexOf(text, 0, Qt::CaseInsensitive);
    if (start >= 0)
        box->select(start, int(text.size()));
}

void QuickSearch::findNext()
{
    Recordset *rs = ctx_.records.get();
    // A failure (past the last row, after the last match) starts over at the
    // first record.
    auto orFirst = [&](const std::function<void()> &body) {
        try {
            body();
        } catch (const DbError &) {
            skipOnError([&] { rs->moveFirst(); });
        }
    };
    orFirst([&] { ctx_.fieldBox[RecordField::Link]->select(0, 0); });
    if (!ctx_.hasRecords())
        return;
    orFirst([&] { rs->moveNext(); });
    continueFind_ = true;
    search();
    // Read `records` afresh: clearing the text may have reopened the records.
    if (ctx_.records && ctx_.records->absolutePosition() <= 0)
        continueFind_ = false;
}

bool QuickSearch::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == ctx_.toolBar && type == QEvent::MouseMove) {
        toolbarMouseMove(int(static_cast<QMouseEvent *>(event)->position().x()));
    } else if (watched == LabelSearch && type == QEvent::MouseButtonPress) {
        ComboSearch->show();
        ComboSearch->raise();
    } else if (watched == TextSearch && type == QEvent::MouseButtonPress) {
        form_.ComboCategory->hide();
        ComboSearch->hide();
    } else if (watched == TextSearch && type == QEvent::KeyPress
               && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down
               && static_cast<QKeyEvent *>(event)->modifiers() == Qt::AltModifier) {
        // The keyboard's way to the field list the label offers to a click.
        ComboSearch->show();
        ComboSearch->raise();
        ComboSearch->setFocus(Qt::ShortcutFocusReason);
        ComboSearch->showPopup();
        return true;
    } else if (watched == ComboSearch && (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
        restartClock();
    }
    return QObject::eventFilter(watched, event);
}
