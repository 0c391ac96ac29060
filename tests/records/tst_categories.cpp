/*
 * Tests the two category lists: the drop-down on the record form and the list in the categories
 * panel, both filled from the Categories table. Each test seeds an AppFixture with optional SQL
 * rows and starts it. It then drives the panel's buttons, the list or the drop-down, and checks
 * the table, both widgets and the record's Category field box. Answers to dialogs are queued on
 * app.dialogs before the click that asks, and questions() keeps what was asked so its text, title,
 * icon and buttons can be checked.
 */
#include "AppFixture.h"
#include "TestMain.h"
#include "WindowHelpers.h"

#include "app/MainWindow.h"
#include "records/Categories.h"
#include "records/RecordCommands.h"
#include "records/RecordForm.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

namespace {

// One note filed under 'Bank', a name the delete test also finds among the stored categories, so
// deleting that name can be checked against the note.
const QStringList records = {
    QStringLiteral("INSERT INTO Notes (Description, Category) VALUES ('Savings', 'Bank')"),
};

// Fixed IDs give a known order for Next and Previous. 'WorkXYZ' is typed text rather than a listed
// name, and the second note has no category at all.
const QStringList twoRecords = {
    QStringLiteral("INSERT INTO Notes (ID, Description, Category) VALUES (1, 'Savings', 'WorkXYZ')"),
    QStringLiteral("INSERT INTO Notes (ID, Description, Category) VALUES (2, 'Loan', NULL)"),
};

// Keeps only the first column of each row as text, so a query naming one column reads as a plain
// list.
QStringList column(AppFixture &app, const QString &sql)
{
    QStringList out;
    for (const QVariantList &row : app.select(sql))
        out << row.value(0).toString();
    return out;
}

QStringList storedNames(AppFixture &app)
{
    return column(app, QStringLiteral("Select Description from Categories"));
}

// Item texts in index order, for comparing with the table or with the panel's list.
QStringList comboItems(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

QStringList listLines(const QListWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

} // namespace

class TestCategories : public QObject
{
    Q_OBJECT
private slots:
    // 'Aardvark' is added to the names the fixture stores, so finding it first among 17 items
    // shows the load sorts rather than keeps insertion order.
    void loadFillsBothListsSortedByName()
    {
        AppFixture app({QStringLiteral("INSERT INTO Categories (Description) VALUES ('Aardvark')")});
        app.start();
        Categories &categories = app.window().categories();
        QComboBox *combo = app.window().recordForm().categoryChooser;
        // After loading, the drop-down shows the caption text "Categories" instead of any stored
        // name.
        QCOMPARE(combo->currentText(), QString("Categories"));
        const QStringList names = comboItems(combo);
        QCOMPARE(names.size(), 17);
        QCOMPARE(names.first(), QString("Aardvark"));
        // A case-insensitive sort of the items must leave them unchanged, which proves they were
        // loaded in that order.
        QStringList sorted = names;
        sorted.sort(Qt::CaseInsensitive);
        QCOMPARE(names, sorted);
        QStringList lines;
        // Each panel line is the name followed by three spaces, e.g. "Bank" is shown as "Bank   ".
        for (const QString &name : names)
            lines << name + QStringLiteral("   ");
        QCOMPARE(listLines(categories.listView), lines);
    }

    // The first answer carries an apostrophe, which must reach the table intact. The empty answer
    // covers both Cancel and an empty entry.
    void addAsksForANameAndStoresIt_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("name") << "Kid's Pets";
        QTest::newRow("cancelled or empty") << "";
    }
    void addAsksForANameAndStoresIt()
    {
        QFETCH(QString, answer);
        AppFixture app;
        app.start();
        Categories &categories = app.window().categories();
        QComboBox *combo = app.window().recordForm().categoryChooser;
        const int before = storedNames(app).size();
        // The answer must be queued before the click, because the Add button asks its question at
        // once.
        app.dialogs.answerText(answer);
        categories.editButtons[0]->click();
        QCOMPARE(app.dialogs.questions().size(), 1);
        QCOMPARE(app.dialogs.questions().first().text, QString("Enter Category Name"));
        QCOMPARE(app.dialogs.questions().first().title, QString("New Category"));
        // Without a name, neither the table nor the drop-down grows, and the drop-down's count
        // matches the stored count.
        if (answer.isEmpty()) {
            QCOMPARE(storedNames(app).size(), before);
            QCOMPARE(combo->count(), before);
            return;
        }
        QVERIFY(storedNames(app).contains(answer));
        QVERIFY(comboItems(combo).contains(answer));
        QVERIFY(listLines(categories.listView).contains(answer + QStringLiteral("   ")));
        // The panel grows by exactly one line, and the drop-down keeps its caption instead of
        // selecting the new name.
        QCOMPARE(categories.listView->count(), before + 1);
        QCOMPARE(combo->currentText(), QString("Categories"));
    }

    void deleteAsksFirstAndLeavesRecordsAlone()
    {
        AppFixture app(records);
        app.start();
        Categories &categories = app.window().categories();
        QListWidget *list = categories.listView;

        // No line selected: nothing is asked or deleted.
        categories.editButtons[1]->click();
        QVERIFY(app.dialogs.questions().isEmpty());

        // Both rows are found before anything is deleted. "Bank" sorts before "Business", so
        // removing Business does not shift the Bank row, and the bank index can be used again
        // later.
        const int bank = listLines(list).indexOf(QStringLiteral("Bank   "));
        const int business = listLines(list).indexOf(QStringLiteral("Business   "));
        list->setCurrentRow(bank);
        // Answering No must leave Bank stored, even though the question was asked.
        app.dialogs.answerButton(QMessageBox::No);
        categories.editButtons[1]->click();
        QCOMPARE(app.dialogs.questions().size(), 1);
        const auto question = app.dialogs.questions().first();
        QCOMPARE(question.text, QString("Delete Selected Category?"));
        QCOMPARE(question.icon, QMessageBox::Critical);
        QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(storedNames(app).contains("Bank"));

        // Chosen by keyboard as well as by mouse: the line selected is the one deleted.
        list->setCurrentRow(business);
        app.dialogs.answerButton(QMessageBox::Yes);
        categories.editButtons[1]->click();
        QVERIFY(!storedNames(app).contains("Business"));
        QVERIFY(storedNames(app).contains("Bank"));
        QVERIFY(!comboItems(app.window().recordForm().categoryChooser).contains("Business"));
        QVERIFY(!listLines(list).contains("Business   "));
        // After a delete, no row is current, so a further click has nothing to delete.
        QCOMPARE(list->currentRow(), -1);

        list->setCurrentRow(bank);
        app.dialogs.answerButton(QMessageBox::Yes);
        categories.editButtons[1]->click();
        QVERIFY(!storedNames(app).contains("Bank"));
        // The category name is gone, but the note still holds 'Bank' as its Category.
        QCOMPARE(column(app, QStringLiteral("Select Category from Notes")), QStringList{"Bank"});
    }

    void dropDownOverTheCategoryBoxWritesIntoIt()
    {
        AppFixture app(records);
        app.start();
        MainContext &ctx = app.ctx();
        QComboBox *combo = app.window().recordForm().categoryChooser;
        // Loading set the drop-down's text without touching the record.
        QCOMPARE(ctx.fieldBox[RecordField::Category]->text(), QString("Bank"));

        // Clicking the field's editor shows the drop-down over it, loaded with the record's value.
        QTest::mouseClick(ctx.fieldBox[RecordField::Category]->editor(), Qt::LeftButton);
        QVERIFY(!combo->isHidden());
        QCOMPARE(combo->currentText(), QString("Bank"));
        // Selecting all and then typing replaces the text. Each key is written through to the
        // field box, so it reads "h" and then "home".
        combo->lineEdit()->selectAll();
        QTest::keyClick(combo->lineEdit(), Qt::Key_H);
        QCOMPARE(ctx.fieldBox[RecordField::Category]->text(), QString("h"));
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("ome"));
        QCOMPARE(ctx.fieldBox[RecordField::Category]->text(), QString("home"));
        // Choosing a listed item by index writes it into the field as well.
        combo->setCurrentIndex(combo->findText(QStringLiteral("Travel")));
        QCOMPARE(ctx.fieldBox[RecordField::Category]->text(), QString("Travel"));

        // Hidden, it writes nothing.
        combo->hide();
        combo->setCurrentIndex(combo->findText(QStringLiteral("Work")));
        QCOMPARE(ctx.fieldBox[RecordField::Category]->text(), QString("Travel"));
    }
    void pickFromTheDropDownIsSavedOnLeaving()
    {
        AppFixture app(twoRecords);
        app.start();
        MainContext &ctx = app.ctx();
        // The window must be shown and active for the real mouse click and the popup to work.
        QVERIFY(WindowHelpers::showActive(&app.window()));
        QComboBox *combo = app.window().recordForm().categoryChooser;
        QTest::mouseClick(ctx.fieldBox[RecordField::Category]->editor(), Qt::LeftButton);
        QVERIFY(combo->isVisible());
        // The user opens the list with the arrow and picks a name from it.
        QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(combo->width() - 5, combo->height() / 2));
        QAbstractItemView *list = combo->view();
        QTRY_VERIFY(list->isVisible());
        list->setCurrentIndex(list->model()->index(combo->findText(QStringLiteral("Travel")), 0));
        // Return in the popup takes the current item and closes the list.
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(ctx.fieldBox[RecordField::Category]->text(), QString("Travel"));

