/*
 * A non-modal calendar window that writes a clicked or keyed date into a registered TextBox.
 * TextBoxes are registered by name with setTarget. openFor stores the wanted name in
 * app_.calendarTarget, and pick looks the box up there. Two header scroll bars give month and year
 * offsets from today; each change re-renders the month through CalendarMonth. Showing the window,
 * activating it, or pressing Enter resets both bars and renders today's month. Mouse hover and
 * clicks reach the 37 day cells through an event filter. The keyboard moves a framed cell,
 * keyCell_, while marked_ holds today's highlighted cell.
 */
#include "CalendarPicker.h"

#include "ui/AppState.h"
#include "ui/Clock.h"
#include "ui/PaintVerticalGradient.h"
#include "ui/PaintedSurface.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

namespace {

// Places in twips inside the window.
constexpr double clientWidth = 2940;
constexpr double clientHeight = 2790;
constexpr double headerHeight = 540;
constexpr double columnLeft = 60;
constexpr double columnPitch = 405;
constexpr double rowPitch = 315;
constexpr double firstRowTop = 900;
// How far below the main window's frame top place puts this window, in twips.
constexpr double designedTop = 2016;

const char *const weekdays[7] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};

// For example, column 3 starts at 60 + 3 × 405 = 1275 twips.
double columnX(int column)
{
    return columnLeft + columnPitch * column;
}

QScrollBar *monthScrollBar(QWidget *parent)
{
    auto *bar = new QScrollBar(Qt::Horizontal, parent);
    // Each step is one month on the month bar or one year on the year bar; page step 1 makes a
    // click in the trough move one step too.
    bar->setRange(CalendarMonth::scrollMin, CalendarMonth::scrollMax);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setValue(0);
    return bar;
}

QLabel *headerLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

CalendarPicker::CalendarPicker(AppState &app, QWidget *mainWindow, const QWidget *opener)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                              | Qt::WindowCloseButtonHint)
    , app_(app)
    , opener_(opener)
{
    setObjectName(QStringLiteral("CalendarPicker"));
    setWindowTitle(QStringLiteral("Calendar"));
    setModal(false);
    setFixedSize(Twips::toPixels(clientWidth), Twips::toPixels(clientHeight));
    setToolTip(QStringLiteral("Arrow keys: choose a day, Space: take it\n"
                              "Page Up / Page Down: month before / after\nEnter: today's month"));
    buildHeader();
    buildDays();

    // Load: the header's gradient, the window's place beside the opener.
    PaintVerticalGradient(header->canvas(), app_.grad, app_.grad.gradBlue, headerHeight);
    header->update();
    // Positions the window once, at construction.
    place();
}

void CalendarPicker::place()
{
    // Measured from where the main window is now: the window manager places
    // it after the load, and the user may move it.
    QWidget *main = parentWidget();
    // Without a main window or an opener, the window stays where the window manager put it.
    if (!main || !opener_)
        return;
    const int openerRight = opener_->mapToGlobal(QPoint(opener_->width(), 0)).x();
    // 500 twips right of the opener's right edge in screen coordinates, and designedTop below the
    // main window's frame top.
    move(openerRight + Twips::toPixels(500), main->frameGeometry().top() + Twips::toPixels(designedTop));
}

void CalendarPicker::buildHeader()
{
    header = new PaintedSurface(this);
    header->setObjectName(QStringLiteral("Picture1"));
    header->setGeometry(Twips::rect(0, 0, clientWidth, headerHeight));

    monthLabel = headerLabel(QStringLiteral("Month"), header);
    monthLabel->setGeometry(Twips::rect(60, 150, 480, 255));
    monthScroll = monthScrollBar(header);
    monthScroll->setObjectName(QStringLiteral("HScroll1"));
    monthScroll->setGeometry(Twips::rect(560, 135, 840, 255));
    yearLabel = headerLabel(QStringLiteral("Year"), header);
    yearLabel->setGeometry(Twips::rect(1460, 150, 580, 255));
    yearScroll = monthScrollBar(header);
    yearScroll->setObjectName(QStringLiteral("HScroll2"));
    yearScroll->setGeometry(Twips::rect(2060, 135, 820, 255));
    connect(monthScroll, &QScrollBar::valueChanged, this, &CalendarPicker::scrolled);
    connect(yearScroll, &QScrollBar::valueChanged, this, &CalendarPicker::scrolled);

    // Outside the visible area, so that it acts only as the default button.
    resetButton = new QPushButton(QStringLiteral("Reset"), this);
    resetButton->setFocusPolicy(Qt::NoFocus);
    resetButton->setDefault(true);
    resetButton->setGeometry(Twips::rect(-3000, -3000, 900, 375));
    connect(resetButton, &QPushButton::clicked, this, &CalendarPicker::reset);
}

