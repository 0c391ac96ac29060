#include "AppFixture.h"
#include "EventLoopWait.h"
#include "BrowserWindows.h"
#include "EngineRows.h"
#include "LoginServer.h"
#include "TestMain.h"

#include "app/MainWindow.h"
#include "app/ProgramSession.h"
#include "db/DbPassword.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"
#include "web/AutoLogin.h"
#include "web/HtmlDocument.h"
#include "web/LoginSite.h"

#include <QCheckBox>
#include <QClipboard>
#include <QTimer>
#include <QToolButton>

namespace {

const char singleForm[] =
    "<html><body><form action='/login' method='post'>"
    "<input type='text' name='user'><input type='password' name='pass'>"
    "<input type='submit' value='Log in'></form></body></html>";

// A record whose link, user name and password are set.
QString recordSql(const QString &link, bool autoSubmit)
{
    return QStringLiteral("INSERT INTO Notes (ID, Description, Link, UserID, Pwd, pSubmit) "
                          "VALUES (1, 'Bank', '%1', 'anna', 'se cret&1', %2)")
        .arg(link)
        .arg(autoSubmit ? 1 : 0);
}

QVariant column(AppFixture &app, const QString &name)
{
    Connection cn;
    cn.open(app.databasePath(), DbPassword::defaultValue());
    Recordset rs;
    rs.open(QStringLiteral("Select %1 from Notes where ID = 1").arg(name), cn);
    return rs.value(0);
}


// Runs a login and lets fillTimer tick until it stops by itself.
bool login(AppFixture &app)
{
    AutoLogin &login = app.window().autoLogin();
    login.fillTimer->setInterval(5);
    login.logInFromLink();
    return EventLoopWait::until([&] { return !login.fillTimer->isActive(); }, 20000);
}

QString valueOf(AppFixture &app, int form, int control)
{
    return app.window().autoLogin().loginDocument->controlValue(form, control);
}

} // namespace

class TestAutoLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase_data() { EngineRows::add(); }
    void init() { EngineRows::select(); }
    void cleanup() { BrowserWindows::closeAll(); }

    void fillsTextAndPasswordAndSubmits()
    {
        LoginServer server;
        server.setPage(QStringLiteral("/login.html"), QString::fromLatin1(singleForm));
        AppFixture app({recordSql(server.url(QStringLiteral("/login.html")), true)});
        app.start();
        QVERIFY(app.ctx().CheckSubmit->isChecked());

        QVERIFY(login(app));
        QVERIFY(server.waitFor(QStringLiteral("/login")));
        const QUrlQuery sent = server.requestsFor(QStringLiteral("/login")).first().fields;
        QCOMPARE(sent.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded), QStringLiteral("anna"));
        QCOMPARE(sent.queryItemValue(QStringLiteral("pass"), QUrl::FullyDecoded),
                 QStringLiteral("se cret&1"));
        QVERIFY(app.dialogs.questions().isEmpty()); // same host: nothing asked
        QVERIFY(app.window().autoLogin().loginWindow->isVisible());
    }

    void fillsOnlyTextAndPasswordWithoutSubmitting()
    {
        LoginServer server;
        server.setPage(QStringLiteral("/login.html"),
                       QStringLiteral("<html><body><form action='/login' method='post'>"
                                      "<input type='email' name='mail'><input type='Password' name='p'>"
                                      "<input type='hidden' name='h'><input type='submit'></form>"
                                      "</body></html>"));
        AppFixture app({recordSql(server.url(QStringLiteral("/login.html")), false)});
        app.start();
        QVERIFY(login(app));
        QCOMPARE(valueOf(app, 0, 0), QString()); // e-mail inputs are not text inputs
        QCOMPARE(valueOf(app, 0, 1), QStringLiteral("se cret&1"));
        QCOMPARE(valueOf(app, 0, 2), QString());
        EventLoopWait::pause(300);
        QVERIFY(server.requestsFor(QStringLiteral("/login")).isEmpty());
    }

    void pageWithoutFormsStopsAfterOneCompleteTick()
    {
        LoginServer server;
        server.setPage(QStringLiteral("/plain.html"), QStringLiteral("<html><body>Welcome</body></html>"));
        AppFixture app({recordSql(server.url(QStringLiteral("/plain.html")), true)});
        app.start();
        AutoLogin &login = app.window().autoLogin();
        login.logInFromLink();
        QVERIFY(login.fillTimer->isActive());
        QCOMPARE(login.fillTimer->interval(), 1000);
        QCOMPARE(login.loginDocument->readyState(), QStringLiteral("complete"));
        login.fillStep();
        QVERIFY(!login.fillTimer->isActive());
        QVERIFY(app.dialogs.questions().isEmpty());
    }

    void everyFormIsSubmittedOncePerSubmitInput()
    {
        // Both forms open their answer in a new window, so each submission
        // reaches the server instead of replacing the one before.
        LoginServer server;
        server.setPage(QStringLiteral("/two.html"),
                       QStringLiteral("<html><body>"
                                      "<form action='/first' method='post' target='_blank'>"
                                      "<input type='text' name='user'></form>"
                                      "<form action='/second' method='post' target='_blank'>"
                                      "<input type='password' name='pass'>"
                                      "<input type='submit' name='a'><input type='submit' name='b'>"
                                      "</form></body></html>"));
        AppFixture app({recordSql(server.url(QStringLiteral("/two.html")), true)});
        app.start();
        QVERIFY(login(app));
        QVERIFY(server.waitFor(QStringLiteral("/second"), 2));
        EventLoopWait::pause(300);
        QCOMPARE(server.requestsFor(QStringLiteral("/second")).size(), 2);
        QVERIFY(server.requestsFor(QStringLiteral("/first")).isEmpty());
        QCOMPARE(server.requestsFor(QStringLiteral("/second")).first().fields.queryItemValue(
                     QStringLiteral("pass"), QUrl::FullyDecoded),
                 QStringLiteral("se cret&1"));
        QCOMPARE(valueOf(app, 0, 0), QStringLiteral("anna"));
    }

    void severalLineLinkOpensTheChosenLine_data()
    {
        QTest::addColumn<bool>("selectSecond");
        QTest::newRow("nothing selected: first line") << false;
        QTest::newRow("second line selected") << true;
    }

    void severalLineLinkOpensTheChosenLine()
    {
        QFETCH(bool, selectSecond);
        LoginServer server;
        server.setPage(QStringLiteral("/a.html"), QString::fromLatin1(singleForm));
        server.setPage(QStringLiteral("/b.html"), QString::fromLatin1(singleForm));
        const QString first = server.url(QStringLiteral("/a.html"));
        const QString second = server.url(QStringLiteral("/b.html"));
        AppFixture app({recordSql(first, false)});
        app.start();
        TextBox *link = app.ctx().TextField[6];
        link->setText(first + QStringLiteral("\r\n") + second);
        if (selectSecond)
            link->select(int(first.size()) + 2, int(second.size()));
        QVERIFY(login(app));
        const QString opened = selectSecond ? QStringLiteral("/b.html") : QStringLiteral("/a.html");
        QCOMPARE(app.window().autoLogin().loginWindow->LocationURL(), server.url(opened));
        QCOMPARE(server.requestsFor(selectSecond ? QStringLiteral("/a.html") : QStringLiteral("/b.html")).size(), 0);
        QCOMPARE(link->selectedText(), QString());
        QCOMPARE(valueOf(app, 0, 0), QStringLiteral("anna"));
    }

    void anotherHostIsFilledOnlyWhenTheUserAgrees_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("No") << QMessageBox::No;
        QTest::newRow("Yes") << QMessageBox::Yes;
    }

    void anotherHostIsFilledOnlyWhenTheUserAgrees()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        LoginServer server;
        server.setPage(QStringLiteral("/login.html"), QString::fromLatin1(singleForm));
        // The record's link is on localhost; the login page it leads to is not.
        server.setRedirect(QStringLiteral("/go"), server.url(QStringLiteral("/login.html")));
        AppFixture app({recordSql(server.url(QStringLiteral("/go"), QStringLiteral("localhost")), true)});
        app.start();
        app.dialogs.answerButton(answer);
        QVERIFY(login(app));
        QCOMPARE(app.dialogs.questions().size(), 1);
        const auto &question = app.dialogs.questions().first();
        QVERIFY2(question.text.contains(QStringLiteral("\"127.0.0.1\"")), qPrintable(question.text));
        QVERIFY(question.text.contains(QStringLiteral("\"localhost\"")));
        QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
        const bool filled = answer == QMessageBox::Yes;
        if (filled) {
            QVERIFY(server.waitFor(QStringLiteral("/login")));
        } else {
            QCOMPARE(valueOf(app, 0, 0), QString());
            QCOMPARE(valueOf(app, 0, 1), QString());
            EventLoopWait::pause(300);
            QVERIFY(server.requestsFor(QStringLiteral("/login")).isEmpty());
        }
    }

    void sameSiteRule_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("same");
        QTest::newRow("same host") << "http://bank.example/login" << "https://BANK.example/x" << true;
        QTest::newRow("subdomain") << "http://bank.example/" << "https://login.bank.example/" << true;
        QTest::newRow("parent domain") << "http://login.bank.example/" << "https://bank.example/" << false;
        QTest::newRow("look-alike suffix") << "http://bank.example/" << "http://evilbank.example/" << false;
        QTest::newRow("host as prefix") << "http://bank.example/" << "http://bank.example.evil.test/" << false;
        QTest::newRow("no scheme in link") << "bank.example/login" << "http://bank.example/" << true;
    }

    void sameSiteRule()
    {
        QFETCH(QString, link);
        QFETCH(QString, page);
        QFETCH(bool, same);
        QCOMPARE(LoginSite::sameSite(LoginSite::hostOf(link), LoginSite::hostOf(page)), same);
    }

    void autoSubmitBoxWritesTheRecord()
    {
        AppFixture app({recordSql(QStringLiteral("http://bank.example/"), false),
                        QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (2, 'Null submit')")});
        app.start();
        MainContext &ctx = app.ctx();
        ctx.CheckSubmit->click();
        QCOMPARE(column(app, QStringLiteral("pSubmit")).toInt(), 1);
        ctx.suppressSubmitSave = true;
        ctx.CheckSubmit->click();
        ctx.suppressSubmitSave = false;
        QCOMPARE(column(app, QStringLiteral("pSubmit")).toInt(), 1);
        ctx.CheckSubmit->click();
        ctx.CheckSubmit->click();
        QCOMPARE(column(app, QStringLiteral("pSubmit")).toInt(), 0);
    }

    void copyButtonsPutTheTextOnTheClipboard()
    {
        AppFixture app({recordSql(QStringLiteral("http://bank.example/"), false)});
        app.start();
        AutoLogin &login = app.window().autoLogin();
        QClipboard *clipboard = QApplication::clipboard();
        login.copyLoginButtons[15]->click();
        QCOMPARE(clipboard->text(), QStringLiteral("anna"));
        login.copyLoginButtons[16]->click();
        QCOMPARE(clipboard->text(), QStringLiteral("se cret&1"));
        app.ctx().TextField[15]->clear();
        login.copyLoginButtons[15]->click();
        QCOMPARE(clipboard->text(), QString());
    }

    void formsFillButtonOpensTheConnectedWindow()
    {
        AppFixture app;
        app.start();
        AutoLogin &login = app.window().autoLogin();
        // The main window connects its forms-fill window.
        QVERIFY(!login.formsFillButton->isHidden());
        login.setFormsFillWindow({});
        QVERIFY(login.formsFillButton->isHidden()); // nothing to open
        int opened = 0;
        login.setFormsFillWindow([&] { ++opened; });
        QVERIFY(!login.formsFillButton->isHidden());
        login.formsFillButton->click();
        QCOMPARE(opened, 1);
        QVERIFY(app.window().isMinimized());
    }

    void closedLoginWindowStopsTheFillWithAMessage()
    {
        LoginServer server;
        server.setPage(QStringLiteral("/login.html"), QString::fromLatin1(singleForm));
        AppFixture app({recordSql(server.url(QStringLiteral("/login.html")), true)});
        app.start();
        AutoLogin &login = app.window().autoLogin();
        login.logInFromLink();
        QVERIFY(login.fillTimer->isActive());
        login.loginWindow->Quit();
        QVERIFY(EventLoopWait::until([&] { return !login.loginDocument; }));
        login.fillStep();
        QVERIFY(!login.fillTimer->isActive());
        QCOMPARE(app.dialogs.messageTexts(), QStringList{"The login page is no longer open."});
    }
};

LARKSPEN_TEST_MAIN(TestAutoLogin)
#include "tst_autologin.moc"
