/*
 * Tests the Links feature: the Go buttons beside the link and email boxes, the Add and Delete
 * Links buttons, and the explore-files action, all against a fixture holding one Notes record. The
 * go helper fills a box, optionally selects part of it and clicks that box's Go. Each test then
 * reads what the fixture's shell was asked to open, with its maximised and editor flags, and the
 * messages and questions the dialogs recorded.
 */
#include "AppFixture.h"
#include "TestMain.h"

#include "app/MainWindow.h"
#include "attachments/Links.h"
#include "records/RecordCommands.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QAction>
#include <QToolButton>

namespace {

const QStringList oneRecord = {
    QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (1, 'Bank')"),
};

// Character offsets into the box's text; a length of 0 means no selection, and go then skips
// select.
struct Selection
{
    int start = 0;
    int length = 0;
};

// Puts the text into box 6 or 13, selects part of it, and presses its Go.
TextBox *go(AppFixture &app, int index, const QString &text, Selection selected)
{
    // One index picks both the field box and its Go button, so goButtons shares the record fields'
    // indices; Links::LinkBox and Links::EmailBox are those indices.
    TextBox *box = app.ctx().fieldBox[size_t(index)];
    box->setText(text);
    if (selected.length > 0)
        box->select(selected.start, selected.length);
    app.window().links().goButtons[size_t(index)]->click();
    return box;
}

} // namespace

// The metatype registration lets Selection serve as a QTest data column.
Q_DECLARE_METATYPE(Selection)

