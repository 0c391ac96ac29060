// The forms-fill window: information sets, their labels and values, the
// label list and picker, copying values, read-only mode.

#include "AppFixture.h"
#include "TestMain.h"
#include "WindowHelpers.h"

#include "app/MainWindow.h"
#include "app/ProgramSession.h"
#include "db/DbPassword.h"
#include "ui/TextBox.h"
#include "web/AutoLogin.h"
#include "web/FormsFillWindow.h"
#include "web/LabelsListPanel.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QAbstractItemView>
#include <QPushButton>
#include <QToolButton>

namespace {

const QString oneSet = QStringLiteral(
    "INSERT INTO FrmFill (ID, pTitle, Label0, Value0, Label1, Value1) VALUES (4, 'Home', 'Name', 'Ann', 'City', 'Oslo')");

// Opens the window through its button, as a user would. qFatal stops the whole test program,
// because no check can go on without this button.
FormsFillWindow &openFormsFill(AppFixture &app)
{
    // The Forms Fill button beside the login boxes.
    QToolButton *button = app.window().autoLogin().formsFillButton;
    if (button->isHidden())
        qFatal("The Forms Fill button is hidden although its window is connected.");
    button->click();
    // The session owns the window, so every call gives back the same object.
    FormsFillWindow &form = app.session().formsFill();
    WindowHelpers::showActive(&form);
    return form;
}

// Types into a box and leaves it for another one, as a user does.
void typeAndLeave(TextBox *box, const QString &text, QWidget *next)
{
    box->setFocus();
    // Ctrl+End puts the cursor after any existing text, so the typed text is added to what was
    // there. For example, "Ann" plus " Smith" gives "Ann Smith".
    QTest::keyClick(box->editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(box->editor(), text);
    // Moving focus to another widget is what makes the window take the edit, and processEvents
    // lets that handling run before the function returns.
    next->setFocus();
    QCoreApplication::processEvents();
}

QStringList labels(FormsFillWindow &form)
{
    QStringList texts;
    for (int i = FormsFillWindow::FirstEntry; i <= FormsFillWindow::LastEntry; ++i)
        texts << form.entries().labelBoxes[size_t(i)]->text();
    return texts;
}

QStringList values(FormsFillWindow &form)
{
    QStringList texts;
    for (int i = FormsFillWindow::FirstEntry; i <= FormsFillWindow::LastEntry; ++i)
        texts << form.entries().valueBoxes[size_t(i)]->text();
    return texts;
}

QStringList titles(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

QVariant stored(AppFixture &app, const QString &sql)
{
    // Uses a connection of its own, so the result shows what was written to the file and not what
    // the window still holds.
    Connection connection;
    connection.open(app.databasePath(), DbPassword::defaultValue());
    Recordset rs;
    rs.open(sql, connection);
    // Returns the first field of the first record, or an invalid QVariant when the query finds no
    // rows.
    return rs.recordCount() > 0 ? rs.value(0) : QVariant();
}

// What labels() and values() give when all sixteen entries are blank.
const QStringList empty16(16, QString());

} // namespace

class TestFormsFill : public QObject
{
    Q_OBJECT
private slots:
    void addFillAndSeeAgainAfterReopening()
    {
        // The fixture runs these statements on the database before the program starts, so set 9
        // titled Work already exists with one label.
        AppFixture app({QStringLiteral("INSERT INTO FrmFill (ID, pTitle, Label0) VALUES (9, 'Work', 'Desk')")});
        app.start();
        FormsFillWindow &form = openFormsFill(app);
        QCOMPARE(form.windowTitle(), QString("Forms Fill"));
        QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
        // The main window is minimized while this window is open.
        QVERIFY(app.window().isMinimized());

        // The next input box the window shows will be answered with "Home".
        app.dialogs.answerText("Home");
        form.setButtons[FormsFillWindow::Add]->click();
        QCOMPARE(app.dialogs.questions().last().text, QString("Please Enter New Information Set Title"));
        QCOMPARE(app.dialogs.questions().last().title, QString("Information Set"));
        // A new set starts empty, not with the initial labels.
        QCOMPARE(labels(form), empty16);
        QCOMPARE(values(form), empty16);
        QCOMPARE(form.titleCombo->currentText(), QString("Home"));
        // These fill the first two entries of the new set. Leaving each box is what saves it.
        typeAndLeave(form.entries().labelBoxes[2], "Name", form.entries().valueBoxes[2]);
        typeAndLeave(form.entries().valueBoxes[2], "Ann", form.entries().labelBoxes[3]);
        typeAndLeave(form.entries().labelBoxes[3], "City", form.entries().valueBoxes[3]);
        typeAndLeave(form.entries().valueBoxes[3], "Oslo", form.entries().valueBoxes[4]);

        // Closing gives the main window back.
        form.close();
        QVERIFY(!app.window().isMinimized());

        // The window is opened again, and its contents must now be read back from the database.
        openFormsFill(app);
        QCOMPARE(titles(form.titleCombo), (QStringList{"Home", "Work"}));
        QCOMPARE(form.titleCombo->currentText(), QString("Home"));
        QCOMPARE(labels(form).mid(0, 3), (QStringList{"Name", "City", ""}));
        QCOMPARE(values(form).mid(0, 3), (QStringList{"Ann", "Oslo", ""}));
        // A choice shows that set.
        form.chooseSet(1);
        QCOMPARE(labels(form).first(), QString("Desk"));
        QCOMPARE(values(form), empty16);
        form.close();
    }

    void beforeAnySetTheInitialLabelsShowAndNothingIsSaved()
    {
        AppFixture app;
        app.start();
        FormsFillWindow &form = openFormsFill(app);
        // With no set stored, the window shows its built-in labels in the first ten entries and
        // leaves the remaining ones blank.
        QCOMPARE(labels(form).mid(0, 11),
                 (QStringList{"First Name", "Last Name", "Address1", "Address2", "City", "State/Provice",
                              "Postal Code", "Country", "Home Phone", "Work Phone", ""}));
        QCOMPARE(form.titleCombo->currentText(), QString());
        QCOMPARE(form.titleCombo->placeholderText(), QString("Click New to Add New Set"));
        typeAndLeave(form.entries().valueBoxes[2], "Ann", form.entries().valueBoxes[3]);
        QVERIFY(form.newSetHint->isVisible());
        QCOMPARE(form.newSetHint->text(), QString("Click New to Add a New Set"));
        // A value typed while no set exists only brings up the hint and is never written to the
        // database.
        QVERIFY(stored(app, "Select count(*) from FrmFill").toInt() == 0);
        form.close();
    }

    void cancelledInputBoxesChangeNothing()
    {
        AppFixture app({oneSet});
        app.start();
        FormsFillWindow &form = openFormsFill(app);
        // No answer was primed here, so the input box returns empty, and that counts as cancelled.
        form.setButtons[FormsFillWindow::Add]->click(); // the input box answers empty: cancelled
        form.renameSet();
        QCOMPARE(app.dialogs.questions().last().text, QString("Please Enter New Title Name"));
        QCOMPARE(app.dialogs.questions().last().title, QString("Rename Title"));
        // The rename box offers the current title as its default text.
        QCOMPARE(app.dialogs.questions().last().defaultText, QString("Home"));
        QCOMPARE(titles(form.titleCombo), QStringList{"Home"});
        QCOMPARE(labels(form).first(), QString("Name"));
        QCOMPARE(stored(app, "Select count(*) from FrmFill").toInt(), 1);

        app.dialogs.answerText("House");
        form.renameSet();
        // The new title replaces the old one both in the list and in the stored row.
        QCOMPARE(titles(form.titleCombo), QStringList{"House"});
        QCOMPARE(stored(app, "Select pTitle from FrmFill").toString(), QString("House"));
        form.close();
    }

    void deletingTheOnlySetEmptiesEverything()
    {
        AppFixture app({oneSet});
        app.start();
        FormsFillWindow &form = openFormsFill(app);
        // The Yes answer is given ahead of time to confirm the delete below.
        app.dialogs.answerButton(QMessageBox::Yes);
        form.setButtons[FormsFillWindow::Delete]->click();
        QCOMPARE(app.dialogs.questions().last().text, QString("Are you sure you want to Delete Home?"));
        QCOMPARE(app.dialogs.questions().last().icon, QMessageBox::Critical);
        // With no set left, the title list, every label and every value are empty, and the row is
        // gone from the database.
        QCOMPARE(form.titleCombo->count(), 0);
        QCOMPARE(form.titleCombo->currentText(), QString());
        QCOMPARE(labels(form), empty16);
        QCOMPARE(values(form), empty16);
        QCOMPARE(stored(app, "Select count(*) from FrmFill").toInt(), 0);
        form.close();
    }

    void deletingTheLastLabelLeavesNoPicker()
    {
        // The fixture leaves exactly one label in the label list, so deleting it empties the list.
        AppFixture app({oneSet, QStringLiteral("DELETE FROM FrmFillFldsLbls"),
                        QStringLiteral("INSERT INTO FrmFillFldsLbls (Description) VALUES ('E-mail')")});
        app.start();
        FormsFillWindow &form = openFormsFill(app);
        form.labelsListButton->click();
        QVERIFY(form.labelsList().isVisible());
        // With no row selected, edit(1) (delete) only shows a prompt.
        form.labelsList().edit(1);
        QCOMPARE(app.dialogs.messageTexts().last(), QString("Select Item and Click Delete"));
        form.labelsList().items->setCurrentRow(0);
        app.dialogs.answerButton(QMessageBox::Yes);
        form.labelsList().edit(1);
        QCOMPARE(app.dialogs.messageTexts().last(), QString("Delete E-mail from the List?"));
        // The deleted label disappears from the list, from the picker and from the entry box.
        QCOMPARE(form.labelsList().items->count(), 0);
        QCOMPARE(form.entries().labelPicker->count(), 0);
        QCOMPARE(form.labelsList().labelEntry->text(), QString());
        form.labelsList().exitButton->click();
        QVERIFY(!form.labelsList().isVisible());
        QTest::mouseClick(form.entries().labelBoxes[4]->editor(), Qt::LeftButton);
        // With no labels to pick from, clicking a label box opens no picker.
        QVERIFY(!form.entries().labelPicker->isVisible());

        // Adding needs a text, and the new label joins both lists.
        form.labelsListButton->click();
        // With the entry box empty, edit(0) (new) only shows a prompt.
        form.labelsList().edit(0);
        QCOMPARE(app.dialogs.messageTexts().last(), QString("Enter Value and Click New"));
        form.labelsList().labelEntry->setText("Mobile");
        form.labelsList().edit(0);
        // The new label joins both the picker and the stored list.
        QCOMPARE(form.entries().labelPicker->count(), 1);
        QCOMPARE(stored(app, "Select Description from FrmFillFldsLbls").toString(), QString("Mobile"));
        form.close();
    }

    // A label picked in the picker is the user's edit of that label box:
    // it is saved when the picker is left, even by closing the window.
    void pickedLabelIsSaved()
    {
        AppFixture app({oneSet});
        app.start();
        FormsFillWindow &form = openFormsFill(app);
        // Clicking a label box opens the picker over it, showing that box's text with the text
        // selected.
        QTest::mouseClick(form.entries().labelBoxes[3]->editor(), Qt::LeftButton);
        QVERIFY(form.entries().labelPicker->isVisible());
        QCOMPARE(form.entries().labelPicker->currentText(), QString("City"));
        QCOMPARE(form.entries().labelPicker->lineEdit()->selectedText(), QString("City"));
        const int mobile = form.entries().labelPicker->findText("Mobile Phone");
        QVERIFY(mobile >= 0);
        form.entries().labelPicker->setCurrentIndex(mobile);
        // Picking a label changes the label box at once. Closing the window is what saves it.
        QCOMPARE(form.entries().labelBoxes[3]->text(), QString("Mobile Phone"));
        form.close();
        QCOMPARE(stored(app, "Select Label1 from FrmFill").toString(), QString("Mobile Phone"));
    }

    // A label typed into the picker is saved whichever way the picker is
    // left, the values typed after it too.
    void typedLabelIsSavedHoweverThePickerIsLeft_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("click a value box, type, click the next") << "value box";
        QTest::newRow("Tab") << "tab";
        QTest::newRow("click another label box") << "label box";
        QTest::newRow("close the window") << "close";
        QTest::newRow("a set command") << "refresh";
    }
    void typedLabelIsSavedHoweverThePickerIsLeft()
    {
        QFETCH(QString, way);
        AppFixture app({oneSet});
        app.start();
        FormsFillWindow &form = openFormsFill(app);
        FormsFillEntries &entries = form.entries();
        QTest::mouseClick(entries.labelBoxes[3]->editor(), Qt::LeftButton);
        QVERIFY(entries.labelPicker->isVisible());
        QVERIFY(entries.labelPicker->hasFocus());
        // Typing goes into the picker, which has the focus, and not into the label box beneath it.
        QTest::keyClicks(entries.labelPicker, "Given name");
        if (way == "value box") {
            QTest::mouseClick(entries.valueBoxes[3]->editor(), Qt::LeftButton);
            QTest::keyClick(entries.valueBoxes[3]->editor(), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(entries.valueBoxes[3]->editor(), " West");
            // Clicking into the next value box leaves the edited value box, which saves the
            // appended text.
            QTest::mouseClick(entries.valueBoxes[4]->editor(), Qt::LeftButton);
        } else if (way == "tab") {
            QTest::keyClick(entries.labelPicker, Qt::Key_Tab);
        } else if (way == "label box") {
            QTest::mouseClick(entries.labelBoxes[5]->editor(), Qt::LeftButton);
        } else if (way == "close") {
            form.close();
        } else {
            form.setButtons[FormsFillWindow::Refresh]->click();
        }
        // Lets any save that was queued when the picker lost focus run before the database is
        // read.
        QCoreApplication::processEvents();
        QCOMPARE(stored(app, "Select Label1 from FrmFill").toString(), QString("Given name"));
        if (way == "value box")
            QCOMPARE(stored(app, "Select Value1 from FrmFill").toString(), QString("Oslo West"));
        // Clicking another label box moves the picker onto that box, so it stays visible. Every
        // other way of leaving hides it.
        QCOMPARE(entries.labelPicker->isVisible(), way == "label box");
        // Editing entry 3 must not touch the first entry's label.
        QCOMPARE(stored(app, "Select Label0 from FrmFill").toString(), QString("Name"));
        form.close();
    }

    // Every command of the window answers the keyboard: Tab reaches the
    // copy buttons after their values, Space copies, Alt+Down opens the
    // picker on a label box.
    void keyboardReachesEveryCommand()
    {
        AppFixture app({oneSet});
        app.start();
        FormsFillWindow &form = openFormsFill(app);
        FormsFillEntries &entries = form.entries();
        entries.valueBoxes[3]->setFocus();
        // Each entry's copy button comes right after its value box in the tab order.
        QTest::keyClick(entries.valueBoxes[3]->editor(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), entries.copyButtons[3]);
        QTest::keyClick(entries.copyButtons[3], Qt::Key_Space);
        // Entry 3 holds Value1 of the set, which is "Oslo".
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("Oslo"));
        QTest::keyClick(entries.copyButtons[3], Qt::Key_Tab);
        // Tab then goes on to the next entry's label box.
        QCOMPARE(QApplication::focusWidget(), entries.labelBoxes[4]->editor());
        QTest::keyClick(entries.labelBoxes[4]->editor(), Qt::Key_Down, Qt::AltModifier);
        QVERIFY(entries.labelPicker->isVisible());
        QVERIFY(entries.labelPicker->view()->isVisible());
        entries.labelPicker->hidePopup();
        for (QToolButton *button : {form.setButtons[FormsFillWindow::Add], form.renameButton, form.labelsListButton,
                                    entries.copyButtons[17]})
            QVERIFY(button->focusPolicy() & Qt::TabFocus);
        form.close();
    }

    // Tab goes round the whole window, every stop where the user sees it;
    // an image button the keyboard is on, the framed-looking Rename and
    // Edit Labels List included, is drawn unlike itself without the
    // keyboard, and like itself again once Tab goes on. Where the window
    // opens with the keyboard shows too.
    void tabShowsWhereTheKeyboardIs()
    {
        AppFixture app({oneSet});
        app.start();
        FormsFillWindow &form = openFormsFill(app);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *opened = qobject_cast<QToolButton *>(QApplication::focusWidget());
        // If the window opens with the keyboard on an image button, that button must not be drawn
        // as an auto-raised one.
        QVERIFY(!opened || !opened->autoRaise());
        QWidget *first = form.titleCombo;
        first->setFocus(Qt::TabFocusReason);
        // Images of how each button looks without the keyboard on it.
        QHash<QToolButton *, QImage> unfocused;
        for (QToolButton *button : form.findChildren<QToolButton *>())
            unfocused[button] = button->grab().toImage();
        QStringList marked;
        int stops = 0;
        // The limit of 80 ends the loop if Tab never comes back to the title list.
        for (; stops < 80; ++stops) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus && focus->isVisible() && focus->window() == &form);
            QVERIFY(form.rect().contains(QRect(focus->mapTo(&form, QPoint(0, 0)), focus->size())));
            if (stops > 0 && focus == first)
                break;
            auto *button = qobject_cast<QToolButton *>(focus);
            // A button that looks the same with and without the keyboard on it would not show the
            // user where the keyboard is.
            if (button && button->grab().toImage() != unfocused.value(button))
                marked << button->accessibleName();
            QTest::keyClick(focus, Qt::Key_Tab);
            // After Tab moves on, the button must look exactly as it did before.
            if (button)
                QCOMPARE(button->grab().toImage(), unfocused.value(button));
        }
        // The title, a label, value and copy button per entry, five commands.
        QCOMPARE(stops, 1 + 3 * 16 + 5);
        // Each of the 16 copy buttons and each of the five commands has to look different when the
        // keyboard is on it.
        QCOMPARE(marked.size(), 16 + 5);
        QVERIFY(marked.contains("Rename") && marked.contains("Edit Labels List"));
        form.close();
    }

    void readOnlyCopiesButCannotEdit()
    {
        AppFixture app({oneSet});
        app.start();
        // Read-only mode is switched on before the window opens, so the window starts in it.
        app.session().state().readOnlyMode = true;
        FormsFillWindow &form = openFormsFill(app);
        for (QToolButton *button : {form.setButtons[FormsFillWindow::Add], form.setButtons[FormsFillWindow::Delete], form.labelsListButton,
                                    form.renameButton})
            QVERIFY(!button->isEnabled());
        typeAndLeave(form.entries().valueBoxes[2], "Bob", form.entries().valueBoxes[3]);
        // Typing into a value box is refused, and the stored value stays "Ann".
        QCOMPARE(form.entries().valueBoxes[2]->text(), QString("Ann"));
        QTest::mouseClick(form.entries().labelBoxes[3]->editor(), Qt::LeftButton);
        QVERIFY(!form.entries().labelPicker->isVisible());
        // Copying still works in read-only mode, and it brings up no message.
        form.entries().copyValue(2);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("Ann"));
        QVERIFY(app.dialogs.messageTexts().isEmpty());
        form.close();
        QCOMPARE(stored(app, "Select Value0 from FrmFill").toString(), QString("Ann"));
    }

    void copyOfAnEmptyValueLeavesTheClipboard()
    {
        AppFixture app({oneSet});
        app.start();
        FormsFillWindow &form = openFormsFill(app);
        QGuiApplication::clipboard()->setText("kept");
        // Entry 5 has no value, so copying it must leave "kept" on the clipboard.
        form.entries().copyButtons[5]->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("kept"));
        form.entries().copyButtons[3]->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("Oslo"));
        form.close();
    }

    // A set that cannot be written is not passed over in silence: the user
    // is told and the typed text stays.
    void failedSaveIsToldAndTheTextStays()
    {
        AppFixture app({oneSet});
        app.start();
        FormsFillWindow &form = openFormsFill(app);
        // The row is deleted behind the window's back, so the window's next save fails.
        app.execute("DELETE FROM FrmFill");
        typeAndLeave(form.entries().valueBoxes[2], " Smith", form.entries().valueBoxes[3]);
        QCOMPARE(app.dialogs.messageTexts().size(), 1);
        QVERIFY2(app.dialogs.messageTexts()[0].startsWith("The Information Set was not saved: "),
                 qPrintable(app.dialogs.messageTexts()[0]));
        // The message is shown once, and the typed text is kept in the box instead of being reset.
        QCOMPARE(form.entries().valueBoxes[2]->text(), QString("Ann Smith"));
        form.close();
    }

    // The file is about to be replaced: the window and its connection go.
    void compactionUnloadsTheWindow()
    {
        AppFixture app({oneSet});
        app.start();
        FormsFillWindow &form = openFormsFill(app);
        // Compacting replaces the database file, so the forms-fill window must be put away first.
        app.window().compactAction->trigger();
        QVERIFY(!form.isVisible());
        // The main window comes back once the forms-fill window goes.
        QVERIFY(app.session().mainWindow()->isVisible());
    }
};

LARKSPEN_TEST_MAIN(TestFormsFill)
#include "tst_formsfill.moc"
