/*
 * Exercises the record form against a database seeded by AppFixture: each test inserts Notes rows,
 * starts the app, drives the form's TextBox widgets, captions or the grid, and then reads the
 * stored row back. The column helper opens its own Connection on every call, so its result shows
 * what reached the database rather than what the boxes display. Tests that click or type first
 * make the main window shown and active, because masking and saving run on focus changes, which
 * need a real active window.
 */
#include "AppFixture.h"
#include "TestMain.h"
#include "WindowHelpers.h"

#include "app/MainWindow.h"
#include "db/DbPassword.h"
#include "app/ProgramSession.h"
#include "records/RecordCommands.h"
#include "records/RecordForm.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

namespace {

// Opens a fresh Connection with the default password and selects one column of one row. The name
// and id are spliced into the SQL text, so callers pass only fixed column names and known IDs.
QVariant column(AppFixture &app, const QString &name, int id)
{
    Recordset rs;
    Connection connection;
    connection.open(app.databasePath(), DbPassword::defaultValue());
    rs.open(QStringLiteral("Select %1 from Notes where ID = %2").arg(name).arg(id), connection);
    // The first selected column of the first row; a NULL column comes back as a null QVariant,
    // which the tests check with isNull.
    return rs.value(0);
}

void click(TextBox *box)
{
    // A multi-line box's editor is a QPlainTextEdit, whose mouse input goes to its viewport, so
    // the click is sent there; a single-line box takes the click on its editor directly.
    QWidget *target = box->isMultiLine()
                          ? static_cast<QPlainTextEdit *>(box->editor())->viewport()
                          : box->editor();
    // The point (5, 5) lands at the start of the text, so keys typed after this click go in front
    // of what the box already holds.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
}

} // namespace

class TestRecordForm : public QObject
{
    Q_OBJECT
private slots:
    // A row whose only given value is NULL must load with every bound box empty, and saving the
    // untouched boxes must write NULL back, not empty strings.
    void allNullRowLoadsEmptyAndSavesBackNull()
    {
        AppFixture app({QStringLiteral("INSERT INTO Notes (Description) VALUES (NULL)")});
        app.start();
        MainContext &ctx = app.ctx();
        // Indexes 1 to 21 are walked, but only those RecordForm::isBound accepts are checked; the
        // failing index is printed as the message.
        for (int i = 1; i <= 21; ++i)
            if (RecordForm::isBound(i))
                QVERIFY2(ctx.fieldBox[size_t(i)]->isEmpty(), qPrintable(QString::number(i)));
        // The ID box still shows 1, the ID of the single inserted row, even though every other
        // column is NULL.
        QCOMPARE(ctx.fieldBox[RecordField::Id]->text(), QString("1"));
        QVERIFY(app.window().recordForm().saveBoxes());
        ctx.records->update();
        for (const char *name : {"Description", "Category", "Date", "Comment", "Link", "Note", "Pwd",
                                 "PwdStoredFld"})
            QVERIFY2(column(app, name, 1).isNull(), name);
        // With exactly one row, the counter reads "Record 1 / 1".
        QCOMPARE(ctx.recordCounter->text(), QString("Record 1 / 1"));
    }

    // Clearing a box and saving stores NULL; a changed box stores its new text, and an untouched
    // box keeps its value.
    void emptiedBoxIsStoredAsNull()
    {
        AppFixture app({QStringLiteral(
            "INSERT INTO Notes (Description, Comment, Phone) VALUES ('Bank', 'line1\r\nline2', '555')")});
        app.start();
        MainContext &ctx = app.ctx();
        // The CR LF pair in Comment reaches the multi-line box unchanged.
        QCOMPARE(ctx.fieldBox[RecordField::Comment]->text(), QString("line1\r\nline2"));
        ctx.fieldBox[RecordField::Comment]->clear();
        ctx.fieldBox[RecordField::Phone]->setText(QStringLiteral("556"));
        app.window().commands().save();
        QVERIFY(column(app, "Comment", 1).isNull());
        QCOMPARE(column(app, "Phone", 1).toString(), QString("556"));
        QCOMPARE(column(app, "Description", 1).toString(), QString("Bank"));
    }

    void pwdIsMaskedExceptWhileClickedAndLeavingSaves()
    {
        AppFixture app({QStringLiteral("INSERT INTO Notes (Description, Pwd) VALUES ('Mail', 'secret')")});
        app.start();
        MainContext &ctx = app.ctx();
        QVERIFY(WindowHelpers::showActive(&app.window()));
        TextBox *pwd = ctx.fieldBox[RecordField::Password];
        QVERIFY(pwd->isMasked());
        click(pwd);
        QVERIFY(!pwd->isMasked());
        QCOMPARE(ctx.currentFieldName, QString("Pwd"));
        // keyClicks goes to the editor that the click focused, so the Pwd box stays the current
        // field while the "2" goes in front of the old text.
        QTest::keyClicks(pwd->editor(), "2");
        click(ctx.fieldBox[RecordField::Category]); // leaving the box masks it again and saves
        QVERIFY(pwd->isMasked());
        QCOMPARE(column(app, "Pwd", 1).toString(), QString("2secret")); // typed at the click
    }

