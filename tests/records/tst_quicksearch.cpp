/*
 * Drives the quick-search bar, the category filter and the record counter against a fixture
 * database of eight notes. Tests set the field label and the search box text directly. They then
 * read the Description box, the RecID box and the counter to see which record became current;
 * 'Records' with an empty RecID means no row is current. Showing and hiding the bar is driven by
 * mouse moves sent to the toolbar and by a scripted clock that is advanced by hand, with
 * hideTick() called directly, so nothing really waits. The filter tests check the recordset's row
 * count and where the current record lands when filtering is turned off.
 */
#include "AppFixture.h"
#include "TestMain.h"
#include "WindowHelpers.h"

#include "app/MainWindow.h"
#include "records/CategoryFilter.h"
#include "records/QuickSearch.h"
#include "records/RecordCommands.h"
#include "records/RecordForm.h"
#include "ui/MainContext.h"
#include "ui/PaintedSurface.h"
#include "ui/TextBox.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

namespace {

// IDs are given so that RecID 12 and 112 both exist.
const QStringList records = {
    QStringLiteral("INSERT INTO Notes (ID, Description, Category, Comment) VALUES "
                   "(1, 'Smith John', 'Work', 'met at the smithfield market')"),
    QStringLiteral("INSERT INTO Notes (ID, Description, Category) VALUES (2, 'O''Brien', 'Kid''s Club')"),
    QStringLiteral("INSERT INTO Notes (ID, Description, Category) VALUES (3, 'Jones', 'Work')"),
    QStringLiteral("INSERT INTO Notes (ID, Description, Category) VALUES (4, 'Smithers', 'Bank')"),
    QStringLiteral("INSERT INTO Notes (ID, Description, Category) VALUES (5, 'Adams', 'Work')"),
    QStringLiteral("INSERT INTO Notes (ID, Description, Category) VALUES (6, 'Blacksmith', 'Home')"),
    QStringLiteral("INSERT INTO Notes (ID, Description, Category) VALUES (12, 'Twelve', 'Home')"),
    QStringLiteral("INSERT INTO Notes (ID, Description, Category) VALUES (112, 'Baker', 'Work')"),
};

// Reads the Description box of the form, which is empty when no record is current.
QString description(AppFixture &app)
{
    return app.ctx().fieldBox[RecordField::Description]->text();
}

// The counter reads 'Record n / m' for a current row and just 'Records' otherwise.
QString counter(AppFixture &app)
{
    return app.ctx().recordCounter->text();
}

// Sends a synthetic mouse move at the given x and height 5, in toolbar coordinates. The toolbar's
// hover handling runs without moving the real pointer.
void moveOverToolbar(MainContext &ctx, int x)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 5), ctx.toolBar->mapToGlobal(QPointF(x, 5)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ctx.toolBar, &move);
}

} // namespace

