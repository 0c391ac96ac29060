// Reminders: the start-up today check, Today's, the entry panel's time
// rules, Add / Edit / Update / Exit, Delete, Find and the grid's columns,
// on a real database through the main window.

#include "AppFixture.h"
#include "TestMain.h"
#include "WindowHelpers.h"

#include "app/MainWindow.h"
#include "db/DbPassword.h"
#include "reminders/Reminders.h"
#include "reminders/RemindersPanel.h"
#include "ui/MainContext.h"
#include "ui/MainViews.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

namespace {

// Friday 5 December 2026, written both ways, two other days, and no date.
const QStringList someReminders = {
    QStringLiteral("INSERT INTO Reminders (Description, Date, Time) VALUES "
                   "('Dentist', '12/6/2026', '09 AM'),"
                   "('Call bank', '12/05/2026', '07:30 PM'),"
                   "('Pay rent', '12/5/2026', '11 AM'),"
                   "('Renew passport', '1/3/2027', NULL),"
                   "('Someday', NULL, NULL)"),
};
const QDateTime fifthOfDecember(QDate(2026, 12, 5), QTime(8, 0));

QStringList descriptionsShown(MainContext &ctx)
{
    Recordset &rs = *ctx.reminderList;
    QStringList out;
    for (int row = 0; row < rs.recordCount(); ++row)
        out << rs.valueAt(row, rs.fieldIndex(QStringLiteral("Description"))).toString();
    return out;
}

// Each stored reminder as "Description|Date|Time", Null as "-".
QStringList stored(AppFixture &app)
{
    Connection connection;
    connection.open(app.databasePath(), DbPassword::defaultValue());
    Recordset rs;
    rs.open(QStringLiteral("Select Description, Date, Time from Reminders order by ID"), connection);
    QStringList out;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        QStringList fields;
        for (int i = 0; i < 3; ++i)
            fields << (rs.value(i).isNull() ? QStringLiteral("-") : rs.value(i).toString());
        out << fields.join(u'|');
    }
    return out;
}

// Twips become whole pixels, so designed distances may be a pixel off.
bool nearly(int pixels, int expected)
{
    return qAbs(pixels - expected) <= 1;
}

void type(TextBox *box, const QString &keys)
{
    QTest::keyClicks(box->editor(), keys);
}

} // namespace

class TestReminders : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    RemindersPanel &panel() { return app->window().remindersPanel(); }
    Reminders &reminders() { return app->window().reminders(); }
    TextBox *box(int index) { return panel().entryBoxes[size_t(index)]; }

    void startWith(const QStringList &sql, const QDateTime &now = fifthOfDecember)
    {
        app = std::make_unique<AppFixture>(sql);
        app->clock.setNow(now);
        app->start();
        QVERIFY(WindowHelpers::showActive(&app->window()));
    }