void CalendarPicker::buildDays()
{
    for (int i = 0; i < 7; ++i) {
        auto *heading = new QLabel(QString::fromLatin1(weekdays[i]), this);
        heading->setAlignment(Qt::AlignCenter);
        heading->setGeometry(Twips::rect(columnX(i), 600, 375, 240));
        weekdayLabels[size_t(i)] = heading;
    }
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // Spans the seven columns: 7 × 405 − 30 = 2805 twips.
    line->setGeometry(Twips::rect(columnLeft, 855, columnPitch * 7 - 30, 15));

    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(9);
    for (int i = 0; i < CalendarMonth::cellCount; ++i) {
        auto *cell = new QLabel(this);
        cell->setObjectName(QStringLiteral("Label3_%1").arg(i));
        cell->setFont(arial);
        cell->setFrameShape(QFrame::NoFrame);
        cell->setAlignment(Qt::AlignCenter);
        cell->setCursor(Qt::PointingHandCursor);
        // Seven to a row, so cell 36 sits in column 1 of row 5, at a top of 900 + 5 × 315 = 2475
        // twips.
        cell->setGeometry(Twips::rect(columnX(i % 7), firstRowTop + rowPitch * (i / 7), 375, 285));
        cell->installEventFilter(this);
        dayCells[size_t(i)] = cell;
    }

    statusLine = new QLabel(QStringLiteral("Today Date"), this);
    statusLine->setObjectName(QStringLiteral("Label5"));
    statusLine->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = statusLine->font();
    small.setPointSizeF(7);
    statusLine->setFont(small);
    // Row 5 holds only cells 35 and 36, so the status line takes columns 2 to 6 beside them.
    statusLine->setGeometry(Twips::rect(columnX(2), firstRowTop + rowPitch * 5, columnPitch * 5 - 30, 285));
}

void CalendarPicker::setTarget(const QString &target, TextBox *box)
{
    // A second box under the same name replaces the first.
    targets_.insert(target, box);
}

void CalendarPicker::openFor(const QString &target)
{
    app_.calendarTarget = target;
    // Only a hidden window is repositioned; a shown one stays where the user moved it. show then
    // runs showEvent, which resets the month.
    if (isHidden())
        place();
    show();
    raise();
    activateWindow();
}

void CalendarPicker::setStatusText(const QString &text)
{
    statusLine->setText(text);
}

void CalendarPicker::unload()
{
    hide();
}

void CalendarPicker::reset()
{
    // Setting the bars renders through the scroll handling when they move;
    // the month is rendered once more so Enter always shows today's month.
    monthScroll->setValue(0);
    yearScroll->setValue(0);
    month_.reset(Clock::instance().today());
    renderMonth();
}

void CalendarPicker::scrolled()
{
    // For example, month bar 3 and year bar −1 show today moved by −12 + 3 = −9 months.
    month_.scroll(Clock::instance().today(), yearScroll->value(), monthScroll->value());
    renderMonth();
}

void CalendarPicker::setCellLook(QLabel *cell, const QColor &text, bool marked)
{
    QPalette p = cell->palette();
    p.setColor(QPalette::WindowText, text);
    // Only the marked cell fills its background, with the application's Light colour.
    if (marked)
        p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Light));
    cell->setPalette(p);
    cell->setAutoFillBackground(marked);
}

void CalendarPicker::renderMonth()
{
    monthLabel->setText(month_.monthName());
    yearLabel->setText(month_.yearText());
    // Every cell is hidden and restyled first, so no day, highlight or frame from the previous
    // month survives.
    for (QLabel *cell : dayCells) {
        cell->hide();
        setCellLook(cell, cellColor(), false);
        cell->setFrameShape(QFrame::NoFrame);
    }
    // Runs from the first day until the month ends. A 31-day month starting on a Saturday fills
    // cells 6 to 36, which is why there are 37 cells.
    for (int i = month_.firstCell(); i < CalendarMonth::cellCount; ++i) {
        const int day = month_.dayInCell(i);
        if (day == 0)
            break;
        dayCells[size_t(i)]->setText(QString::number(day));
        dayCells[size_t(i)]->show();
    }
    const QDate today = Clock::instance().today();
    // −1 when today is not shown; the status line then keeps its earlier text.
    marked_ = month_.todayCell(today);
    if (marked_ >= 0) {
        statusLine->setText(CalendarMonth::statusText(today));
        setCellLook(dayCells[size_t(marked_)], todayColor(), true);
    }
    // All frames were just cleared, so the old keyboard cell is forgotten rather than unframed.
    // The keyboard then starts on the displayed day.
    keyCell_ = -1;
    setKeyboardCell(month_.firstCell() + month_.displayedDate().day() - 1);
}

void CalendarPicker::setKeyboardCell(int cell)
{
    // Only a cell that shows a day of the month.
    if (cell < month_.firstCell() || cell >= CalendarMonth::cellCount || month_.dayInCell(cell) == 0)
        return;
    if (keyCell_ >= 0)
        dayCells[size_t(keyCell_)]->setFrameShape(QFrame::NoFrame);
    keyCell_ = cell;
    dayCells[size_t(cell)]->setFrameShape(QFrame::Box);
}

