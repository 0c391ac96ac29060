// The calendar picker: month layouts, scrolling, today's mark, Reset,
// activation, and picking into the record's and the reminder's Date box.

#include "AppFixture.h"
#include "TestMain.h"
#include "WindowHelpers.h"

#include "app/MainWindow.h"
#include "app/ProgramSession.h"
#include "records/RecordCommands.h"
#include "reminders/CalendarPicker.h"
#include "reminders/Reminders.h"
#include "reminders/RemindersPanel.h"
#include "ui/AppState.h"
#include "ui/MainContext.h"
#include "ui/MainViews.h"
#include "ui/TextBox.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>

namespace {

// The cells shown, and the day numbers they carry.
QList<int> shownCells(const CalendarPicker &calendar)
{
    // Only visible cells count; a month's days fill one unbroken run of cells from its first
    // weekday, as monthLayouts checks.
    QList<int> cells;
    for (int i = 0; i < CalendarMonth::cellCount; ++i) {
        if (!calendar.dayCells[size_t(i)]->isHidden())
            cells << i;
    }
    return cells;
}

// Hidden cells are skipped so text left in them cannot match; returns -1 when no visible cell
// shows the day.
int cellShowing(const CalendarPicker &calendar, int day)
{
    for (int i = 0; i < CalendarMonth::cellCount; ++i) {
        const QLabel *cell = calendar.dayCells[size_t(i)];
        if (!cell->isHidden() && cell->text() == QString::number(day))
            return i;
    }
    return -1;
}

void clickCell(CalendarPicker &calendar, int cell)
{
    QTest::mouseClick(calendar.dayCells[size_t(cell)], Qt::LeftButton);
    // processEvents lets the click's handling, writing the date and hiding the picker, finish
    // before the caller checks.
    QCoreApplication::processEvents();
}

bool isMarked(const QLabel *cell)
{
    // A cell counts as marked only when it fills its background and draws its text in todayColor;
    // either one alone is not enough.
    return cell->autoFillBackground()
           && cell->palette().color(QPalette::WindowText) == CalendarPicker::todayColor();
}

} // namespace

class TestCalendar : public QObject
{
    Q_OBJECT

    AppState app;

private slots:
    void initTestCase()
    {
        // The standalone pickers below share this AppState, given a plain gray gradient once
        // before any test runs.
        app.grad = GradientBase::fromColor(QColor(128, 128, 128));
    }