        // Going to the next record and back makes the form leave and reload this one. The stored
        // value for ID 1 shows the pick was saved, and no question was asked along the way.
        RecordCommands &commands = app.window().commands();
        commands.navigate(RecordCommands::Next);
        commands.navigate(RecordCommands::Previous);
        QCOMPARE(ctx.fieldBox[RecordField::Category]->text(), QString("Travel"));
        QCOMPARE(column(app, QStringLiteral("Select Category from Notes where ID = 1")),
                 QStringList{"Travel"});
        QVERIFY(app.dialogs.questions().isEmpty());
    }

    void typingGoesIntoTheDropDownThatShowsTheRecordsValue()
    {
        AppFixture app(twoRecords);
        app.start();
        MainContext &ctx = app.ctx();
        MainWindow &window = app.window();
        QVERIFY(WindowHelpers::showActive(&window));
        QComboBox *combo = window.recordForm().categoryChooser;
        RecordCommands &commands = window.commands();

        // A record without a category: the drop-down must not keep the load's text.
        commands.navigate(RecordCommands::Next);
        QTest::mouseClick(ctx.fieldBox[RecordField::Category]->editor(), Qt::LeftButton);
        QCOMPARE(combo->currentText(), QString());

        commands.navigate(RecordCommands::Previous);
        QTest::mouseClick(ctx.fieldBox[RecordField::Category]->editor(), Qt::LeftButton);
        QCOMPARE(combo->currentText(), QString("WorkXYZ"));
        QVERIFY(combo->hasFocus());
        // Keys go to whatever widget has focus, here inside the drop-down. End and then "QQ"
        // append to the end, giving "WorkXYZQQ".
        QWidget *typedInto = QApplication::focusWidget();
        QTest::keyClick(typedInto, Qt::Key_End);
        QTest::keyClicks(typedInto, QStringLiteral("QQ"));
        QCOMPARE(combo->currentText(), QString("WorkXYZQQ"));
        QCOMPARE(ctx.fieldBox[RecordField::Category]->text(), QString("WorkXYZQQ"));

        // After F9, the stored value is the typed text, and the drop-down stays shown with it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
        QCOMPARE(column(app, QStringLiteral("Select Category from Notes where ID = 1")),
                 QStringList{"WorkXYZQQ"});
        QVERIFY(combo->isVisible());
        QCOMPARE(combo->currentText(), QString("WorkXYZQQ"));
        // Typed text is the record's, not a new name in the list.
        QCOMPARE(combo->findText(QStringLiteral("WorkXYZQQ")), -1);

        // A new record is given its Description first.
        commands.newRecord();
        // Clicking the Category box of a new record leaves focus on the Description box instead.
        QTest::mouseClick(ctx.fieldBox[RecordField::Category]->editor(), Qt::LeftButton);
        QCOMPARE(combo->currentText(), QString());
        QVERIFY(ctx.fieldBox[RecordField::Description]->editor()->hasFocus());
    }
};

LARKSPEN_TEST_MAIN(TestCategories)
#include "tst_categories.moc"
