/*
 * Tests the record commands (new, save, delete, navigate, sort and the Escape reload) against a
 * fixture database. Dialogs are answered by the fixture's dialog recorder, and time comes from a
 * scripted clock. descriptions() reads Notes through its own Connection and Recordset, so checks
 * see what is stored rather than what the form shows. Keyboard tests go through the active window
 * with press(), which runs pending events after each key. Two tests use real parts of the desktop:
 * one compares toolbar icons with ChromeIcons under a chosen icon theme, and one uses the real
 * modal message box and the real pointer to check the toolbar hover frame.
 */
#include "AppFixture.h"
#include "TestMain.h"
#include "WindowHelpers.h"

#include "app/MainWindow.h"
#include "app/ProgressBox.h"
#include "app/ProgramSession.h"
#include "db/DbPassword.h"
#include "records/RecordCommands.h"
#include "records/RecordForm.h"
#include "ui/ChromeIcons.h"
#include "ui/HoverFrame.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"
#include "ui/ToolbarEffects.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QTableView>
#include <QToolButton>

namespace {

// No IDs are given, so the database assigns them in this order. 'alpha' is lower case so that
// sorting by Description shows case-insensitive order.
const QStringList threeRecords = {
    QStringLiteral("INSERT INTO Notes (Description, Category) VALUES ('Charlie', 'Work')"),
    QStringLiteral("INSERT INTO Notes (Description, Category) VALUES ('alpha', 'Home')"),
    QStringLiteral("INSERT INTO Notes (Description, Category) VALUES ('Bravo', 'Bank')"),
};

QStringList descriptions(AppFixture &app)
{
    // Opened with the default database password and kept apart from the form's own recordset.
    Connection connection;
    connection.open(app.databasePath(), DbPassword::defaultValue());
    Recordset rs;
    rs.open(QStringLiteral("Select Description from Notes"), connection);
    QStringList out;
    // The tests read first() and last() of this list as the oldest and newest rows.
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        out << rs.value(0).toString();
    return out;
}

void press(QWidget *window, Qt::Key key)
{
    QTest::keyClick(window, key);
    // Lets the events posted by the key handling run before the caller checks the results.
    QCoreApplication::processEvents();
}

} // namespace