    void monthLayouts_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("days");
        // first is the cell of day 1 with Sunday as cell 0; August 2026 starts on Saturday, cell
        // 6, so its 31 days run to cell 36, in the sixth row of seven.
        QTest::newRow("starts on Sunday") << QDate(2024, 12, 18) << 0 << 31;
        QTest::newRow("31 days from Saturday: sixth row") << QDate(2026, 8, 3) << 6 << 31;
        QTest::newRow("February, leap year") << QDate(2024, 2, 10) << 4 << 29;
        QTest::newRow("February, common year") << QDate(2026, 2, 10) << 0 << 28;
    }

    void monthLayouts()
    {
        QFETCH(QDate, today);
        QFETCH(int, first);
        QFETCH(int, days);
        // ScriptedClock fixes the picker's today while it is in scope.
        ScriptedClock clock(QDateTime(today, QTime(9, 0)));
        CalendarPicker calendar(app, nullptr, nullptr);
        calendar.show();
        QList<int> expected;
        for (int i = first; i < first + days; ++i)
            expected << i;
        QCOMPARE(shownCells(calendar), expected);
        QCOMPARE(calendar.dayCells[size_t(first)]->text(), QString("1"));
        QCOMPARE(calendar.dayCells[size_t(first + days - 1)]->text(), QString::number(days));
        // Today's cell is first + day - 1; for 18 December 2024 that is 0 + 18 - 1 = 17.
        QCOMPARE(calendar.markedCell(), first + today.day() - 1);
        QVERIFY(isMarked(calendar.dayCells[size_t(calendar.markedCell())]));
        // The month label is compared with C-locale month abbreviations, so the check does not
        // depend on the system locale.
        QCOMPARE(calendar.monthLabel->text(), QLocale::c().toString(today, "MMM"));
        QCOMPARE(calendar.yearLabel->text(), QString::number(today.year()));
    }

    // Months are counted from today; the day is kept where the month has it.
    void monthArithmetic_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("years");
        QTest::addColumn<int>("months");
        QTest::addColumn<QDate>("displayed");
        QTest::newRow("31 Jan + 1 month, leap year") << QDate(2024, 1, 31) << 0 << 1 << QDate(2024, 2, 29);
        QTest::newRow("31 Jan + 1 month, common year") << QDate(2025, 1, 31) << 0 << 1 << QDate(2025, 2, 28);
        QTest::newRow("31 Mar - 1 month") << QDate(2026, 3, 31) << 0 << -1 << QDate(2026, 2, 28);
        QTest::newRow("29 Feb + 1 year") << QDate(2024, 2, 29) << 1 << 0 << QDate(2025, 2, 28);
        // Dec 2026 moved -2 years and +3 months is Mar 2025; day 12 exists there and is kept.
        QTest::newRow("a day that exists is kept") << QDate(2026, 12, 12) << -2 << 3 << QDate(2025, 3, 12);
        // -1500 years and -1500 months, which is 125 more years, take 2026 to 401, still December
        // 12.
        QTest::newRow("far ends of the bars") << QDate(2026, 12, 12) << -1500 << -1500 << QDate(401, 12, 12);
    }

    void monthArithmetic()
    {
        QFETCH(QDate, today);
        QFETCH(int, years);
        QFETCH(int, months);
        QFETCH(QDate, displayed);
        ScriptedClock clock(QDateTime(today, QTime(9, 0)));
        CalendarPicker calendar(app, nullptr, nullptr);
        calendar.show();
        calendar.yearScroll->setValue(years);
        calendar.monthScroll->setValue(months);
        QCOMPARE(calendar.month().displayedDate(), displayed);
        QCOMPARE(calendar.month().monthStart(), QDate(displayed.year(), displayed.month(), 1));
        // None of these displayed months is today's, so no cell is marked.
        QCOMPARE(calendar.markedCell(), -1);
    }

    // A year on and twelve months back is today's month again, marked; any
    // other month has no mark and leaves the status line alone.
    void todayIsMarkedOnlyInTodaysMonth()
    {
        ScriptedClock clock; // Saturday 12 December 2026
        CalendarPicker calendar(app, nullptr, nullptr);
        // Before showing, the status line holds the placeholder; showing writes today's date.
        QCOMPARE(calendar.statusLine->text(), QString("Today Date"));
        calendar.show();
        QCOMPARE(calendar.statusLine->text(), QString("Sat Dec 12, 2026"));
        // The placeholder is restored so the test can see whether moving to another month rewrites
        // the status line.
        calendar.setStatusText(QStringLiteral("Today Date"));

        calendar.yearScroll->setValue(1);
        QCOMPARE(calendar.yearLabel->text(), QString("2027"));
        QCOMPARE(calendar.markedCell(), -1);
        for (const QLabel *cell : calendar.dayCells)
            QVERIFY(!isMarked(cell));
        QCOMPARE(calendar.statusLine->text(), QString("Today Date"));

        // -12 months cancels the +1 year, back to December 2026.
        calendar.monthScroll->setValue(-12);
        QCOMPARE(calendar.monthLabel->text(), QString("Dec"));
        QCOMPARE(calendar.yearLabel->text(), QString("2026"));
        const int cell = cellShowing(calendar, 12);
        QCOMPARE(calendar.markedCell(), cell);
        QVERIFY(isMarked(calendar.dayCells[size_t(cell)]));
        QCOMPARE(calendar.statusLine->text(), QString("Sat Dec 12, 2026"));
    }

    // Enter presses the hidden Reset button; closing only hides, and the
    // next opening starts at today's month.
    void enterResetsAndCloseOnlyHides()
    {
        ScriptedClock clock;
        CalendarPicker calendar(app, nullptr, nullptr);
        QVERIFY(WindowHelpers::showActive(&calendar));
        calendar.monthScroll->setValue(5);
        calendar.yearScroll->setValue(-3);
        // From December 2026, +5 months and -3 years give May 2024.
        QCOMPARE(calendar.monthLabel->text(), QString("May"));
        QTest::keyClick(&calendar, Qt::Key_Return);
        QCOMPARE(calendar.monthScroll->value(), 0);
        QCOMPARE(calendar.yearScroll->value(), 0);
        QCOMPARE(calendar.month().displayedDate(), clock.today());
        QVERIFY(calendar.markedCell() >= 0);

        calendar.monthScroll->setValue(2);
        // close() returns false: the picker refuses the close and hides instead.
        QVERIFY(!calendar.close());
        QVERIFY(calendar.isHidden());
        // openFor stores its target in the shared AppState's calendarTarget.
        calendar.openFor(CalendarPicker::recordDate());
        QVERIFY(calendar.isVisible());
        QCOMPARE(calendar.month().displayedDate(), clock.today());
        QCOMPARE(app.calendarTarget, CalendarPicker::recordDate());
    }

    // Leaving for another window and coming back shows today's month again.
    void activationReturnsToTodaysMonth()
    {
        ScriptedClock clock;
        QWidget other;
        other.resize(200, 100);
        CalendarPicker calendar(app, nullptr, nullptr);
        QVERIFY(WindowHelpers::showActive(&calendar));
        calendar.monthScroll->setValue(-4);
        // -4 months from December is August.
        QCOMPARE(calendar.monthLabel->text(), QString("Aug"));
        QVERIFY(WindowHelpers::showActive(&other));
        QVERIFY(WindowHelpers::showActive(&calendar));
        QCOMPARE(calendar.monthLabel->text(), QString("Dec"));
        QCOMPARE(calendar.monthScroll->value(), 0);
        QVERIFY(calendar.markedCell() >= 0);
    }

    // Through the main window: the reminder's calendar button fills only the
    // reminder's Date box; the record's fills the record's.
    void picksIntoTheBoxThatOpenedIt()
    {
        AppFixture fixture({QStringLiteral(
            "INSERT INTO Notes (Description, Date) VALUES ('Dentist', '3/1/2026')")});
        fixture.start();
        MainWindow &window = fixture.window();
        MainContext &ctx = fixture.ctx();
        QVERIFY(WindowHelpers::showActive(&window));
        // Loaded hidden by the load sequence, its status line set.
        CalendarPicker &calendar = window.calendar();
        QVERIFY(calendar.isHidden());
        QCOMPARE(calendar.statusLine->text(), QString("Today Date"));

        RemindersPanel &panel = window.remindersPanel();
        window.views().showView(MainViews::Reminders);
        // Adding a reminder gives the panel a Date box for the calendar to fill.
        window.reminders().add();
        panel.calendarButton->click();
        QVERIFY(calendar.isVisible());
        // Day 5 of December 2024 is written month/day/year without leading zeros.
        calendar.yearScroll->setValue(-2); // December 2024
        clickCell(calendar, cellShowing(calendar, 5));
        QVERIFY(calendar.isHidden());
        TextBox *reminderDate = panel.entryBoxes[RemindersPanel::Date];
        QCOMPARE(reminderDate->text(), QString("12/5/2024"));
        QCOMPARE(ctx.fieldBox[RecordField::Date]->text(), QString("3/1/2026"));
        // After picking, the focus returns to the box that opened the picker.
        QCOMPARE(QApplication::focusWidget(), reminderDate->editor());

        window.dateCalendarButton->click();
        QVERIFY(calendar.isVisible());
        QCOMPARE(calendar.monthLabel->text(), QString("Dec")); // today's month again
        // -9 months from December 2026 is March 2026.
        calendar.monthScroll->setValue(-9); // March 2026
        clickCell(calendar, cellShowing(calendar, 17));
        QCOMPARE(ctx.fieldBox[RecordField::Date]->text(), QString("3/17/2026"));
        QCOMPARE(reminderDate->text(), QString("12/5/2024"));
        // The focus widget is checked only once the main window is active again, because the
        // picker was active until the pick.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(), ctx.fieldBox[RecordField::Date]->editor());
    }

    // The keyboard picks a day too: Space on the calendar button opens it
    // with today framed; the arrows move within the month and stop at its
    // ends, Page Down keeps the day in the next month, Space writes it.
    void keyboardPicksADay()
    {
        AppFixture fixture;
        fixture.start();
        MainWindow &window = fixture.window();
        QVERIFY(WindowHelpers::showActive(&window));
        CalendarPicker &calendar = window.calendar();
        window.dateCalendarButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window.dateCalendarButton, Qt::Key_Space);
        QVERIFY(QTest::qWaitForWindowActive(&calendar));
        // The keyboard's cell is the one drawn with a Box frame; exactly one cell must have it.
        const auto framed = [&] {
            QList<int> cells;
            for (int i = 0; i < CalendarMonth::cellCount; ++i)
                if (calendar.dayCells[size_t(i)]->frameShape() == QFrame::Box)
                    cells << i;
            return cells;
        };
        QCOMPARE(calendar.keyboardCell(), cellShowing(calendar, 12)); // the scripted today
        QCOMPARE(framed(), QList<int>{calendar.keyboardCell()});
        // Each pair is a key and the day framed after it. Up from 6 and Down from 27 would leave
        // the month, so they stay put, while Right moves to the next day.
        const std::pair<Qt::Key, int> steps[] = {{Qt::Key_Right, 13}, {Qt::Key_Down, 20}, {Qt::Key_Up, 13},
                                                 {Qt::Key_Up, 6}, {Qt::Key_Up, 6}, {Qt::Key_Down, 13},
                                                 {Qt::Key_Down, 20}, {Qt::Key_Down, 27}, {Qt::Key_Down, 27},
                                                 {Qt::Key_Right, 28}};
        for (const auto &[key, day] : steps) {
            QTest::keyClick(&calendar, key);
            QCOMPARE(calendar.keyboardCell(), cellShowing(calendar, day));
        }
        // Page Down keeps day 28 in January 2027, so Space writes 1/28/2027.
        QTest::keyClick(&calendar, Qt::Key_PageDown);
        QCOMPARE(calendar.monthLabel->text(), QString("Jan"));
        QCOMPARE(calendar.keyboardCell(), cellShowing(calendar, 28));
        QCOMPARE(framed(), QList<int>{calendar.keyboardCell()});
        QTest::keyClick(&calendar, Qt::Key_Space);
        QVERIFY(calendar.isHidden());
        QCOMPARE(fixture.ctx().fieldBox[RecordField::Date]->text(), QString("1/28/2027"));
    }

    // A reload of the main window hides the calendar with the old window.
    void reloadHidesTheCalendar()
    {
        AppFixture fixture;
        fixture.start();
        MainWindow &window = fixture.window();
        // The reload may delete the calendar along with the old window, so a QPointer watches it.
        QPointer<CalendarPicker> calendar = &window.calendar();
        window.dateCalendarButton->click();
        QVERIFY(calendar->isVisible());
        window.commands().toolbarClick(RecordCommands::Refresh);
        QVERIFY(calendar.isNull() || calendar->isHidden());
        QVERIFY(&fixture.window() != nullptr);
        // The window built by the reload starts with its own calendar hidden.
        QVERIFY(fixture.window().calendar().isHidden());
    }
};

LARKSPEN_TEST_MAIN(TestCalendar)
#include "tst_calendar.moc"
