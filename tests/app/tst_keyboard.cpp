// Keyboard access and accessible names of the main window.

#include "AppFixture.h"
#include "TestMain.h"
#include "WindowHelpers.h"

#include "app/MainWindow.h"
#include "attachments/DocumentsPanel.h"
#include "attachments/Links.h"
#include "attachments/Picture.h"
#include "attachments/PicturePanel.h"
#include "records/AdvancedSearch.h"
#include "records/Categories.h"
#include "records/SearchWindow.h"
#include "records/QuickSearch.h"
#include "records/RecordCommands.h"
#include "ui/MainContext.h"
#include "ui/MainViews.h"
#include "ui/PaintedSurface.h"
#include "ui/TextBox.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QHash>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>

namespace {

// The letter after a single "&", or a null character.
QChar accessKey(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toLower();
        ++i;
    }
    return {};
}

// Access keys of the visible entries, which must all have one, and all differ.
QString checkAccessKeys(const QList<QAction *> &actions)
{
    QString seen;
    for (const QAction *a : actions) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QChar key = accessKey(a->text());
        if (key.isNull())
            return QStringLiteral("no access key: ") + a->text();
        if (seen.contains(key))
            return QStringLiteral("access key used twice: ") + a->text();
        seen += key;
    }
    return {};
}

bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
           || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractItemView *>(w)
           || qobject_cast<const TextBox *>(w);
}

// A part of a control (a combo box's own line edit, a grid's corner button)
// is named by the control.
bool isPartOfControl(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (isControl(p))
            return true;
    return false;
}

const QStringList threeRecords = {
    QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (1, 'Alpha')"),
    QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (2, 'Bravo')"),
    QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (3, 'Charlie')"),
};