class TestQuickSearch : public QObject
{
    Q_OBJECT
private slots:
    void searchFindsFirstMatch_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found"); // empty: nothing found
        QTest::addColumn<QString>("label");
        // The label starts as 'Search'. The first search then searches Description, and the label
        // changes to show that field.
        QTest::newRow("first search searches Description") << "Search" << "smi" << "Smith John" << "Description";
        QTest::newRow("case and place do not matter") << "Description" << "SMITHE" << "Smithers" << "Description";
        QTest::newRow("apostrophe") << "Description" << "o'brien" << "O'Brien" << "Description";
        QTest::newRow("chosen field") << "Category" << "bank" << "Smithers" << "Category";
        QTest::newRow("inside a long text") << "Comment" << "smithfield" << "Smith John" << "Comment";
        // RecID matches whole numbers only: '12' finds 12, not 112, and surrounding blanks are
        // ignored. Text that is not a number, even with a quote in it, finds nothing and raises no
        // dialog.
        QTest::newRow("RecID is exact") << "RecID" << "12" << "Twelve" << "RecID";
        QTest::newRow("RecID with blanks") << "RecID" << " 112 " << "Baker" << "RecID";
        QTest::newRow("RecID no number") << "RecID" << "1x" << "" << "RecID";
        QTest::newRow("RecID quote") << "RecID" << "1'" << "" << "RecID";
        QTest::newRow("no match") << "Description" << "zzz" << "" << "Description";
    }
    void searchFindsFirstMatch()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, found);
        QFETCH(QString, label);
        AppFixture app(records);
        app.start();
        QuickSearch &search = app.window().quickSearch();
        // Standing on the last record: a failed search must not show it as found.
        app.window().commands().navigate(RecordCommands::Last);
        // Setting the label picks the field to search. The search box text is set after it, so the
        // search runs with that field.
        search.fieldLabel->setText(field);
        search.searchBox->setText(text);
        QCOMPARE(search.fieldLabel->text(), label);
        QCOMPARE(description(app), found);
        if (found.isEmpty()) {
            // A failed search leaves no current row: the RecID box is empty and the counter shows
            // its bare text.
            QVERIFY(app.ctx().fieldBox[RecordField::Id]->isEmpty());
            QCOMPARE(counter(app), QString("Records"));
        } else {
            // Column 0 of the recordset is the ID, so the form must show the row that the
            // recordset stands on.
            QCOMPARE(app.ctx().fieldBox[RecordField::Id]->text(), app.ctx().records->value(0).toString());
        }
        // No question box may appear, whether a record was found or not.
        QVERIFY(app.dialogs.questions().isEmpty());
    }

    // 'smith' matches records 1, 4 and 6 in Description. Blacksmith counts because the match may
    // sit anywhere in the text, and it stands at position 6 of 8.
    void findNextWalksTheMatchesThenStartsOver()
    {
        AppFixture app(records);
        app.start();
        QuickSearch &search = app.window().quickSearch();
        search.searchBox->setText(QStringLiteral("smith"));
        QCOMPARE(description(app), QString("Smith John"));
        search.findNext();
        QCOMPARE(description(app), QString("Smithers"));
        search.findNext();
        QCOMPARE(description(app), QString("Blacksmith"));
        QCOMPARE(counter(app), QString("Record 6 / 8"));
        // Past the last match findNext shows no record, and the call after that wraps round to the
        // first match.
        search.findNext();
        QCOMPARE(description(app), QString());
        QCOMPARE(counter(app), QString("Records"));
        search.findNext();
        QCOMPARE(description(app), QString("Smith John"));
        search.findNext();
        QCOMPARE(description(app), QString("Smithers"));
        // Typing again searches from the first record.
        search.searchBox->setText(QStringLiteral("smit"));
        QCOMPARE(description(app), QString("Smith John"));
    }

    void matchIsSelectedInTheLastClickedBox()
    {
        AppFixture app(records);
        app.start();
        MainContext &ctx = app.ctx();
        QuickSearch &search = app.window().quickSearch();
        QTest::mouseClick(ctx.fieldBox[RecordField::Comment]->editor(), Qt::LeftButton);
        // Clicking into the Comment box makes it the last clicked box, with index 4.
        QCOMPARE(ctx.currentFieldIndex, 4);
        search.fieldLabel->setText(QStringLiteral("Comment"));
        search.searchBox->setText(QStringLiteral("SMITHF"));
        // The selection shows the text as stored in the box, in its own case, not as it was typed.
        QCOMPARE(ctx.fieldBox[RecordField::Comment]->selectedText(), QString("smithf"));
        search.searchBox->setText(QStringLiteral("market"));
        QCOMPARE(ctx.fieldBox[RecordField::Comment]->selectedText(), QString("market"));
        // A box without the text keeps no selection.
        QTest::mouseClick(ctx.fieldBox[RecordField::Category]->editor(), Qt::LeftButton);
        // The search still runs in Comment, but the clicked Category box holds 'Work', which has
        // no 'the'.
        search.searchBox->setText(QStringLiteral("the"));
        QCOMPARE(ctx.fieldBox[RecordField::Category]->selectedText(), QString());
    }

    // From Baker, the filter keeps the four Work records. Clearing the search box goes to the
    // first of those, not the first of all eight.
    void clearingTheTextGoesToTheFirstRecordInsideTheFilter()
    {
        AppFixture app(records);
        app.start();
        MainContext &ctx = app.ctx();
        QuickSearch &search = app.window().quickSearch();
        app.window().commands().navigate(RecordCommands::Last); // Baker, Work
        // Checking the filter restricts the records to the current record's Category, here Work.
        app.window().categoryFilter().setChecked(true);
        search.searchBox->setText(QStringLiteral("ada"));
        QCOMPARE(description(app), QString("Adams"));
        search.searchBox->clear();
        QCOMPARE(description(app), QString("Smith John"));
        QCOMPARE(counter(app), QString("Record 1 / 4"));
        QCOMPARE(ctx.records->recordCount(), 4);
    }

    void searchBoxShowsOverTheToolbarAndHidesAfterSevenIdleSeconds()
    {
        AppFixture app(records);
        app.start();
        MainContext &ctx = app.ctx();
        QuickSearch &search = app.window().quickSearch();
        QVERIFY(search.searchBox->isHidden());
        // One pixel left of the field label is outside the zone that shows the bar; two pixels
        // right of its left edge is inside.
        moveOverToolbar(ctx, search.fieldLabel->x() - 1);
        QVERIFY(search.searchBox->isHidden());
        moveOverToolbar(ctx, search.fieldLabel->x() + 2);
        QVERIFY(!search.searchBox->isHidden());
        QVERIFY(!search.fieldLabel->isHidden());
        QVERIFY(!search.findNextButton->isHidden());
        // The hide timer starts as soon as the bar shows.
        QVERIFY(search.hideTimer->isActive());

        app.clock.advance(5000);
        search.searchBox->setText(QStringLiteral("j")); // activity restarts the clock
        // Seven idle seconds after the last typing the bar is still shown, and one more second
        // hides it. The idle limit must be passed, not just reached.
        app.clock.advance(7000);
        search.hideTick();
        QVERIFY(!search.searchBox->isHidden());
        app.clock.advance(1000);
        search.hideTick();
        QVERIFY(search.searchBox->isHidden());
        QVERIFY(search.fieldLabel->isHidden());
        QVERIFY(search.findNextButton->isHidden());
        // Once the bar is hidden the timer stops, so no more ticks run.
        QVERIFY(!search.hideTimer->isActive());

        // Not while a new record is being entered.
        app.window().commands().newRecord();
        // The same move that showed the bar before now leaves it hidden.
        moveOverToolbar(ctx, search.fieldLabel->x() + 2);
        QVERIFY(search.searchBox->isHidden());
    }

    void choosingAFieldFromTheList()
    {
        AppFixture app(records);
        app.start();
        QuickSearch &search = app.window().quickSearch();
        QStringList fields;
        for (int i = 0; i < search.fieldChooser->count(); ++i)
            fields << search.fieldChooser->itemText(i);
        // Fourteen fields in alphabetical order; index 2 is Comment.
        QCOMPARE(fields, QStringList({"Address", "Category", "Comment", "Company", "Date",
                                      "Description", "Email", "FileID", "Link", "Note", "Phone",
                                      "Pwd", "RecID", "UserID"}));
        // Hidden, the list ignores a choice.
        emit search.fieldChooser->activated(2);
        // The label keeps its starting text because the chooser is not open.
        QCOMPARE(search.fieldLabel->text(), QString("Search"));
        moveOverToolbar(app.ctx(), search.fieldLabel->x() + 2);
        // Clicking the label while the bar shows opens the chooser. Picking an item then sets the
        // label and closes the list.
        QTest::mouseClick(search.fieldLabel, Qt::LeftButton);
        QVERIFY(!search.fieldChooser->isHidden());
        emit search.fieldChooser->activated(2);
        QCOMPARE(search.fieldLabel->text(), QString("Comment"));
        QVERIFY(search.fieldChooser->isHidden());
    }

    // With no rows, searching, findNext and the filter must leave the counter at its bare text and
    // ask nothing. The filter still reports itself as checked.
    void emptyTableChangesNothing()
    {
        AppFixture app;
        app.start();
        MainContext &ctx = app.ctx();
        QuickSearch &search = app.window().quickSearch();
        search.searchBox->setText(QStringLiteral("abc"));
        search.findNext();
        QCOMPARE(counter(app), QString("Records"));
        QCOMPARE(search.fieldLabel->text(), QString("Search"));
        CategoryFilter &filter = app.window().categoryFilter();
        filter.setChecked(true);
        QVERIFY(filter.isChecked());
        QCOMPARE(counter(app), QString("Records"));
        QVERIFY(ctx.fieldBox[RecordField::Id]->isEmpty());
        QVERIFY(app.dialogs.questions().isEmpty());
    }

    // Unchecking returns to the record current before filtering, unless the
    // user moved inside the filter or a quick search found one there.
    void filterOffReturnsToTheExpectedRecord_data()
    {
        // Action 0 does nothing, 1 steps Next inside the filter, and 2 finds Adams by quick
        // search.
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing happened") << 0 << "Baker";
        // Inside the filter the order is Smith John, Jones, Adams, Baker, so Next from the first
        // record gives Jones.
        QTest::newRow("navigated") << 1 << "Jones";
        QTest::newRow("quick search") << 2 << "Adams";
    }
    void filterOffReturnsToTheExpectedRecord()
    {
        QFETCH(int, action);
        QFETCH(QString, expected);
        AppFixture app(records);
        app.start();
        MainContext &ctx = app.ctx();
        app.window().commands().navigate(RecordCommands::Last);
        QCOMPARE(description(app), QString("Baker"));
        CategoryFilter &filter = app.window().categoryFilter();
        filter.setChecked(true);
        QCOMPARE(ctx.records->recordCount(), 4);
        // Turning the filter on shows the first filtered record.
        QCOMPARE(description(app), QString("Smith John"));
        if (action == 1)
            app.window().commands().navigate(RecordCommands::Next);
        if (action == 2)
            app.window().quickSearch().searchBox->setText(QStringLiteral("ADA"));
        filter.setChecked(false);
        QCOMPARE(ctx.records->recordCount(), 8);
        QCOMPARE(description(app), expected);
        // After the filter is lifted, the form and the recordset must agree on the current row.
        QCOMPARE(ctx.fieldBox[RecordField::Id]->text(), ctx.records->value(0).toString());
    }

    void filterByTypedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("counter");
        // The text typed into Category is matched as part of a value: 'or' matches the four Work
        // records, and 'kid''s', with its apostrophe, matches the single Kid's Club record.
        QTest::newRow("apostrophe") << "kid's" << "O'Brien" << "Record 1 / 1";
        QTest::newRow("part of a name") << "or" << "Smith John" << "Record 1 / 4";
        QTest::newRow("no match") << "Nope" << "" << "Records";
    }
    void filterByTypedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, found);
        QFETCH(QString, counter);
        AppFixture app(records);
        app.start();
        MainContext &ctx = app.ctx();
        ctx.fieldBox[RecordField::Category]->setText(text);
        CategoryFilter &filter = app.window().categoryFilter();
        filter.filterButton->click();
        QVERIFY(filter.isChecked());
        QCOMPARE(description(app), found);
        // The file-scope counter() helper is named with :: because the fetched column has the same
        // name.
        QCOMPARE(::counter(app), counter);
        QVERIFY(app.dialogs.questions().isEmpty());
        // The typed filter text is never saved into the record.
        filter.filterButton->click();
        QCOMPARE(ctx.records->recordCount(), 8);
        // Record 1 still holds 'Work', although other text was typed into its Category box before
        // filtering.
        ctx.records->moveFirst();
        QCOMPARE(ctx.records->value(2).toString(), QString("Work"));
    }
    // After a search finds nothing, neither activating the window again nor F9 after typing may
    // bring back a current row or store the typing.
    void afterNothingFoundThereIsNoRowToCountOrSave()
    {
        AppFixture app(records);
        app.start();
        MainContext &ctx = app.ctx();
        MainWindow &window = app.window();
        QVERIFY(WindowHelpers::showActive(&window));
        window.quickSearch().searchBox->setText(QStringLiteral("zzz"));
        QCOMPARE(counter(app), QString("Records"));

        // Minimised and restored: the window is activated again.
        QWidget elsewhere;
        // Activating another top-level widget and then the main window makes the window go through
        // activation again.
        QVERIFY(WindowHelpers::showActive(&elsewhere));
        QVERIFY(WindowHelpers::showActive(&window));
        QCOMPARE(counter(app), QString("Records"));

        TextBox *description = ctx.fieldBox[RecordField::Description];
        description->setFocus();
        QTest::keyClicks(description->editor(), QStringLiteral("Typed"));
        // The focus leaves Description and then Comment before F9, so both focus-out paths and the
        // explicit save run while no row is current.
        ctx.fieldBox[RecordField::Comment]->setFocus();
        ctx.fieldBox[RecordField::Phone]->setFocus();
        QTest::keyClick(ctx.fieldBox[RecordField::Phone]->editor(), Qt::Key_F9);
        // On failure, the messages shown are printed joined by ' | '.
        QVERIFY2(app.dialogs.questions().isEmpty(), qPrintable(app.dialogs.messageTexts().join(" | ")));
        QCOMPARE(counter(app), QString("Records"));
        // Column 1 is Description, and no stored row may hold the typed text.
        for (int row = 0; row < ctx.records->recordCount(); ++row)
            QVERIFY(ctx.records->valueAt(row, 1).toString() != QLatin1String("Typed"));
    }
};

LARKSPEN_TEST_MAIN(TestQuickSearch)
#include "tst_quicksearch.moc"
