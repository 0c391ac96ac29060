// Keyboard access and accessible names of the main window.

#include "AppFixture.h"
#include "TestMain.h"
#include "WindowHelpers.h"

#include "app/MainWindow.h"
#include "records/AdvancedSearch.h"
#include "records/FormFind.h"
#include "records/RecordCommands.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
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
        for (QMenu *menu : {w.menuFile, w.menuUtilities})
            QCOMPARE(checkAccessKeys(menu->actions()), QString());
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
            QCOMPARE(app.ctx().Image1[size_t(index)]->toolTip(), QString(tip));

        QTest::keyClick(&w, Qt::Key_F1);
        QVERIFY(w.WebBrowser1->isVisible());
        QTest::keyClick(&w, Qt::Key_F1);
        QVERIFY(!w.WebBrowser1->isVisible());

        QTest::keyClick(&w, Qt::Key_F7); // no box clicked yet
        QCOMPARE(app.dialogs.messageTexts().value(0),
                 QString("Click First a Field to Sort. Memo Fields can not be Sorted."));

        app.dialogs.answerButton(QMessageBox::No);
        QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(app.dialogs.messageTexts().value(1), QString("Are you sure you want to Delete Alpha?"));

        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w.advancedSearch().dialog() && w.advancedSearch().dialog()->isVisible());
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