private slots:
    void cleanup() { app.reset(); }

    // At start-up today's reminders, with or without leading zeros, are
    // the list, shown in the Reminders view with Today's on.
    void startWithRemindersForToday()
    {
        startWith(someReminders);
        MainContext &ctx = app->ctx();
        QCOMPARE(descriptionsShown(ctx), QStringList({"Call bank", "Pay rent"}));
        QVERIFY(reminders().isTodaysOn());
        QVERIFY(ctx.remindersPanel->isVisible());
        QVERIFY(!ctx.picturePanel->isVisible());
        QVERIFY(panel().reminderGrid->isVisible());
        QCOMPARE(panel().reminderGrid->model()->rowCount(), 2);
    }

    void startWithoutRemindersForToday()
    {
        startWith(someReminders, QDateTime(QDate(2026, 12, 4), QTime(8, 0)));
        MainContext &ctx = app->ctx();
        QCOMPARE(ctx.reminderList->recordCount(), 5);
        QVERIFY(ctx.reminderList->filter().isEmpty());
        QCOMPARE(ctx.reminderList->sort(), QString("Date,Time"));
        QVERIFY(!reminders().isTodaysOn());
        QVERIFY(!ctx.remindersPanel->isVisible());
        QVERIFY(ctx.picturePanel->isVisible());
    }

    // Today's twice: all reminders by date and time, then today's again.
    void todaysToggles()
    {
        startWith(someReminders);
        MainContext &ctx = app->ctx();
        panel().buttons[RemindersPanel::Todays]->click();
        QVERIFY(!reminders().isTodaysOn());
        QCOMPARE(descriptionsShown(ctx),
                 QStringList({"Someday", "Call bank", "Pay rent", "Dentist", "Renew passport"}));
        panel().buttons[RemindersPanel::Todays]->click();
        QVERIFY(reminders().isTodaysOn());
        QCOMPARE(descriptionsShown(ctx), QStringList({"Call bank", "Pay rent"}));
    }

    // What the hour, minute and AM/PM boxes store as Time.
    void timeTexts_data()
    {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<bool>("pm");
        QTest::addColumn<QString>("time");
        QTest::newRow("7:30 PM") << "7" << "30" << true << "07:30 PM";
        QTest::newRow("11 AM, no minutes") << "11" << "" << false << "11 AM";
        QTest::newRow("no hour: Null, even with PM") << "" << "" << true << "-";
        QTest::newRow("one-digit minutes are padded") << "9" << "5" << false << "09:05 AM";
    }

    void timeTexts()
    {
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(bool, pm);
        QFETCH(QString, time);
        startWith({});
        reminders().add();
        QVERIFY(panel().isEntryShown());
        QCOMPARE(QApplication::focusWidget(), box(RemindersPanel::Description)->editor());
        type(box(RemindersPanel::Description), QStringLiteral("Meeting"));
        type(box(RemindersPanel::Hour), hour);
        type(box(RemindersPanel::Minute), minute);
        QCOMPARE(box(RemindersPanel::AmPm)->text(), QString("AM"));
        if (pm)
            QTest::mouseClick(box(RemindersPanel::AmPm)->editor(), Qt::LeftButton);
        QCOMPARE(box(RemindersPanel::AmPm)->text(), QString(pm ? "PM" : "AM"));
        panel().okButton->click();
        QVERIFY(!panel().isEntryShown());
        QVERIFY(!reminders().addingReminder);
        QCOMPARE(stored(*app), QStringList({"Meeting|-|" + time}));
    }

    // Hours outside 1 to 12 empty the hour and the minutes; minutes
    // outside 1 to 59 empty the minutes.
    void entryRules_data()
    {
        QTest::addColumn<QString>("hourAfter");   // typed over the hour "1"
        QTest::addColumn<QString>("minuteAfter"); // typed over the minutes "30"
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::newRow("hour 13") << "13" << "" << "" << "";
        QTest::newRow("hour 0") << "0" << "" << "" << "";
        QTest::newRow("minute 60") << "" << "60" << "1" << "";
        QTest::newRow("minute 00") << "" << "00" << "1" << "";
        QTest::newRow("hour 12, minute 59") << "12" << "59" << "12" << "59";
        QTest::newRow("letters are not taken") << "x" << "y" << "1" << "30";
    }

    void entryRules()
    {
        QFETCH(QString, hourAfter);
        QFETCH(QString, minuteAfter);
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        startWith({});
        reminders().add();
        type(box(RemindersPanel::Hour), QStringLiteral("1"));
        type(box(RemindersPanel::Minute), QStringLiteral("30"));
        QCOMPARE(box(RemindersPanel::Minute)->text(), QString("30"));
        if (!minuteAfter.isEmpty()) {
            static_cast<QLineEdit *>(box(RemindersPanel::Minute)->editor())->selectAll();
            type(box(RemindersPanel::Minute), minuteAfter);
        }
        if (!hourAfter.isEmpty()) {
            static_cast<QLineEdit *>(box(RemindersPanel::Hour)->editor())->selectAll();
            type(box(RemindersPanel::Hour), hourAfter);
        }
        QCOMPARE(box(RemindersPanel::Hour)->text(), hour);
        QCOMPARE(box(RemindersPanel::Minute)->text(), minute);
    }

    // A click on the minutes with no hour goes to the hour instead.
    void minutesNeedAnHour()
    {
        startWith({});
        reminders().add();
        QTest::mouseClick(box(RemindersPanel::Minute)->editor(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), box(RemindersPanel::Hour)->editor());
        // Update without a Description does nothing; the panel stays.
        panel().okButton->click();
        QVERIFY(panel().isEntryShown());
        QVERIFY(stored(*app).isEmpty());
    }

    // Edit fills the boxes from the current reminder and Update rewrites it.
    // A time saved without minutes ("07 PM") has no colon: its hour is the
    // text before the blank, no minutes, and its AM/PM.
    void editRewritesTheCurrentReminder_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("amPm");
        QTest::newRow("with minutes") << "07:30 PM" << "07" << "30" << "PM";
        QTest::newRow("without a colon") << "07 PM" << "07" << "" << "PM";
    }

    void editRewritesTheCurrentReminder()
    {
        QFETCH(QString, time);
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(QString, amPm);
        startWith({QStringLiteral("INSERT INTO Reminders (Description, Date, Time, Comment) "
                                  "VALUES ('Dinner', '12/20/2026', '%1', 'Book a table')").arg(time)});
        panel().buttons[RemindersPanel::Edit]->click();
        QVERIFY(panel().isEntryShown());
        QCOMPARE(box(RemindersPanel::Description)->text(), QString("Dinner"));
        QCOMPARE(box(RemindersPanel::Date)->text(), QString("12/20/2026"));
        QCOMPARE(box(RemindersPanel::Comment)->text(), QString("Book a table"));
        QCOMPARE(box(RemindersPanel::Hour)->text(), hour);
        QCOMPARE(box(RemindersPanel::Minute)->text(), minute);
        QCOMPARE(box(RemindersPanel::AmPm)->text(), amPm);
        // Exit sits 50 twips in from the right edge, Update 50 twips left of it.
        QWidget *entry = panel().entryPanel;
        QVERIFY(nearly(panel().cancelButton->geometry().right() + 1, entry->width() - Twips::toPixels(50)));
        QVERIFY(nearly(panel().okButton->geometry().right() + 1, panel().cancelButton->x() - Twips::toPixels(50)));

        panel().okButton->click();
        QCOMPARE(stored(*app), QStringList({"Dinner|12/20/2026|" + time}));
        panel().buttons[RemindersPanel::Edit]->click();
        box(RemindersPanel::Date)->clear();
        panel().okButton->click();
        QCOMPARE(stored(*app), QStringList({"Dinner|-|" + time}));
    }

    // Add has a key of its own, from wherever the keyboard is in the window
    // while the reminder list shows; it opens the entry form at Description.
    void addByItsKey()
    {
        startWith({});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_4, Qt::ControlModifier);
        app->ctx().fieldBox[RecordField::Description]->setFocus();
        QCOMPARE(panel().buttons[RemindersPanel::Add]->toolTip(), QStringLiteral("Add (Alt+A)"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        QVERIFY(QTest::qWaitFor([&] { return panel().isEntryShown(); }));
        QVERIFY(QTest::qWaitFor([&] {
            return QApplication::focusWidget() == box(RemindersPanel::Description)->editor();
        }));
    }

    // The entry form by keyboard alone: Add by Space, Tab round its
    // controls in the order they read (Shift+Tab the other way), each stop
    // where the user sees it; Return updates, Escape exits (and does not
    // refresh the window, the key's meaning elsewhere), and the keyboard is
    // back in the list.
    void entryFormByKeyboard()
    {
        startWith({});
        MainWindow *window = &app->window();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_4, Qt::ControlModifier);
        QToolButton *addButton = panel().buttons[RemindersPanel::Add];
        addButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(addButton, Qt::Key_Space);
        QVERIFY(panel().isEntryShown());
        using P = RemindersPanel;
        const QList<QWidget *> order = {box(P::Description)->editor(), box(P::Date)->editor(),
                                        panel().calendarButton, box(P::Hour)->editor(),
                                        box(P::Minute)->editor(), box(P::AmPm)->editor(),
                                        box(P::Comment)->editor(), panel().okButton, panel().cancelButton};
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            QList<QWidget *> visited;
            for (int step = 0; step <= order.size(); ++step) {
                QWidget *focus = QApplication::focusWidget();
                visited << focus;
                QVERIFY(focus && focus->isVisible() && panel().entryPanel->isAncestorOf(focus));
                if (auto *button = qobject_cast<QToolButton *>(focus))
                    QVERIFY2(!button->autoRaise(), "the button the keyboard is on shows it");
                if (step < order.size())
                    QTest::keyClick(focus, key);
            }
            QList<QWidget *> expected = order;
            if (key == Qt::Key_Backtab)
                std::reverse(expected.begin() + 1, expected.end());
            expected << expected.first();
            QCOMPARE(visited, expected);
        }

        type(box(P::Description), QStringLiteral("Dentist"));
        type(box(P::Hour), QStringLiteral("9"));
        QTest::keyClick(box(P::Comment)->editor(), Qt::Key_Return); // a new line, no update
        QVERIFY(panel().isEntryShown());
        QTest::keyClick(box(P::Hour)->editor(), Qt::Key_Return);
        QVERIFY(!panel().isEntryShown());
        QCOMPARE(stored(*app), QStringList({"Dentist|-|09 AM"}));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel().reminderGrid));

        panel().buttons[P::Add]->click();
        type(box(P::Description), QStringLiteral("Never saved"));
        QTest::keyClick(box(P::Description)->editor(), Qt::Key_Escape);
        QVERIFY(!panel().isEntryShown());
        QCOMPARE(&app->window(), window);
        QCOMPARE(stored(*app), QStringList({"Dentist|-|09 AM"}));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel().reminderGrid));

        // Ctrl+Return updates from the Comment; Return on Exit exits.
        panel().buttons[P::Add]->click();
        type(box(P::Description), QStringLiteral("Call bank"));
        QTest::keyClick(box(P::Comment)->editor(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(stored(*app).size(), 2);
        panel().buttons[P::Add]->click();
        panel().cancelButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(panel().cancelButton, Qt::Key_Return);
        QVERIFY(!panel().isEntryShown());
        QCOMPARE(stored(*app).size(), 2);
    }

    // Exit abandons an Add: the list is reopened, the place kept.
    void exitDiscardsTheEntry()
    {
        startWith(someReminders);
        panel().buttons[RemindersPanel::Todays]->click(); // all of them
        MainContext &ctx = app->ctx();
        ctx.reminderList->setAbsolutePosition(3);
        reminders().add();
        type(box(RemindersPanel::Description), QStringLiteral("Never saved"));
        panel().cancelButton->click();
        QVERIFY(!panel().isEntryShown());
        QVERIFY(!reminders().addingReminder);
        QCOMPARE(stored(*app).size(), 5);
        QCOMPARE(ctx.reminderList->recordCount(), 5);
        QCOMPARE(ctx.reminderList->sort(), QString("Date"));
        QCOMPARE(ctx.reminderList->absolutePosition(), 3);
        QCOMPARE(panel().reminderGrid->currentIndex().row(), 2);
    }

    void deleteAsksFirst()
    {
        startWith(someReminders);
        MainContext &ctx = app->ctx();
        app->dialogs.answerButton(QMessageBox::No);
        panel().buttons[RemindersPanel::Delete]->click();
        QCOMPARE(app->dialogs.questions().last().text, QString("Delete Selected Reminder?"));
        QCOMPARE(app->dialogs.questions().last().icon, QMessageBox::Critical);
        QCOMPARE(stored(*app).size(), 5);
        app->dialogs.answerButton(QMessageBox::Yes);
        panel().buttons[RemindersPanel::Delete]->click();
        QCOMPARE(stored(*app).size(), 4);
        QVERIFY(!stored(*app).contains("Call bank|12/05/2026|07:30 PM"));
        QCOMPARE(descriptionsShown(ctx), QStringList({"Pay rent"}));
        QCOMPARE(ctx.reminderList->currentIndex(), 0);
    }

    // The find box: a click clears "Find"; typing moves to the first
    // reminder whose Description contains the text, apostrophes included.
    void findMovesToAMatch()
    {
        startWith(someReminders + QStringList{QStringLiteral(
            "INSERT INTO Reminders (Description) VALUES ('Mom''s birthday')")});
        MainContext &ctx = app->ctx();
        panel().buttons[RemindersPanel::Todays]->click();
        TextBox *search = panel().findBox;
        QCOMPARE(search->text(), QString("Find"));
        QTest::mouseClick(search->editor(), Qt::LeftButton);
        QVERIFY(search->isEmpty());
        type(search, QStringLiteral("PASS"));
        QCOMPARE(ctx.reminderList->value(QStringLiteral("Description")).toString(), QString("Renew passport"));
        QCOMPARE(panel().reminderGrid->currentIndex().row(), ctx.reminderList->currentIndex());
        search->clear();
        type(search, QStringLiteral("mom's"));
        QCOMPARE(ctx.reminderList->value(QStringLiteral("Description")).toString(), QString("Mom's birthday"));
    }

    void gridColumns()
    {
        startWith(someReminders);
        QTableView *grid = panel().reminderGrid;
        Recordset &rs = *app->ctx().reminderList;
        QVERIFY(grid->isColumnHidden(rs.fieldIndex(QStringLiteral("ID"))));
        const std::pair<const char *, double> widths[] = {
            {"Description", 3200}, {"Time", 1000}, {"Comment", 4000}};
        for (const auto &[name, twips] : widths) {
            const int column = rs.fieldIndex(QString::fromLatin1(name));
            QVERIFY(!grid->isColumnHidden(column));
            QCOMPARE(grid->columnWidth(column), Twips::toPixels(twips));
        }
        // The Date column shows a whole date, in whatever font the grid has.
        const int date = rs.fieldIndex(QStringLiteral("Date"));
        QVERIFY(grid->columnWidth(date) >= Twips::toPixels(1000));
        QVERIFY(grid->columnWidth(date) > grid->fontMetrics().horizontalAdvance(QStringLiteral("12/28/2026")) + 4);

        // Tab leaves the grid; left after a move into its far columns, the
        // grid shows its first columns again.
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, rs.fieldIndex(QStringLiteral("Comment"))));
        QVERIFY(grid->horizontalScrollBar()->value() > 0);
        QTest::keyClick(grid, Qt::Key_Tab);
        QVERIFY(!grid->hasFocus());
        QCOMPARE(grid->horizontalScrollBar()->value(), 0);
        // Adding a row resets the grid's model; the settings stay.
        reminders().add();
        type(box(RemindersPanel::Description), QStringLiteral("New one"));
        panel().okButton->click();
        QVERIFY(grid->isColumnHidden(rs.fieldIndex(QStringLiteral("ID"))));
        QCOMPARE(grid->columnWidth(rs.fieldIndex(QStringLiteral("Comment"))), Twips::toPixels(4000));
    }

    // The view's layout: caption, grid below it, the buttons along the top
    // right with Today's 100 twips from the edge.
    void viewLayout()
    {
        startWith(someReminders);
        MainContext &ctx = app->ctx();
        QCOMPARE(ctx.remindersPanel->geometry(), MainViews::viewRect(ctx));
        RemindersPanel &p = panel();
        QCOMPARE(p.viewCaption->pos(), QPoint(Twips::toPixels(100), Twips::toPixels(100)));
        QVERIFY(nearly(p.reminderGrid->y(), p.viewCaption->geometry().bottom() + 1 + Twips::toPixels(100)));
        QVERIFY(nearly(p.buttons[RemindersPanel::Todays]->geometry().right() + 1,
                       ctx.remindersPanel->width() - Twips::toPixels(100)));
        for (auto [right, left] : {std::pair{RemindersPanel::Todays, RemindersPanel::Delete},
                                   std::pair{RemindersPanel::Delete, RemindersPanel::Edit},
                                   std::pair{RemindersPanel::Edit, RemindersPanel::Add}}) {
            QVERIFY(p.buttons[size_t(left)]->x() < p.buttons[size_t(right)]->x());
            QCOMPARE(p.buttons[size_t(left)]->y(), Twips::toPixels(50));
        }
        QCOMPARE(p.findBox->y(), Twips::toPixels(70));
        QVERIFY(p.findBox->geometry().right() < p.buttons[RemindersPanel::Add]->x());
    }
};

LARKSPEN_TEST_MAIN(TestReminders)
#include "tst_reminders.moc"
