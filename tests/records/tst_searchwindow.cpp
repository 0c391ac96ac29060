/*
 * Exercises the advanced search window, opened through the toolbar command a user would click.
 * Each test seeds four Notes rows with fixed IDs, opens the dialog, sets field, operator and text
 * with the search helper, and then checks the rows left in the records model, the form, the
 * counter, the messages the fixture collects and whether the category filter button is enabled.
 * Operator indexes follow the chooser as the data rows use it: 0 is =, 1 contains, 2 greater, 3
 * greater or equal, 4 less, 5 less or equal. The dialog and the category filter exclude each
 * other: opening one disables or refuses the other.
 */
#include "AppFixture.h"
#include "TestMain.h"
#include "WindowHelpers.h"

#include "app/MainWindow.h"
#include "app/ProgramSession.h"
#include "db/DbPassword.h"
#include "records/AdvancedSearch.h"
#include "records/CategoryFilter.h"
#include "records/SearchWindow.h"
#include "records/RecordCommands.h"
#include "records/RecordForm.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// Mixed-case companies test case-insensitive matching, the doubled quote stores O'Brien, dates are
// month/day/year text, and "77" sits in Pwd, FileID, an ID and a date so the all-fields search
// shows which columns it skips.
const QStringList records = {
    QStringLiteral("INSERT INTO Notes (ID, Description, Company, Date, Pwd, FileID) VALUES "
                   "(1, 'Smith', 'Acme Ltd', '1/4/2024', NULL, NULL)"),
    QStringLiteral("INSERT INTO Notes (ID, Description, Company, Date, Pwd, FileID) VALUES "
                   "(2, 'O''Brien', 'Zenith', '1/5/2024', 'x77y', NULL)"),
    QStringLiteral("INSERT INTO Notes (ID, Description, Company, Date, Pwd, FileID) VALUES "
                   "(3, 'Jones', 'acme', '12/20/2024', NULL, 'F77')"),
    QStringLiteral("INSERT INTO Notes (ID, Description, Company, Date, Pwd, FileID) VALUES "
                   "(77, 'Lee', NULL, '7/7/2077', NULL, NULL)"),
};

// Column 1 of each row, in the model's current order, is compared against Description values to
// see which rows a filter kept.
QStringList visibleDescriptions(MainContext &ctx)
{
    QStringList out;
    for (int row = 0; row < ctx.records->recordCount(); ++row)
        out << ctx.records->valueAt(row, 1).toString();
    return out;
}

// advancedSearch().dialog() is null when opening is refused, which
// openingIsRefusedWhileTheCategoryFilterIsOn relies on.
SearchWindow *openDialog(AppFixture &app)
{
    app.window().commands().toolbarClick(RecordCommands::AdvancedSearch);
    return app.window().advancedSearch().dialog();
}

// A key pressed by the user lands in the active window's focus widget.
void pressInActiveWindow(Qt::Key key)
{
    QWidget *target = QApplication::focusWidget();
    // A failing QVERIFY here returns only from this helper; the failure is still recorded against
    // the calling test.
    QVERIFY(target);
    QTest::keyClick(target, key);
    // processEvents lets any handling the key posts finish before the caller checks its effects.
    QCoreApplication::processEvents();
}

QString storedCompany(AppFixture &app, int id)
{
    // A separate Connection shows the stored Company, not what the form's box currently holds.
    Connection connection;
    connection.open(app.databasePath(), DbPassword::defaultValue());
    Recordset rs;
    rs.open(QStringLiteral("Select Company from Notes where ID = %1").arg(id), connection);
    return rs.value(0).toString();
}

void search(SearchWindow *dialog, const QString &field, int op, const QString &text)
{
    // The field is picked by its visible text, so the test rows name fields as the chooser lists
    // them, including RecID.
    dialog->fieldChooser->setCurrentText(field);
    dialog->operatorChooser->setCurrentIndex(op);
    dialog->searchBox->setText(text);
    dialog->searchButton->click();
}

} // namespace

class TestSearchWindow : public QObject
{
    Q_OBJECT
private slots:
    // On opening, the default field is Description with contains, the list starts at Address and
    // holds 14 fields, and the category filter button is disabled while the dialog is open.
    void openingFillsTheListsAndLocksTheCategoryFilter()
    {
        AppFixture app(records);
        app.start();
        SearchWindow *dialog = openDialog(app);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QString("Search"));
        QCOMPARE(dialog->fieldChooser->itemText(0), QString("Address"));
        QCOMPARE(dialog->fieldChooser->count(), 14);
        QCOMPARE(dialog->fieldChooser->currentText(), QString("Description"));
        QCOMPARE(dialog->operatorChooser->currentText(), QString("contains"));
        QVERIFY(!app.window().categoryFilter().filterButton->isEnabled());