void CalendarPicker::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left: setKeyboardCell(keyCell_ - 1); break;
    case Qt::Key_Right: setKeyboardCell(keyCell_ + 1); break;
    case Qt::Key_Up: setKeyboardCell(keyCell_ - 7); break;
    case Qt::Key_Down: setKeyboardCell(keyCell_ + 7); break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // The same day of the other month, or its last.
        const int day = month_.dayInCell(keyCell_);
        monthScroll->setValue(monthScroll->value() + (event->key() == Qt::Key_PageUp ? -1 : 1));
        const int days = month_.monthStart().daysInMonth();
        // The day is clamped to the new month's length: day 31 of January with Page Down lands on
        // the last day of February.
        setKeyboardCell(month_.firstCell() + qMin(day, days) - 1);
        break;
    }
    case Qt::Key_Space: pick(keyCell_); break;
    default: QDialog::keyPressEvent(event); return; // Enter resets, Escape hides
    }
    event->accept();
}

void CalendarPicker::hover(int cell)
{
    // Every cell except today's returns to the normal text colour, then the hovered one takes the
    // highlight colour; a cell of −1 only clears.
    const QPalette &app = QApplication::palette();
    for (int i = 0; i < CalendarMonth::cellCount; ++i) {
        if (i != marked_)
            setCellLook(dayCells[size_t(i)], app.color(QPalette::WindowText), false);
    }
    if (cell >= 0 && cell != marked_)
        setCellLook(dayCells[size_t(cell)], app.color(QPalette::Highlight), false);
}

void CalendarPicker::pick(int cell)
{
    // Empty for a hidden cell or an index outside the grid, such as −1 before any render.
    const QString text = month_.pickText(cell);
    if (text.isEmpty())
        return;
    // An unknown target gives no box; the window still hides.
    TextBox *box = targets_.value(app_.calendarTarget);
    // A locked box (a database that cannot be written) takes no date.
    if (box && !box->isLocked()) {
        box->setText(text);
        // Puts the cursor after the date, with nothing selected.
        if (auto *line = qobject_cast<QLineEdit *>(box->editor()))
            line->end(false);
        box->setFocus();
    }
    hide();
    // After hiding, the box's window is activated, so the keyboard focus returns to the date.
    if (box)
        box->window()->activateWindow();
}

int CalendarPicker::cellIndex(QObject *watched) const
{
    for (int i = 0; i < CalendarMonth::cellCount; ++i) {
        if (dayCells[size_t(i)] == watched)
            return i;
    }
    return -1;
}

bool CalendarPicker::eventFilter(QObject *watched, QEvent *event)
{
    // Events for anything but a day cell go on to QDialog unchanged.
    const int cell = cellIndex(watched);
    if (cell < 0)
        return QDialog::eventFilter(watched, event);
    QLabel *label = dayCells[size_t(cell)];
    switch (event->type()) {
    case QEvent::Enter:
        hover(cell);
        break;
    case QEvent::Leave:
        hover(-1);
        break;
    case QEvent::MouseButtonPress:
        // The cell is drawn bold while the left button is held down on it.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            QFont bold = label->font();
            bold.setBold(true);
            label->setFont(bold);
        }
        break;
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        QFont plain = label->font();
        plain.setBold(false);
        label->setFont(plain);
        // A release outside the cell picks nothing, so dragging off cancels the click; the release
        // is consumed either way.
        if (label->rect().contains(mouse->position().toPoint()))
            pick(cell);
        return true;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void CalendarPicker::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Each return to the window shows today's month again, with both bars at zero.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        reset();
}

void CalendarPicker::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    reset();
}

void CalendarPicker::closeEvent(QCloseEvent *event)
{
    // Closing only hides, so the window and its registered targets stay for the next openFor.
    event->ignore();
    hide();
}

QIcon CalendarPicker::icon()
{
    // A small leaf of a wall calendar: a red binding over a grid of days.
    QPixmap leaf(16, 16);
    leaf.fill(Qt::transparent);
    {
        QPainter p(&leaf);
        p.fillRect(1, 2, 14, 13, Qt::white);
        p.fillRect(1, 2, 14, 4, QColor(190, 30, 30));
        p.setPen(QColor(60, 60, 60));
        p.drawRect(1, 2, 13, 12);
        // Twelve dots: three rows (y 8, 10, 12) by four columns (x 3, 6, 9, 12).
        for (int y = 8; y <= 12; y += 2)
            for (int x = 3; x <= 12; x += 3)
                p.drawPoint(x, y);
    }
    return QIcon(leaf);
}

QToolButton *CalendarPicker::openerButton(QWidget *parent)
{
    // Returned unconnected; whoever creates it connects its click.
    auto *button = new QToolButton(parent);
    button->setToolTip(QStringLiteral("Calendar"));
    button->setIcon(icon());
    button->setAutoRaise(true);
    return button;
}