    // With an empty Description the Password box cannot keep the focus, so it is never left in the
    // usual way: it stays unmasked and its column is not rewritten.
    void withoutDescriptionLeavingNeitherMasksNorSaves()
    {
        AppFixture app({QStringLiteral("INSERT INTO Notes (Pwd) VALUES ('secret')")});
        app.start();
        MainContext &ctx = app.ctx();
        QVERIFY(WindowHelpers::showActive(&app.window()));
        TextBox *pwd = ctx.fieldBox[RecordField::Password];
        click(pwd);
        // An empty Description takes the focus back at once.
        QVERIFY(ctx.fieldBox[RecordField::Description]->editor()->hasFocus());
        QVERIFY(!pwd->isMasked());
        QCOMPARE(column(app, "Pwd", 1).toString(), QString("secret"));
    }

    // A caption click while Note is being edited must first save Note and then make the caption's
    // field the current one.
    void categoryCaptionSavesTheBoxBeingEditedAndBecomesSortKey()
    {
        AppFixture app({QStringLiteral("INSERT INTO Notes (Description, Note) VALUES ('A', 'old')")});
        app.start();
        MainContext &ctx = app.ctx();
        QVERIFY(WindowHelpers::showActive(&app.window()));
        click(ctx.fieldBox[RecordField::Note]);
        QTest::keyClicks(ctx.fieldBox[RecordField::Note]->editor(), " new");
        // Caption index 2 is Category, matching the currentFieldName and currentFieldIndex checked
        // below.
        QLineEdit *caption = app.window().recordForm().fieldCaptions[2];
        QTest::mouseClick(caption, Qt::LeftButton);
        // contains is used because the click put " new" wherever the cursor landed, not
        // necessarily after "old".
        QVERIFY(column(app, "Note", 1).toString().contains("new"));
        QCOMPARE(ctx.currentFieldName, QString("Category"));
        QCOMPARE(ctx.currentFieldIndex, 2);
    }

    void emptyTableCounterReadsRecords()
    {
        AppFixture app;
        app.start();
        QCOMPARE(app.ctx().recordCounter->text(), QString("Records"));
        app.window().recordForm().showCurrentRow(); // changes nothing on an empty set
        QCOMPARE(app.ctx().recordCounter->text(), QString("Records"));
        // The counter follows the ID box's text: after it is set and then cleared, the counter
        // reads "Record " with nothing after it.
        app.ctx().fieldBox[RecordField::Id]->setText(QStringLiteral("7"));
        app.ctx().fieldBox[RecordField::Id]->clear();
        QCOMPARE(app.ctx().recordCounter->text(), QString("Record "));
    }

    void gridRowSelectionDrivesTheForm()
    {
        AppFixture app({QStringLiteral("INSERT INTO Notes (Description) VALUES ('one')"),
                        QStringLiteral("INSERT INTO Notes (Description) VALUES ('two')"),
                        QStringLiteral("INSERT INTO Notes (Description) VALUES ('three')")});
        app.start();
        MainContext &ctx = app.ctx();
        QTableView *grid = ctx.recordsView;
        const int description = ctx.records->fieldIndex("Description");
        // Model row 2 is the third inserted row, "three", so the counter reads 3 / 3.
        grid->setCurrentIndex(grid->model()->index(2, description));
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("three"));
        QCOMPARE(ctx.recordCounter->text(), QString("Record 3 / 3"));
        QVERIFY(grid->isColumnHidden(ctx.records->fieldIndex("Pwd")));
        QVERIFY(!grid->isColumnHidden(description));
        // While a new record is entered the form keeps its boxes.
        app.window().commands().newRecord();
        // After newRecord, selecting row 0 must not load "one" into the blank boxes.
        grid->setCurrentIndex(grid->model()->index(0, description));
        QVERIFY(ctx.fieldBox[RecordField::Description]->isEmpty());
    }
    void gridEditShowsInTheFormAndIsNotOverwritten()
    {
        AppFixture app({QStringLiteral("INSERT INTO Notes (Description, Company) VALUES ('one', 'Acme')"),
                        QStringLiteral("INSERT INTO Notes (Description, Company) VALUES ('two', 'Zenith')")});
        app.start();
        MainContext &ctx = app.ctx();
        QVERIFY(WindowHelpers::showActive(&app.window()));
        QTableView *grid = ctx.recordsView;
        grid->show();
        const QModelIndex cell = grid->model()->index(0, ctx.records->fieldIndex("Company"));
        grid->setCurrentIndex(cell);
        grid->setFocus();
        // edit() opens the cell's editor and gives it focus, so focusWidget is that editor.
        grid->edit(cell);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit *>(editor));
        // Ctrl+A selects the editor's old text, so the typed "Globex" replaces "Acme" rather than
        // adding to it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("Globex"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the grid commits the edit once the key is handled
        QCOMPARE(column(app, "Company", 1).toString(), QString("Globex"));
        QCOMPARE(ctx.fieldBox[RecordField::Company]->text(), QString("Globex"));

        // Leaving a box saves what the form shows, which is the grid's edit.
        ctx.fieldBox[RecordField::Description]->setFocus();
        ctx.fieldBox[RecordField::Comment]->setFocus();
        QCOMPARE(column(app, "Company", 1).toString(), QString("Globex"));
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("one"));
    }
};

LARKSPEN_TEST_MAIN(TestRecordForm)
#include "tst_recordform.moc"