        // Emitting activated imitates a user's pick; the handler switches the operator back to
        // index 0, =.
        emit dialog->fieldChooser->activated(dialog->fieldChooser->findText("RecID"));
        QCOMPARE(dialog->operatorChooser->currentIndex(), 0);
        // Searching all fields makes the field and operator choosers meaningless, so both are
        // disabled until the box is unchecked.
        dialog->allFieldsBox->setChecked(true);
        QVERIFY(!dialog->fieldChooser->isEnabled());
        QVERIFY(!dialog->operatorChooser->isEnabled());
        dialog->allFieldsBox->setChecked(false);
        QVERIFY(dialog->fieldChooser->isEnabled());
    }

    void openingIsRefusedWhileTheCategoryFilterIsOn()
    {
        AppFixture app(records);
        app.start();
        app.window().categoryFilter().setChecked(true);
        QVERIFY(!openDialog(app));
        QCOMPARE(app.dialogs.messageTexts(),
                 QStringList{"Remove the Filter First before going to Advanced Search"});
    }

    // Matching ignores case for = and contains ("jones", "ACME"), Date and RecID compare by value
    // with greater and less, and a quote in the search text must not break the query. Found rows
    // keep ID order, as with O'Brien, Jones, Lee.
    void searchEachOperator_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("=") << "Description" << 0 << "jones" << QStringList{"Jones"};
        QTest::newRow("contains") << "Company" << 1 << "ACME" << QStringList{"Smith", "Jones"};
        QTest::newRow("greater date") << "Date" << 2 << "1/5/2024" << QStringList{"Jones", "Lee"};
        QTest::newRow("greater or equal date") << "Date" << 3 << "1/5/2024" << QStringList{"O'Brien", "Jones", "Lee"};
        QTest::newRow("less date") << "Date" << 4 << "1/5/2024" << QStringList{"Smith"};
        QTest::newRow("less or equal text") << "Description" << 5 << "Lee" << QStringList{"Jones", "Lee"};
        QTest::newRow("RecID =") << "RecID" << 0 << "3" << QStringList{"Jones"};
        QTest::newRow("RecID greater") << "RecID" << 2 << "2" << QStringList{"Jones", "Lee"};
        QTest::newRow("apostrophe") << "Description" << 1 << "o'bri" << QStringList{"O'Brien"};
    }
    void searchEachOperator()
    {
        QFETCH(QString, field);
        QFETCH(int, op);
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        AppFixture app(records);
        app.start();
        MainContext &ctx = app.ctx();
        SearchWindow *dialog = openDialog(app);
        search(dialog, field, op, text);
        // No question dialog was asked; the form moves to the first found row, the counter shows
        // its size, and Search stays disabled until Restore.
        QVERIFY(app.dialogs.questions().isEmpty());
        QCOMPARE(visibleDescriptions(ctx), found);
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), found.first());
        QCOMPARE(ctx.recordCounter->text(), QString("Record 1 / %1").arg(found.size()));
        QVERIFY(!dialog->searchButton->isEnabled());
    }

    void searchAllFieldsSkipsRecIdAndDate()
    {
        AppFixture app(records);
        app.start();
        SearchWindow *dialog = openDialog(app);
        dialog->allFieldsBox->setChecked(true);
        // With all fields checked the chosen field and operator are ignored: "77" finds O'Brien
        // through Pwd and Jones through FileID, but not Lee, whose ID and Date are skipped.
        search(dialog, QStringLiteral("Description"), 0, QStringLiteral("77"));
        QCOMPARE(visibleDescriptions(app.ctx()), QStringList({"O'Brien", "Jones"}));
    }

    void nothingFoundRestoresTheRecordCurrentBefore_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("no match") << "Description" << "zzz";
        QTest::newRow("RecID no number") << "RecID" << "abc";
    }
    // Both an unmatched text and a RecID that is no number end in "No Records Found", keep all
    // four rows and leave the form on Lee, where navigate(Last) put it; Search stays enabled.
    void nothingFoundRestoresTheRecordCurrentBefore()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        AppFixture app(records);
        app.start();
        MainContext &ctx = app.ctx();
        app.window().commands().navigate(RecordCommands::Last);
        SearchWindow *dialog = openDialog(app);
        search(dialog, field, 0, text);
        QCOMPARE(app.dialogs.messageTexts(), QStringList{"No Records Found"});
        QCOMPARE(ctx.records->recordCount(), 4);
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("Lee"));
        QCOMPARE(ctx.recordCounter->text(), QString("Record 4 / 4"));
        QVERIFY(dialog->searchButton->isEnabled());
    }

    void rejectedFilterReportsWithAHint()
    {
        AppFixture app(records);
        app.start();
        SearchWindow *dialog = openDialog(app);
        // contains is not accepted for RecID, so the filter is rejected with a single message
        // ending in the hint, and the rows and the Search button are left as they were.
        search(dialog, QStringLiteral("RecID"), 1, QStringLiteral("7"));
        QCOMPARE(app.dialogs.messageTexts().size(), 1);
        QVERIFY(app.dialogs.messageTexts().first().endsWith(
            QStringLiteral(" For RecdID and Date, use = greater less.")));
        QCOMPARE(app.ctx().records->recordCount(), 4);
        QVERIFY(dialog->searchButton->isEnabled());
    }

    // Restore drops the filter, brings all four rows back and returns the form to the row current
    // before the search, not to the first row.
    void restoreReturnsToTheRecordCurrentBefore()
    {
        AppFixture app(records);
        app.start();
        MainContext &ctx = app.ctx();
        app.window().commands().navigate(RecordCommands::Next);
        app.window().commands().navigate(RecordCommands::Next); // Jones, 3 / 4
        SearchWindow *dialog = openDialog(app);
        search(dialog, QStringLiteral("Company"), 1, QStringLiteral("zenith"));
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("O'Brien"));
        // The search moved the form to O'Brien; Restore must go back to Jones, third of four.
        dialog->restoreButton->click();
        QCOMPARE(ctx.records->recordCount(), 4);
        QCOMPARE(ctx.records->filter(), QString());
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("Jones"));
        QCOMPARE(ctx.recordCounter->text(), QString("Record 3 / 4"));
        QVERIFY(dialog->searchButton->isEnabled());
    }

    void cancelLeavesTheResultAndFreesTheCategoryFilter()
    {
        AppFixture app(records);
        app.start();
        MainContext &ctx = app.ctx();
        SearchWindow *dialog = openDialog(app);
        search(dialog, QStringLiteral("Company"), 1, QStringLiteral("acme"));
        QPointer<SearchWindow> watched(dialog);
        // Cancel keeps the filtered rows, frees the category filter and disposes of the dialog.
        dialog->cancelButton->click();
        // The dialog's deletion is posted as a deferred delete; sending those events now runs it,
        // so the QPointer reads null afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!watched);
        QCOMPARE(visibleDescriptions(ctx), QStringList({"Smith", "Jones"}));
        QVERIFY(app.window().categoryFilter().filterButton->isEnabled());

        // Opening again starts a fresh window: searching is allowed.
        dialog = openDialog(app);
        QVERIFY(dialog->searchButton->isEnabled());
        QVERIFY(!app.window().categoryFilter().filterButton->isEnabled());
    }
    // F8 and F9 reach the main window's commands only while it is the active window; Esc in the
    // search window acts as Restore, and the main window is not replaced.
    void mainWindowKeysOnlyWhileItIsActive()
    {
        AppFixture app(records);
        app.start();
        MainContext &ctx = app.ctx();
        MainWindow &window = app.window();
        QVERIFY(WindowHelpers::showActive(&window));
        QPointer<SearchWindow> dialog(openDialog(app));
        search(dialog, QStringLiteral("Company"), 1, QStringLiteral("acme"));
        // Two rows match "acme", Smith and Jones.
        QCOMPARE(ctx.records->recordCount(), 2);
        // No box is being left when the search window takes the keyboard.
        window.recordForm().focusSink->setFocus();
        // This text must never reach the database: the stored Company is checked after F9 below.
        ctx.fieldBox[RecordField::Company]->setText(QStringLiteral("typed, never saved"));

        // A tool window passes for active while its owner is: wait for the real thing.
        QVERIFY(WindowHelpers::showActive(dialog));
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(dialog));
        dialog->searchBox->setFocus();
        pressInActiveWindow(Qt::Key_F8);
        pressInActiveWindow(Qt::Key_F9);
        // F8 went to the active search window, so no new-record mode started.
        QVERIFY(!window.recordForm().isNewRecordMode());
        QCOMPARE(storedCompany(app, 1), QString("Acme Ltd"));
        // Esc in the search window is its Restore, not the main window's reload.
        pressInActiveWindow(Qt::Key_Escape);
        // The session still holds the same main window object, so no reload replaced it.
        QCOMPARE(app.session().mainWindow(), &window);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(ctx.records->recordCount(), 4);
        QVERIFY(dialog->searchButton->isEnabled());
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("Smith"));

        QVERIFY(WindowHelpers::showActive(&window));
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&window));
        ctx.fieldBox[RecordField::Description]->setFocus();
        // With the main window active again, F8 now starts a new record.
        pressInActiveWindow(Qt::Key_F8);
        QVERIFY(window.recordForm().isNewRecordMode());
    }
};

LARKSPEN_TEST_MAIN(TestSearchWindow)
#include "tst_searchwindow.moc"