class TestRecordCommands : public QObject
{
    Q_OBJECT
private slots:
    void newRecordThenSaveAddsItAsLastRow()
    {
        AppFixture app(threeRecords);
        app.start();
        MainContext &ctx = app.ctx();
        RecordCommands &commands = app.window().commands();
        RecordForm &form = app.window().recordForm();
        // New-record mode disables the records grid until the record is saved or abandoned.
        commands.newRecord();
        QVERIFY(form.isNewRecordMode());
        QVERIFY(!ctx.recordsView->isEnabled());
        QCOMPARE(ctx.fieldBox[RecordField::Date]->text(), QString("12/12/2026")); // the scripted clock's day
        // Without a Description nothing is saved, not even in new-record mode.
        commands.save();
        QCOMPARE(descriptions(app).size(), 3);
        ctx.fieldBox[RecordField::Description]->setText(QStringLiteral("Delta"));
        commands.save();
        QVERIFY(!form.isNewRecordMode());
        QCOMPARE(descriptions(app).last(), QString("Delta"));
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("Delta"));
        // The saved record becomes the fourth and current one, with its ID filled in, and the grid
        // is enabled again.
        QCOMPARE(ctx.recordCounter->text(), QString("Record 4 / 4"));
        QVERIFY(!ctx.fieldBox[RecordField::Id]->isEmpty());
        QVERIFY(ctx.recordsView->isEnabled());
    }

    // The record just saved is the one shown afterwards, however the
    // records are sorted and whether F9 or leaving its box saved it.
    void savedNewRecordIsTheCurrentOne_data()
    {
        QTest::addColumn<QString>("sortedBy");
        QTest::addColumn<bool>("byTab");
        QTest::newRow("unsorted, F9") << "" << false;
        QTest::newRow("by Description, F9") << "Description" << false;
        QTest::newRow("by Description, Tab") << "Description" << true;
        QTest::newRow("by Category, F9") << "Category" << false;
    }

    // Sorting needs currentFieldName set, as a click on a field box would set it. 'Aardvark' sorts
    // first by Description, so a wrong current row would show a different record.
    void savedNewRecordIsTheCurrentOne()
    {
        QFETCH(QString, sortedBy);
        QFETCH(bool, byTab);
        AppFixture app(threeRecords);
        app.start();
        MainWindow &window = app.window();
        QVERIFY(WindowHelpers::showActive(&window));
        MainContext &ctx = app.ctx();
        if (!sortedBy.isEmpty()) {
            ctx.currentFieldName = sortedBy;
            window.commands().sort();
            QCOMPARE(ctx.records->sort(), sortedBy);
        }
        // F8 starts a new record with the focus in the Description box, which receives the typed
        // text.
        press(&window, Qt::Key_F8);
        QTest::keyClicks(QApplication::focusWidget(), "Aardvark"); // first by Description
        // Tab saves by leaving the box, while F9 saves directly.
        press(QApplication::focusWidget(), byTab ? Qt::Key_Tab : Qt::Key_F9);
        QVERIFY(!window.recordForm().isNewRecordMode());
        // The stored ID is read from the database. The recordset, the ID box and the grid's
        // current row must all point at it.
        const QVariant id = app.select(QStringLiteral("SELECT ID FROM Notes WHERE Description = 'Aardvark'")).value(0).value(0);
        QVERIFY(id.isValid());
        QCOMPARE(ctx.records->value(QStringLiteral("ID")).toLongLong(), id.toLongLong());
        QCOMPARE(ctx.fieldBox[RecordField::Id]->text(), id.toString());
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("Aardvark"));
        QCOMPARE(ctx.recordsView->currentIndex().row(), ctx.records->currentIndex());
    }

    // With no record to show, what is typed into the form starts a new
    // record, as New Note does: Save keeps it.
    void typingIntoTheEmptyFormStartsANewRecord()
    {
        AppFixture app;
        app.start();
        MainWindow &window = app.window();
        QVERIFY(WindowHelpers::showActive(&window));
        MainContext &ctx = app.ctx();
        // With no row to show, the first key typed switches the form into new-record mode.
        QVERIFY(!ctx.hasRecords());
        ctx.fieldBox[RecordField::Description]->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), "Milk");
        QVERIFY(window.recordForm().isNewRecordMode());
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("Milk"));
        QTest::keyClicks(QApplication::focusWidget(), " and eggs");
        press(QApplication::focusWidget(), Qt::Key_F9);
        QVERIFY(!window.recordForm().isNewRecordMode());
        QCOMPARE(app.select(QStringLiteral("SELECT Description FROM Notes")).value(0).value(0).toString(),
                 QString("Milk and eggs"));
    }

    // A desktop's icon theme (GNOME's Adwaita here) never replaces the
    // pictures of the program's own chrome, nor greys them out.
    void chromePicturesIgnoreTheIconTheme()
    {
        // The current theme name is kept so it can be restored at the end.
        const QString theme = QIcon::themeName();
        QIcon::setThemeName(QStringLiteral("Adwaita"));
        AppFixture app;
        app.start();
        MainContext &ctx = app.ctx();
        // Icons are compared as 16x16 ARGB32 images, so equality means the same pixels, not the
        // same QIcon object.
        auto image = [](const QIcon &icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); };
        const std::pair<QAbstractButton *, ChromeIcons::Kind> buttons[] = {
            {ctx.toolbarButtons[RecordCommands::NewNote], ChromeIcons::NewNote},
            {ctx.toolbarButtons[RecordCommands::Refresh], ChromeIcons::Refresh},
            {ctx.toolbarButtons[RecordCommands::Help], ChromeIcons::Help},
            {ctx.navigationButtons[RecordCommands::Next], ChromeIcons::MoveNext},
            {app.window().findChild<QToolButton *>(QStringLiteral("ImageGo6")), ChromeIcons::Go},
        };
        for (const auto &[button, kind] : buttons) {
            QVERIFY(button && button->isEnabled());
            QCOMPARE(image(button->icon()), image(ChromeIcons::icon(kind)));
        }
        // The Go arrow keeps its colour: not the grey of a disabled picture.
        const QImage go = image(app.window().findChild<QToolButton *>(QStringLiteral("ImageGo6"))->icon());
        // A saturation above 100 at this pixel shows colour, where a greyed disabled pixmap would
        // have little or none.
        QVERIFY(go.pixelColor(8, 3).saturation() > 100);
        QIcon::setThemeName(theme);
    }

    // Starting a new record while one is already open drops the open one unsaved and shows the
    // first record, not the one shown before.
    void newRecordTwiceAbandonsItAndShowsTheFirstRecord()
    {
        AppFixture app(threeRecords);
        app.start();
        RecordCommands &commands = app.window().commands();
        commands.navigate(RecordCommands::Last);
        commands.newRecord();
        app.ctx().fieldBox[RecordField::Description]->setText(QStringLiteral("abandoned"));
        commands.newRecord();
        QVERIFY(!app.window().recordForm().isNewRecordMode());
        QCOMPARE(app.ctx().fieldBox[RecordField::Description]->text(), QString("Charlie"));
        QCOMPARE(descriptions(app).size(), 3);
    }

    void f8DiscardsUnsavedTypingAndF9StoresIt()
    {
        AppFixture app(threeRecords);
        app.start();
        MainWindow &window = app.window();
        QVERIFY(WindowHelpers::showActive(&window));
        TextBox *description = app.ctx().fieldBox[RecordField::Description];
        description->setFocus();
        QTest::keyClicks(description->editor(), "X");
        press(&window, Qt::Key_F8); // new record: the typing is dropped, no box lost the focus
        QVERIFY(window.recordForm().isNewRecordMode());
        // The second F8 abandons the new record, and the first stored row is still Charlie.
        press(&window, Qt::Key_F8);
        QCOMPARE(descriptions(app).first(), QString("Charlie"));

        description->setFocus();
        // The cursor is put at position 0 so the typed Y lands before the existing text.
        description->editor()->setProperty("cursorPosition", 0);
        QTest::keyClicks(description->editor(), "Y");
        press(&window, Qt::Key_F9);
        QCOMPARE(descriptions(app).first(), QString("YCharlie"));
    }

    void deletingFirstAndOnlyRecords()
    {
        AppFixture app({threeRecords[0], threeRecords[1]});
        app.start();
        MainContext &ctx = app.ctx();
        RecordCommands &commands = app.window().commands();
        // The first question is answered No; later ones get the recorder's default, Yes.
        app.dialogs.answerButton(QMessageBox::No);
        commands.deleteRecord();
        QCOMPARE(descriptions(app).size(), 2);
        // The question names the record by its Description and uses the critical icon.
        QCOMPARE(app.dialogs.questions().last().text, QString("Are you sure you want to Delete Charlie?"));
        QCOMPARE(app.dialogs.questions().last().icon, QMessageBox::Critical);

        commands.deleteRecord(); // Yes by default
        QCOMPARE(descriptions(app), QStringList({"alpha"}));
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("alpha"));
        QCOMPARE(ctx.recordCounter->text(), QString("Record 1 / 1"));

        // Deleting the only remaining row leaves the form empty, with the bare counter text.
        commands.deleteRecord();
        QVERIFY(descriptions(app).isEmpty());
        QVERIFY(ctx.fieldBox[RecordField::Description]->isEmpty());
        QVERIFY(ctx.fieldBox[RecordField::Id]->isEmpty());
        QCOMPARE(ctx.recordCounter->text(), QString("Records"));
    }

    void navigationStopsAtBothEnds()
    {
        AppFixture app(threeRecords);
        app.start();
        MainContext &ctx = app.ctx();
        RecordCommands &commands = app.window().commands();
        // Previous on the first record, like Next on the last, keeps the current record.
        commands.navigate(RecordCommands::Previous);
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("Charlie"));
        commands.navigate(RecordCommands::Next);
        QCOMPARE(ctx.recordCounter->text(), QString("Record 2 / 3"));
        commands.navigate(RecordCommands::Last);
        commands.navigate(RecordCommands::Next);
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("Bravo"));
        QCOMPARE(ctx.recordCounter->text(), QString("Record 3 / 3"));
        commands.navigate(RecordCommands::First);
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("Charlie"));
    }

    void sortNeedsAClickedFieldThenSortsByIt()
    {
        AppFixture app(threeRecords);
        app.start();
        MainContext &ctx = app.ctx();
        RecordCommands &commands = app.window().commands();
        // With no field chosen, sort only shows a message.
        commands.sort();
        QCOMPARE(app.dialogs.messageTexts().last(),
                 QString("Click First a Field to Sort. Memo Fields can not be Sorted."));
        ctx.currentFieldName = QStringLiteral("Description");
        commands.sort();
        QCOMPARE(app.dialogs.messageTexts().last(), QString("Records Sorted by: Description"));
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("alpha")); // case-insensitive order
        commands.navigate(RecordCommands::Next);
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("Bravo"));
        const int column = ctx.records->fieldIndex("Description");
        // The grid follows the same order, so its third row is Charlie.
        QCOMPARE(ctx.recordsView->model()->index(2, column).data().toString(), QString("Charlie"));
    }

    void escapeInNewRecordModeReloadsTheWindow()
    {
        AppFixture app(threeRecords);
        app.start();
        MainWindow *before = &app.window();
        before->commands().newRecord();
        QVERIFY(WindowHelpers::showActive(before));
        // Escape in new-record mode replaces the main window with a new one, which the session's
        // mainWindow() then returns.
        press(before, Qt::Key_Escape);
        MainWindow *after = app.session().mainWindow();
        QVERIFY(after && after != before);
        QVERIFY(!after->recordForm().isNewRecordMode());
        QCOMPARE(after->context().fieldBox[RecordField::Description]->text(), QString("Charlie"));
        QCOMPARE(descriptions(app).size(), 3);
        QVERIFY(!app.session().progressBox().isVisible());
        // The reload leaves the progress box hidden and has waited at least half a second on the
        // scripted clock.
        QVERIFY(app.clock.sleptMilliseconds() >= 500);
    }

    void failedSaveSaysSoAndKeepsTheTyping()
    {
        AppFixture app(threeRecords);
        app.start();
        MainContext &ctx = app.ctx();
        // Another program takes the table away under the open records.
        app.execute(QStringLiteral("ALTER TABLE Notes RENAME TO Gone"));
        ctx.fieldBox[RecordField::Description]->setText(QStringLiteral("Typed"));
        // Earlier messages are cleared so that only the failed save's message is counted.
        app.dialogs.clear();
        app.window().commands().save();
        QCOMPARE(app.dialogs.messageTexts().size(), 1);
        // The typed text stays in the box after the failure.
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("Typed"));
    }

    void recordWithDocumentsCannotBeDeleted()
    {
        // The Documents row points at RecID 1, which is the only note.
        AppFixture app({threeRecords[0],
                        QStringLiteral("INSERT INTO Documents (RecID, Name, DocSize) VALUES (1, 'a.txt', 0)")});
        app.start();
        app.window().commands().deleteRecord();
        QCOMPARE(app.dialogs.messageTexts().last(),
                 QString("This Record has Documents Associated with it. Delete Documents first "
                         "before Deleting Record."));
        QCOMPARE(descriptions(app).size(), 1);
    }
    void toolbarHoverEndsWhenThePointerLeavesAfterItsMessageBox()
    {
        AppFixture app(threeRecords);
        app.start();
        MainWindow &window = app.window();
        QVERIFY(WindowHelpers::showActive(&window));
        QToolButton *sort = app.ctx().toolbarButtons[RecordCommands::Sort];
        const HoverFrame *frame = window.toolbarEffects().hoverFrame();
        const QPoint onSort = sort->mapToGlobal(sort->rect().center());
        // The real pointer is moved, so these checks need an active window on screen. QTRY_VERIFY
        // waits for the hover events to arrive.
        QCursor::setPos(onSort);
        QTRY_VERIFY(sort->underMouse());
        QVERIFY(frame->isVisible());

        // The real, modal message box, closed from the keyboard: the pointer
        // is still on the button, which rightly looks hovered again.
        Dialogs::install(nullptr);
        bool shown = false;
        QTimer::singleShot(0, [&shown] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = true;
                box->button(QMessageBox::Ok)->click();
            }
        });
        QTest::mouseClick(sort, Qt::LeftButton);
        // The recorder is put back right after the modal box returns.
        Dialogs::install(&app.dialogs);
        QVERIFY(shown);
        // A one-pixel move produces a fresh hover event over the button.
        QCursor::setPos(onSort + QPoint(1, 1));
        QTRY_VERIFY(frame->isVisible());

        // Straight out of the window: the button no longer looks hovered.
        QCursor::setPos(window.frameGeometry().bottomRight() + QPoint(40, 40));
        // Leaving the window must clear both the button's hover state and the frame.
        QTRY_VERIFY(!sort->underMouse());
        QVERIFY(!frame->isVisible());
    }
};

LARKSPEN_TEST_MAIN(TestRecordCommands)
#include "tst_recordcommands.moc"