QString accessibleName(QWidget *w)
{
    // A text box's editor takes the focus, so it is what a screen reader names.
    if (auto *box = qobject_cast<TextBox *>(w))
        w = box->editor();
    // A combo box would otherwise be read by its current entry, not by what it is.
    if (qobject_cast<QComboBox *>(w))
        return w->accessibleName();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name).trimmed() : QString();
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void visibleMenusHaveAccessKeys()
    {
        AppFixture app;
        app.start();
        MainWindow &w = app.window();
        QCOMPARE(checkAccessKeys(w.menuBar()->actions()), QString());
        for (QMenu *menu : {w.fileMenu, w.utilitiesMenu})
            QCOMPARE(checkAccessKeys(menu->actions()), QString());
    }

    // The captions drawn with an access key answer it: Alt and the letter
    // puts the keyboard in the caption's box and types nothing. No two
    // access keys of the window (menus and captions) are the same.
    void captionAccessKeysFocusTheirBoxes()
    {
        AppFixture app(threeRecords);
        app.start();
        MainWindow &w = app.window();
        QVERIFY(WindowHelpers::showActive(&w));
        MainContext &ctx = app.ctx();
        QString keys;
        for (const QAction *menu : w.menuBar()->actions())
            keys += accessKey(menu->text());
        for (const QLabel *label : w.findChildren<QLabel *>()) {
            const QChar key = accessKey(label->text());
            if (key.isNull() || !label->isVisible())
                continue;
            QVERIFY2(!keys.contains(key), qPrintable(QStringLiteral("access key used twice: ") + label->text()));
            keys += key;
        }
        const std::pair<Qt::Key, int> captions[] = {{Qt::Key_I, RecordField::UserName},
                                                    {Qt::Key_P, RecordField::Password},
                                                    {Qt::Key_L, RecordField::Link},
                                                    {Qt::Key_E, RecordField::Email}};
        for (const auto &[key, box] : captions) {
            QVERIFY(keys.contains(QChar(char16_t(key)).toLower()));
            ctx.fieldBox[RecordField::Description]->setFocus();
            QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), ctx.fieldBox[size_t(box)]->editor());
            QCOMPARE(ctx.fieldBox[size_t(box)]->text(), QString());
            QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("Alpha"));
        }
    }

    void toolbarKeysAreInTheToolTipsAndRunTheCommands()
    {
        AppFixture app({QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (1, 'Alpha')")});
        app.start();
        MainWindow &w = app.window();
        QVERIFY(WindowHelpers::showActive(&w));
        const std::pair<int, const char *> tips[] = {
            {RecordCommands::Save, "Save (F9)"},
            {RecordCommands::NewNote, "New Note (F8)"},
            {RecordCommands::Delete, "Delete (Ctrl+D)"},
            {RecordCommands::AdvancedSearch, "Advanced Search (Ctrl+F)"},
            {RecordCommands::Sort, "Sort (F7)"},
            {RecordCommands::Refresh, "Cancel / Refresh (Esc)"},
            {RecordCommands::Help, "Help (F1)"},
        };
        for (const auto &[index, tip] : tips)
            QCOMPARE(app.ctx().toolbarButtons[size_t(index)]->toolTip(), QString(tip));

        QTest::keyClick(&w, Qt::Key_F1);
        QVERIFY(w.helpView->isVisible());
        QTest::keyClick(&w, Qt::Key_F1);
        QVERIFY(!w.helpView->isVisible());

        QTest::keyClick(&w, Qt::Key_F7); // no box clicked yet
        QCOMPARE(app.dialogs.messageTexts().value(0),
                 QString("Click First a Field to Sort. Memo Fields can not be Sorted."));

        app.dialogs.answerButton(QMessageBox::No);
        QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(app.dialogs.messageTexts().value(1), QString("Are you sure you want to Delete Alpha?"));

        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w.advancedSearch().dialog() && w.advancedSearch().dialog()->isVisible());
    }

    // The view tabs answer Ctrl+1 to Ctrl+5 and Ctrl+(Shift+)Tab, from
    // wherever the keyboard is in the window, and say so in their tool tips.
    void viewTabsAnswerTheirKeys()
    {
        AppFixture app(threeRecords);
        app.start();
        MainWindow &w = app.window();
        QVERIFY(WindowHelpers::showActive(&w));
        MainContext &ctx = app.ctx();
        QWidget *panels[] = {ctx.picturePanel, ctx.documentsPanel, ctx.recordsView, ctx.remindersPanel,
                             ctx.categoriesPanel};
        QCOMPARE(ctx.viewTabs[3]->toolTip(),
                 QString("Reminders (Ctrl+4)\nNext / previous view: Ctrl+Tab / Ctrl+Shift+Tab"));
        QWidget *box = ctx.fieldBox[RecordField::Comment]->editor();
        box->setFocus();
        for (int view : {2, 4, 0, 1, 3}) {
            QTest::keyClick(box, Qt::Key(Qt::Key_1 + view), Qt::ControlModifier);
            QCOMPARE(int(w.views().currentView()), view);
            for (int i = 0; i < 5; ++i)
                QCOMPARE(panels[i]->isVisible(), i == view);
        }
        QTest::keyClick(box, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(int(w.views().currentView()), 4);
        QTest::keyClick(box, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(int(w.views().currentView()), 0);
        QTest::keyClick(box, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(int(w.views().currentView()), 4);
        // The current tab sits lower, touching its view.
        QVERIFY(ctx.viewTabs[4]->y() > ctx.viewTabs[0]->y());
        QCOMPARE(QApplication::focusWidget(), box);
    }

    // The record-navigation keys work with the keyboard in a text box,
    // whose own keys (Ctrl+Home, Ctrl+End) they leave alone.
    void navigationKeysMoveTheRecord()
    {
        AppFixture app(threeRecords);
        app.start();
        MainWindow &w = app.window();
        QVERIFY(WindowHelpers::showActive(&w));
        MainContext &ctx = app.ctx();
        const std::pair<int, const char *> tips[] = {
            {0, "Move First (Alt+Home)"}, {1, "Move Previous (Ctrl+PgUp)"},
            {2, "Move Next (Ctrl+PgDown)"}, {3, "Move Last (Alt+End)"}};
        for (const auto &[index, tip] : tips)
            QCOMPARE(ctx.navigationButtons[size_t(index)]->toolTip(), QString(tip));
        const auto shown = [&] { return ctx.fieldBox[RecordField::Description]->text(); };
        QCOMPARE(shown(), QString("Alpha"));
        const std::pair<QKeyCombination, const char *> steps[] = {
            {Qt::CTRL | Qt::Key_PageDown, "Bravo"}, {Qt::ALT | Qt::Key_End, "Charlie"},
            {Qt::CTRL | Qt::Key_PageUp, "Bravo"}, {Qt::ALT | Qt::Key_Home, "Alpha"}};
        for (const auto &[key, expected] : steps) {
            ctx.fieldBox[RecordField::Phone]->setFocus();
            QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
            QCOMPARE(shown(), QString(expected));
        }
    }

    // F3 brings up the quick search, which otherwise shows only under the
    // pointer, with the keyboard in its box.
    void quickSearchKeyShowsTheSearch()
    {
        AppFixture app(threeRecords);
        app.start();
        MainWindow &w = app.window();
        QVERIFY(WindowHelpers::showActive(&w));
        QLineEdit *box = w.quickSearch().searchBox;
        QVERIFY(box->isHidden());
        app.ctx().fieldBox[RecordField::Comment]->setFocus();
        QTest::keyClick(app.ctx().fieldBox[RecordField::Comment]->editor(), Qt::Key_F3);
        QVERIFY(box->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(box));
        QTest::keyClicks(box, "charl");
        QCOMPARE(app.ctx().fieldBox[RecordField::Description]->text(), QString("Charlie"));
    }

    // Ctrl+F opens the search window ready for typing; the toolbar button
    // shows it and leaves the keyboard in the main window.
    void advancedSearchKeyPutsTheKeyboardInSearchText()
    {
        AppFixture app(threeRecords);
        app.start();
        MainWindow &w = app.window();
        QVERIFY(WindowHelpers::showActive(&w));
        app.ctx().toolbarButtons[RecordCommands::AdvancedSearch]->click();
        SearchWindow *search = w.advancedSearch().dialog();
        QVERIFY(search && search->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() != nullptr; }));
        QCOMPARE(QApplication::activeWindow(), &w);
        search->close();
        QTRY_VERIFY(!w.advancedSearch().dialog()); // closing unloads it
        QVERIFY(WindowHelpers::showActive(&w));

        app.ctx().fieldBox[RecordField::Comment]->setFocus();
        QTest::keyClick(app.ctx().fieldBox[RecordField::Comment]->editor(), Qt::Key_F, Qt::ControlModifier);
        search = w.advancedSearch().dialog();
        QVERIFY(search && search->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(search));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(search->searchBox));
        QTest::keyClicks(QApplication::focusWidget(), "brav");
        QCOMPARE(search->searchBox->text(), QString("brav"));
        search->close();
    }

    // The picture's buttons show when the keyboard reaches the picture, and
    // Tab goes along them, keeping the keyboard while another window is in
    // front; Space runs one.
    void pictureStripShowsForTheKeyboard()
    {
        AppFixture app(threeRecords);
        app.start();
        MainWindow &w = app.window();
        QVERIFY(WindowHelpers::showActive(&w));
        MainContext &ctx = app.ctx();
        QVERIFY(ctx.pictureButtonStrip->isHidden());
        ctx.fieldBox[RecordField::Note]->setFocus();
        QTest::keyClick(ctx.fieldBox[RecordField::Note]->editor(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ctx.picturePanel));
        QVERIFY(ctx.pictureButtonStrip->isVisible());
        QTest::keyClick(ctx.picturePanel, Qt::Key_Tab);
        QToolButton *load = w.picturePanel().actionButtons[size_t(Picture::Load)];
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(load));
        // A window in front (as the real open dialog is) and gone again:
        // the keyboard is back on the button, which still shows it.
        {
            QWidget dialog;
            dialog.resize(200, 100);
            QVERIFY(WindowHelpers::showActive(&dialog));
        }
        QVERIFY(WindowHelpers::showActive(&w));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(load));
        QVERIFY(ctx.pictureButtonStrip->isVisible());
        QVERIFY(!load->autoRaise());
        QTest::keyClick(load, Qt::Key_Space); // the open dialog answers "cancelled"
        QCOMPARE(app.dialogs.questions().size(), 1);
        QCOMPARE(app.dialogs.questions()[0].kind, ScriptedDialogs::Kind::OpenFile);
        QVERIFY(app.dialogs.questions()[0].filter.contains("*.png *.jpeg"));
        ctx.fieldBox[RecordField::Description]->setFocus();
        QVERIFY(ctx.pictureButtonStrip->isHidden());
    }

    // Tab from the Note goes through the view on show as it reads, its
    // buttons left to right and then its grid, and leaves a grid at once
    // (the arrow keys move between its cells) for the ID box.
    void tabGoesThroughTheViewsAndLeavesTheirGrids()
    {
        AppFixture app(threeRecords);
        app.start();
        MainWindow &w = app.window();
        QVERIFY(WindowHelpers::showActive(&w));
        MainContext &ctx = app.ctx();
        const auto &docs = w.documentsPanel().actionButtons;
        const std::pair<int, QList<QWidget *>> views[] = {
            {MainViews::Documents, {docs[3], docs[2], docs[1], docs[0], w.documentsPanel().listView}},
            {MainViews::Records, {ctx.recordsView}},
            {MainViews::Categories, {w.categories().editButtons[0], w.categories().editButtons[1],
                                      w.categories().listView}},
        };
        for (const auto &[view, stops] : views) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(Qt::Key_1 + view), Qt::ControlModifier);
            ctx.fieldBox[RecordField::Note]->setFocus();
            QList<QWidget *> visited;
            for (qsizetype i = 0; i <= stops.size(); ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                visited << QApplication::focusWidget();
            }
            QCOMPARE(visited, stops + QList<QWidget *>{ctx.fieldBox[RecordField::UserName]->editor()});
        }
    }

    // A new record hides the views while it is typed; once it is saved the
    // view it covered is back, and Tab from the Note reaches the picture.
    void savedNewRecordBringsTheViewBack()
    {
        AppFixture app(threeRecords);
        app.start();
        MainWindow &w = app.window();
        QVERIFY(WindowHelpers::showActive(&w));
        MainContext &ctx = app.ctx();
        const std::pair<MainViews::View, QWidget *> views[] = {{MainViews::Reminders, ctx.remindersPanel},
                                                               {MainViews::Picture, ctx.picturePanel}};
        for (const auto &[view, panel] : views) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(Qt::Key_1 + int(view)), Qt::ControlModifier);
            QVERIFY(panel->isVisible());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
            QVERIFY(!panel->isVisible());
            QCOMPARE(QApplication::focusWidget(), ctx.fieldBox[RecordField::Description]->editor());
            QTest::keyClicks(QApplication::focusWidget(), "Delta");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
            QCOMPARE(ctx.records->value(QStringLiteral("Description")).toString(), QString("Delta"));
            QVERIFY(panel->isVisible());
            QVERIFY(ctx.viewTabs[size_t(view)]->isVisible());
        }
        ctx.fieldBox[RecordField::Note]->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ctx.picturePanel));
    }

    // Of several addresses in the EMail box, the one picked with the keys
    // stays picked when Tab goes on to its Go button, which mails it; a
    // new record saved by that Tab keeps it too.
    void emailGoMailsTheAddressPickedByKeys_data()
    {
        QTest::addColumn<bool>("newRecord");
        QTest::newRow("saved record") << false;
        QTest::newRow("new record") << true;
    }
    void emailGoMailsTheAddressPickedByKeys()
    {
        QFETCH(bool, newRecord);
        AppFixture app(threeRecords);
        app.start();
        MainWindow &w = app.window();
        QVERIFY(WindowHelpers::showActive(&w));
        MainContext &ctx = app.ctx();
        QWidget *email = ctx.fieldBox[RecordField::Email]->editor();
        if (newRecord) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
            QTest::keyClicks(QApplication::focusWidget(), "Delta");
        }
        for (int step = 0; step < 12 && QApplication::focusWidget() != email; ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), email);
        QTest::keyClicks(email, "a@example.org");
        QTest::keyClick(email, Qt::Key_Return);
        QTest::keyClicks(email, "b@example.org");
        QTest::keyClick(email, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClick(email, Qt::Key_Tab);
        QWidget *go = w.links().goButtons[Links::EmailBox];
        QCOMPARE(QApplication::focusWidget(), go);
        QCOMPARE(ctx.fieldBox[RecordField::Email]->selectedText(), QString("b@example.org"));
        QTest::keyClick(go, Qt::Key_Space);
        QCOMPARE(app.dialogs.messageTexts(), QStringList());
        QCOMPARE(app.shell.opened().size(), 1);
        QCOMPARE(app.shell.opened()[0].target, QString("mailto:b@example.org"));
        QCOMPARE(ctx.records->value(QStringLiteral("Description")).toString(), QString(newRecord ? "Delta" : "Alpha"));
        QCOMPARE(ctx.records->value(QStringLiteral("Email")).toString(), QString("a@example.org\r\nb@example.org"));
    }

    // Tab goes through the form as it reads, top to bottom, left column
    // first, and reaches every button a mouse can click.
    void tabFollowsTheVisualOrder()
    {
        AppFixture app(threeRecords);
        app.start();
        MainWindow &w = app.window();
        QVERIFY(WindowHelpers::showActive(&w));
        QWidget *first = app.ctx().fieldBox[RecordField::Description]->editor();
        QCOMPARE(QApplication::focusWidget(), first); // where the keyboard starts
        QStringList visited;
        QStringList unmarked;
        QHash<QToolButton *, bool> flat;
        for (QToolButton *b : w.findChildren<QToolButton *>())
            flat[b] = b->autoRaise();
        for (int step = 0; step < 100; ++step) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QVERIFY2(focus->window() == &w, qPrintable(visited.join(", ")));
            if (step > 0 && focus == first)
                break;
            visited << accessibleName(focus);
            // Every stop is where the user can see it.
            const QRect place(focus->mapTo(&w, QPoint(0, 0)), focus->size());
            QVERIFY2(w.rect().contains(place.center()),
                     qPrintable(focus->objectName() + " off the window after " + visited.join(", ")));
            // An image button the keyboard is on shows it: raised, flat again after.
            auto *button = qobject_cast<QToolButton *>(focus);
            if (button && button->autoRaise())
                unmarked << visited.last();
            QTest::keyClick(focus, Qt::Key_Tab);
            if (button && button->autoRaise() != flat.value(button))
                unmarked << visited.last() + " (after)";
        }
        QCOMPARE(unmarked, QStringList());
        const QStringList order = {"Description", "Category", "Date", "Calendar", "Comment", "Address",
                                   "Phone", "EMail", "Go to EMail", "Company", "Note", "Picture",
                                   "Load from File and Save to DataBase", "Delete", "ID", "Pwd", "Auto Submit",
                                   "Forms Fill", "Go to Link", "Link", "Add Links", "Delete Links", "FileID",
                                   "RecID", "Move First", "Move Previous", "Move Next", "Move Last"};
        qsizetype at = -1;
        for (const QString &name : order) {
            const qsizetype found = visited.indexOf(name, at + 1);
            QVERIFY2(found > at, qPrintable(name + " out of order in: " + visited.join(", ")));
            at = found;
        }
        // Nothing in between on the left column.
        const qsizetype comment = visited.indexOf("Comment");
        QCOMPARE(visited.mid(comment, 6), (QStringList{"Comment", "Address", "Phone", "EMail", "Go to EMail", "Company"}));
    }

    void everyControlHasAnAccessibleName()
    {
        AppFixture app({QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (1, 'Alpha')")});
        app.start();
        // The main window's tool windows too: the calendar and the advanced search.
        app.window().calendar();
        app.window().advancedSearch().open();
        QVERIFY(app.window().advancedSearch().dialog());
        QSet<QWidget *> widgets;
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QWidget *w : top->findChildren<QWidget *>())
                widgets << w;
        QStringList unnamed;
        for (QWidget *w : widgets) {
            // Qt's own parts (the menu bar's overflow button) name themselves;
            // the record form's focus sink is off-screen, and boxes kept hidden
            // (columns the form holds but never shows) cannot be reached.
            if (!isControl(w) || isPartOfControl(w) || w->objectName().startsWith("qt_")
                || w->objectName() == "CommandSetFocus" || w->isHidden())
                continue;
            if (accessibleName(w).isEmpty())
                unnamed << QStringLiteral("%1 %2 (%3)").arg(w->metaObject()->className(),
                                                             w->objectName(),
                                                             w->parentWidget()->objectName());
        }
        for (const QString &control : unnamed)
            qWarning("no accessible name: %s", qPrintable(control));
        QVERIFY(unnamed.isEmpty());
    }
};

LARKSPEN_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