class TestLinks : public QObject
{
    Q_OBJECT
private slots:
    void goOpensTheChosenLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Selection>("selected");
        QTest::addColumn<QString>("opened");
        // Lines in a box are separated by CRLF.
        const QString twoLines = QStringLiteral("https://bank.example/login\r\n/home/me/statement.pdf");
        QTest::newRow("one line") << QString("https://bank.example/login") << Selection{}
                                  << QString("https://bank.example/login");
        // With nothing selected and several lines, Go takes the first line.
        QTest::newRow("two lines, nothing selected") << twoLines << Selection{}
                                                     << QString("https://bank.example/login");
        // The first line is 26 characters plus CRLF, so the second starts at 28 and runs the 22
        // characters of "/home/me/statement.pdf".
        QTest::newRow("second line selected") << twoLines << Selection{28, 22}
                                              << QString("/home/me/statement.pdf");
    }

    void goOpensTheChosenLine()
    {
        QFETCH(QString, text);
        QFETCH(Selection, selected);
        QFETCH(QString, opened);
        AppFixture app(oneRecord);
        app.start();
        TextBox *link = go(app, Links::LinkBox, text, selected);
        QCOMPARE(app.shell.opened().size(), 1);
        QCOMPARE(app.shell.opened().first().target, opened);
        // Links open maximised, and Go clears the box's selection afterwards.
        QVERIFY(app.shell.opened().first().maximised);
        QCOMPARE(link->selectedText(), QString());
        QCOMPARE(app.dialogs.messageTexts(), QStringList());
    }

    // With a user name and a password the link logs in instead of opening.
    void linkWithUserAndPasswordStartsTheLogin()
    {
        AppFixture app(oneRecord);
        app.start();
        MainContext &ctx = app.ctx();
        ctx.fieldBox[RecordField::Link]->setText(QStringLiteral("https://bank.example/login"));
        ctx.fieldBox[RecordField::UserName]->setText(QStringLiteral("me"));
        ctx.fieldBox[RecordField::Password]->setText(QStringLiteral("secret"));
        Links &links = app.window().links();

        // The main window connects the automatic login.
        QVERIFY(bool(links.onLogIn));
        int logins = 0;
        links.onLogIn = [&] { ++logins; };
        // With link, user name and password all filled in, Go calls the login instead of opening
        // anything or asking anything.
        links.goButtons[Links::LinkBox]->click();
        QCOMPARE(logins, 1);
        QCOMPARE(app.shell.opened().size(), 0);
        QCOMPARE(app.dialogs.questions().size(), 0);

        // Without a password, Go falls back to opening the link.
        ctx.fieldBox[RecordField::Password]->clear();
        links.goButtons[Links::LinkBox]->click();
        QCOMPARE(logins, 1);
        QCOMPARE(app.shell.opened().size(), 1);
    }

    void emptyLinkAsksForOne()
    {
        AppFixture app(oneRecord);
        app.start();
        app.window().links().goButtons[Links::LinkBox]->click();
        // An empty link box gets a prompt and opens nothing.
        QCOMPARE(app.dialogs.messageTexts(), QStringList{"Enter or Paste a Link in the Link Box"});
        QCOMPARE(app.shell.opened().size(), 0);
    }

    void emailGoesToTheMailProgram_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Selection>("selected");
        QTest::addColumn<QString>("opened"); // empty: nothing opens
        QTest::addColumn<QStringList>("messages");
        const QString twoLines = QStringLiteral("me@home.example\r\nme@work.example");
        QTest::newRow("one address") << QString("me@home.example") << Selection{}
                                     << QString("mailto:me@home.example") << QStringList();
        // With several addresses and none selected, Go asks for a selection instead of guessing
        // one.
        QTest::newRow("two lines, nothing selected") << twoLines << Selection{} << QString()
                                                     << QStringList{"Select Email for multiple Emails"};
        QTest::newRow("second line selected") << twoLines << Selection{17, 15}
                                              << QString("mailto:me@work.example") << QStringList();
        // Unlike the link box, an empty email box does nothing and shows no message.
        QTest::newRow("empty box") << QString() << Selection{} << QString() << QStringList();
    }

    void emailGoesToTheMailProgram()
    {
        QFETCH(QString, text);
        QFETCH(Selection, selected);
        QFETCH(QString, opened);
        QFETCH(QStringList, messages);
        AppFixture app(oneRecord);
        app.start();
        TextBox *email = go(app, Links::EmailBox, text, selected);
        QCOMPARE(app.dialogs.messageTexts(), messages);
        // An empty expected target means nothing may open.
        QCOMPARE(app.shell.opened().size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty()) {
            QCOMPARE(app.shell.opened().first().target, opened);
            QVERIFY(app.shell.opened().first().maximised);
            QCOMPARE(email->selectedText(), QString());
        }
    }

    void addLinksAppendsTheChosenFile()
    {
        AppFixture app(oneRecord);
        app.start();
        TextBox *link = app.ctx().fieldBox[RecordField::Link];
        QToolButton *add = app.window().links().editButtons[Links::AddLinks];
        app.dialogs.answerText(QStringLiteral("/home/me/a.pdf"));
        add->click();
        // The first added path becomes the box's whole text.
        QCOMPARE(link->text(), QString("/home/me/a.pdf"));
        app.dialogs.answerText(QStringLiteral("/home/me/b.pdf"));
        add->click();
        // Later paths are appended after CRLF, and the whole text ends up selected.
        QCOMPARE(link->text(), QString("/home/me/a.pdf\r\n/home/me/b.pdf"));
        QCOMPARE(link->selectedText(), link->text());
        // No answer is queued for this click, so the file dialog returns nothing and the text is
        // unchanged.
        add->click(); // cancelled
        QCOMPARE(link->text(), QString("/home/me/a.pdf\r\n/home/me/b.pdf"));
    }

    void deleteLinksAsksOnlyWhenThereAreLinks()
    {
        AppFixture app(oneRecord);
        app.start();
        TextBox *link = app.ctx().fieldBox[RecordField::Link];
        QToolButton *remove = app.window().links().editButtons[Links::DeleteLinks];
        // With an empty link box, Delete Links asks nothing.
        remove->click();
        QCOMPARE(app.dialogs.questions().size(), 0);

        link->setText(QStringLiteral("https://a.example"));
        // No keeps the links; the Yes below clears the box.
        app.dialogs.answerButton(QMessageBox::No);
        remove->click();
        QCOMPARE(link->text(), QString("https://a.example"));
        app.dialogs.answerButton(QMessageBox::Yes);
        remove->click();
        QVERIFY(link->isEmpty());
        const auto &q = app.dialogs.questions().last();
        QCOMPARE(q.text, QString("Remove All Links?"));
        QCOMPARE(q.icon, QMessageBox::Critical);
        QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(q.title, QString("Larkspen Vorel"));
    }

    void exploreFilesOpensTheProgramFolder()
    {
        AppFixture app(oneRecord);
        app.start();
        // Exploring files opens the program folder itself, not maximised.
        app.window().exploreFilesAction->trigger();
        QCOMPARE(app.shell.opened().size(), 1);
        QCOMPARE(app.shell.opened().first().target, app.folder.path());
        QVERIFY(!app.shell.opened().first().maximised);
    }

    void buttonsAreOffWhileANewRecordIsEntered()
    {
        AppFixture app(oneRecord);
        app.start();
        Links &links = app.window().links();
        // While a new note is being entered, both Go buttons and both edit buttons are disabled.
        app.window().commands().toolbarClick(RecordCommands::NewNote);
        for (QToolButton *b : {links.goButtons[6], links.goButtons[13], links.editButtons[0],
                               links.editButtons[1]})
            QVERIFY(!b->isEnabled());
    }
};

LARKSPEN_TEST_MAIN(TestLinks)
#include "tst_links.moc"
