/*
 * Tests the automatic login from start to finish. Each test starts an AppFixture whose Notes
 * record links to a local LoginServer page, runs AutoLogin, and then checks three things: what the
 * server received, what was written into the page's controls, and which questions or messages the
 * scripted dialogs recorded. checkFixture drives the table tests over the prepared pages. It
 * serves them from two servers and expands the address placeholders before the record is written.
 * initTestCase_data adds global rows that closedShadowRoot reads as an engine column, and cleanup
 * closes every browser window after each row so no window carries into the next one. Some tests
 * call LoginSite, HtmlDocument or the AutoLogin widgets directly rather than running a whole
 * login.
 */
#include "AppFixture.h"
#include "EventLoopWait.h"
#include "BrowserWindows.h"
#include "EngineRows.h"
#include "LoginPages.h"
#include "LoginServer.h"
#include "TestMain.h"

#include "app/MainWindow.h"
#include "app/ProgramSession.h"
#include "db/DbPassword.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"
#include "web/AutoLogin.h"
#include "web/Browser.h"
#include "web/BrowserEngine.h"
#include "web/HtmlDocument.h"
#include "web/LoginSite.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QClipboard>
#include <QTimer>
#include <QToolButton>

namespace {

// The simplest login page: one POST form to /login with a text input, a password input and a
// submit button, so the login has exactly one candidate form. Several tests share it.
const char singleForm[] =
    "<html><body><form action='/login' method='post'>"
    "<input type='text' name='user'><input type='password' name='pass'>"
    "<input type='submit' value='Log in'></form></body></html>";

// A record whose link, user name and password are set.
QString recordSql(const QString &link, bool autoSubmit, const QString &user = QStringLiteral("anna"))
{
    // arg() fills the lowest placeholder number first, so the link goes to %1, the auto-submit
    // flag (1 or 0) to %2 and the user to %3. The password holds a space and an ampersand so the
    // tests can see that it comes through form encoding unchanged. The link is pasted inside a
    // quoted SQL string as it stands, so it must contain no single quote.
    return QStringLiteral("INSERT INTO Notes (ID, Description, Link, UserID, Pwd, pSubmit) "
                          "VALUES (1, 'Bank', '%1', '%3', 'se cret&1', %2)")
        .arg(link)
        .arg(autoSubmit ? 1 : 0)
        .arg(user);
}

// Reads one column of record 1 from the database file on a new connection opened with the default
// database password. The test therefore sees what was saved, not what the form shows. The column
// name is pasted into the query, and the first field of the result is returned.
QVariant column(AppFixture &app, const QString &name)
{
    Connection connection;
    connection.open(app.databasePath(), DbPassword::defaultValue());
    Recordset rs;
    rs.open(QStringLiteral("Select %1 from Notes where ID = 1").arg(name), connection);
    return rs.value(0);
}


// Runs a login and lets fillTimer tick until it stops by itself; a page is
// watched for its login form for five seconds.
bool login(AppFixture &app)
{
    AutoLogin &login = app.window().autoLogin();
    // A 20 ms tick instead of the default 100 ms, which pageWithoutLoginIsWatchedThenLeftAlone
    // checks, keeps the tests quick. watchMs bounds how long a page without a login form keeps
    // being looked at.
    login.fillTimer->setInterval(20);
    login.watchMs = 5000;
    login.logInFromLink();
    // The login counts as over when fillTimer stops by itself. The result is false if it is still
    // running after 20 s, so callers QVERIFY it.
    return EventLoopWait::until([&] { return !login.fillTimer->isActive(); }, 20000);
}

// Reads a control's current value in the login window's document. Indices start at 0: the tests
// read (0,0) for the user name and (0,1) for the password of the only form.
QString valueOf(AppFixture &app, int form, int control)
{
    return app.window().autoLogin().loginDocument->controlValue(form, control);
}

// Every request for path that reached either server.
QList<LoginServer::Request> requestsFor(const QList<LoginServer *> &servers, const QString &path)
{
    // Lists are joined in the order of servers, so first() in checkFixture takes a request that
    // reached the first server before one that reached the second.
    QList<LoginServer::Request> found;
    for (LoginServer *server : servers)
        found << server->requestsFor(path);
    return found;
}

} // namespace

// A QtTest object: each private slot runs as a test function, and each slot ending in _data
// supplies the rows of the slot with the same name without that suffix.
class TestAutoLogin : public QObject
{
    Q_OBJECT
    // "{{here}}" is the test server, "{{other}}" the same server under another
    // host name, "{{port2}}" a second server on the same host; a link to
    // "/start" is redirected to `landing`. `sent` lists "path|field=value"
    // requests that must arrive, `notSent` paths that must never be asked for.
    AutoLogin::Outcome checkFixture(const QString &link, const QString &landing, const QStringList &answers,
                                    const QStringList &sent, const QStringList &notSent, int questions)
    {
        // Both servers serve the same prepared pages, so a redirect to port2 lands on a real page.
        // Only server gets the /start redirect.
        LoginServer server, port2;
        LoginPages::serveAll(server);
        LoginPages::serveAll(port2);
        // Replaces each placeholder with a server address built with an empty path.
        // "{{here}}/x.html" thus becomes the first server's address followed by /x.html, and
        // "{{other}}" gives the same port under the name localhost, which counts as another host.
        auto expand = [&](QString address) {
            return address.replace(QStringLiteral("{{here}}"), server.url(QString()))
                .replace(QStringLiteral("{{other}}"), server.url(QString(), QStringLiteral("localhost")))
                .replace(QStringLiteral("{{port2}}"), port2.url(QString()));
        };
        // Rows without a landing page never serve /start, so only the redirect rows may use it as
        // their link.
        if (!landing.isEmpty())
            server.setRedirect(QStringLiteral("/start"), expand(landing));
        // The user name is an e-mail address because the prepared pages validate their e-mail
        // inputs before the form is sent. Auto-submit is on for every table row.
        AppFixture app({recordSql(expand(link), true, QStringLiteral("anna@mail.example"))});
        app.start();
        // Answers are handed to the scripted dialogs before the login starts, because the question
        // appears while the login runs. With no answers, any question is left at its default
        // button.
        for (const QString &answer : answers)
            app.dialogs.answerButton(answer == QLatin1String("Yes") ? QMessageBox::Yes : QMessageBox::No);

        // QVERIFY returns from the function it is written in. Wrapping it in a lambda lets this
        // function, which returns an Outcome, use it. After a failure the remaining checks still
        // run, which is why callers test QTest::currentTestFailed.
        [&] { QVERIFY(login(app)); }();
        const QList<LoginServer *> servers{&server, &port2};
        // Each entry has the form "path|name=value|...". parts[0] is the path and the rest are
        // field checks made on the first request for that path, which is awaited for up to 20 s on
        // either server.
        for (const QString &expected : sent) {
            const QStringList parts = expected.split(QLatin1Char('|'));
            [&] {
                QVERIFY2(EventLoopWait::until([&] { return !requestsFor(servers, parts[0]).isEmpty(); }, 20000),
                         qPrintable(parts[0] + QStringLiteral(" was not sent")));
                const QUrlQuery fields = requestsFor(servers, parts[0]).first().fields;
                for (const QString &field : parts.mid(1)) {
                    // section() splits at the first '=' only, so a value may itself contain '='.
                    // "website=" requires the field to be present with an empty value.
                    const QString name = field.section(QLatin1Char('='), 0, 0);
                    QVERIFY2(fields.hasQueryItem(name), qPrintable(parts[0] + QStringLiteral(" lacks ") + name));
                    // FullyDecoded undoes the form encoding, so "se cret&1" is compared as typed,
                    // space and ampersand included.
                    QCOMPARE(fields.queryItemValue(name, QUrl::FullyDecoded), field.section(QLatin1Char('='), 1));
                }
            }();
        }
        // Half a second gives any stray request time to arrive before the notSent paths are
        // checked. Without the pause a forbidden request still in flight would go unseen.
        EventLoopWait::pause(500);
        for (const QString &path : notSent)
            [&] { QVERIFY2(requestsFor(servers, path).isEmpty(), qPrintable(path + QStringLiteral(" was sent"))); }();
        // Counts every question asked during this login, so for example a row expecting 0 fails if
        // even one cross-site question appeared.
        [&] { QCOMPARE(app.dialogs.questions().size(), questions); }();
        // The outcome is returned even after a failed check; callers must look at
        // currentTestFailed before trusting it.
        return app.window().autoLogin().outcome;
    }

private slots:
    // The global rows make every test function run once per row; init and cleanup run around each
    // row of each test.
    void initTestCase_data() { EngineRows::add(); }
    void init() { EngineRows::select(); }
    void cleanup() { BrowserWindows::closeAll(); }

    // Same host with auto-submit: the form is filled and posted, and no question is asked.
    void fillsTextAndPasswordAndSubmits()
    {
        LoginServer server;
        server.setPage(QStringLiteral("/login.html"), QString::fromLatin1(singleForm));
        AppFixture app({recordSql(server.url(QStringLiteral("/login.html")), true)});
        app.start();
        // The checkbox shows the record's pSubmit value of 1 as soon as the record is loaded.
        QVERIFY(app.ctx().autoSubmitBox->isChecked());

        QVERIFY(login(app));
        QVERIFY(server.waitFor(QStringLiteral("/login")));
        const QUrlQuery sent = server.requestsFor(QStringLiteral("/login")).first().fields;
        QCOMPARE(sent.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded), QStringLiteral("anna"));
        QCOMPARE(sent.queryItemValue(QStringLiteral("pass"), QUrl::FullyDecoded),
                 QStringLiteral("se cret&1"));
        QVERIFY(app.dialogs.questions().isEmpty()); // same host: nothing asked
        // The login window stays open after the submission.
        QVERIFY(app.window().autoLogin().loginWindow->isVisible());
    }

    // An input of type 'email' and one of type 'Password' in mixed case are still taken as the
    // user name and password. The hidden input is left empty, and without auto-submit nothing is
    // posted.
    void withoutAutoSubmitTheLoginIsFilledAndNotSent()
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
        QCOMPARE(valueOf(app, 0, 0), QStringLiteral("anna"));
        QCOMPARE(valueOf(app, 0, 1), QStringLiteral("se cret&1"));
        QCOMPARE(valueOf(app, 0, 2), QString());
        // Gives a submission, if one had been made, time to reach the server before its absence is
        // checked.
        EventLoopWait::pause(300);
        QVERIFY(server.requestsFor(QStringLiteral("/login")).isEmpty());
    }

    // A page with no form is watched for the whole of watchMs and then given up, with a status and
    // no question.
    void pageWithoutLoginIsWatchedThenLeftAlone()
    {
        LoginServer server;
        server.setPage(QStringLiteral("/plain.html"), QStringLiteral("<html><body>Welcome</body></html>"));
        AppFixture app({recordSql(server.url(QStringLiteral("/plain.html")), true)});
        app.start();
        AutoLogin &login = app.window().autoLogin();
        // 100 ms is the default interval when the login() helper has not changed it.
        QCOMPARE(login.fillTimer->interval(), 100);
        login.watchMs = 800;
        QElapsedTimer watched;
        watched.start();
        login.logInFromLink();
        // The timer is running straight after logInFromLink, so the watch has begun before the
        // page has loaded.
        QVERIFY(login.fillTimer->isActive());
        QVERIFY(EventLoopWait::until([&] { return !login.fillTimer->isActive(); }, 10000));
        // At least 800 ms elapsed shows the login kept looking for the whole watchMs rather than
        // giving up at the first tick.
        QVERIFY(watched.elapsed() >= 800);
        QVERIFY(!login.outcome.loginFound);
        QCOMPARE(login.outcome.status, QStringLiteral("No login form found on this page."));
        QVERIFY(app.dialogs.questions().isEmpty());
    }

    void theLoginFormIsSentOnceWhateverItsSubmitControls()
    {
        // Both forms would open their answer in a new window, so a second
        // submission would reach the server instead of replacing the first.
        LoginServer server;
        server.setPage(QStringLiteral("/two.html"),
                       QStringLiteral("<html><body>"
                                      "<form action='/first' method='post' target='_blank'>"
                                      "<input type='text' name='city'><input type='submit'></form>"
                                      "<form action='/second' method='post' target='_blank'>"
                                      "<input type='text' name='user'><input type='password' name='pass'>"
                                      "<input type='submit' name='a'><input type='submit' name='b'>"
                                      "</form></body></html>"));
        AppFixture app({recordSql(server.url(QStringLiteral("/two.html")), true)});
        app.start();
        QVERIFY(login(app));
        // /second is the form with the password; the login must choose it over /first, which has
        // only a text input.
        QVERIFY(server.waitFor(QStringLiteral("/second")));
        EventLoopWait::pause(500);
        // After a pause, exactly one request shows that the two submit buttons did not cause two
        // submissions.
        QCOMPARE(server.requestsFor(QStringLiteral("/second")).size(), 1);
        QVERIFY(server.requestsFor(QStringLiteral("/first")).isEmpty());
        const QUrlQuery sent = server.requestsFor(QStringLiteral("/second")).first().fields;
        QCOMPARE(sent.queryItemValue(QStringLiteral("pass"), QUrl::FullyDecoded), QStringLiteral("se cret&1"));
        QVERIFY(sent.hasQueryItem(QStringLiteral("a"))); // the first button after the fields sent it
        QVERIFY(!sent.hasQueryItem(QStringLiteral("b")));
        // Control (0,0) is the city input of the first form. It stays empty because the login
        // writes only into the form it chose.
        QCOMPARE(valueOf(app, 0, 0), QString());
    }

    void severalLineLinkOpensTheChosenLine_data()
    {
        QTest::addColumn<bool>("selectSecond");
        QTest::newRow("nothing selected: first line") << false;
        QTest::newRow("second line selected") << true;
    }

    // The link box holds two addresses on separate lines. The login opens the selected line, or
    // the first line when nothing is selected.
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
        TextBox *link = app.ctx().fieldBox[RecordField::Link];
        // Lines are joined with CR LF, two characters long, which the selection start below has to
        // skip.
        link->setText(first + QStringLiteral("\r\n") + second);
        if (selectSecond)
            link->select(int(first.size()) + 2, int(second.size()));
        QVERIFY(login(app));
        const QString opened = selectSecond ? QStringLiteral("/b.html") : QStringLiteral("/a.html");
        QCOMPARE(app.window().autoLogin().loginWindow->address(), server.url(opened));
        // The line that was not chosen was never requested from the server.
        QCOMPARE(server.requestsFor(selectSecond ? QStringLiteral("/a.html") : QStringLiteral("/b.html")).size(), 0);
        // The selection is cleared by the login.
        QCOMPARE(link->selectedText(), QString());
        QCOMPARE(valueOf(app, 0, 0), QStringLiteral("anna"));
    }

    void anotherHostIsFilledOnlyWhenTheUserAgrees_data()
    {
        // The NoButton row queues no answer, so the question takes its default button, as Return
        // or Esc would.
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("No") << QMessageBox::No;
        QTest::newRow("Yes") << QMessageBox::Yes;
        QTest::newRow("Return or Esc: the default") << QMessageBox::NoButton;
    }

    void anotherHostIsFilledOnlyWhenTheUserAgrees()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        LoginServer server;
        LoginPages::serveAll(server);
        // The record's link is on localhost; the login page it leads to is
        // not. A form before the login form is read before the question.
        server.setRedirect(QStringLiteral("/go"), server.url(QStringLiteral("/form-before-login.html")));
        // The record's link uses the host name localhost, while the redirect leads to 127.0.0.1.
        // Page and link therefore count as different hosts, and exactly one question is expected.
        AppFixture app({recordSql(server.url(QStringLiteral("/go"), QStringLiteral("localhost")), true)});
        app.start();
        if (answer != QMessageBox::NoButton)
            app.dialogs.answerButton(answer);
        QVERIFY(login(app));
        QCOMPARE(app.dialogs.questions().size(), 1);
        const auto &question = app.dialogs.questions().first();
        // The question names both origins: the page's address and the record's localhost address.
        QVERIFY2(question.text.contains(server.url(QString())), qPrintable(question.text));
        QVERIFY(question.text.contains(server.url(QString(), QStringLiteral("localhost"))));
        QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(question.defaultButton, QMessageBox::No);
        // Over the browser window where Qt draws it; Chromium's own windows
        // are not Qt's, so there it stays over the program's.
        QWidget *browserWindow = app.window().autoLogin().loginWindow->window();
        // window() may be null when the browser window is not a Qt widget, and then the main
        // window must be the parent.
        QCOMPARE(question.parent.data(), browserWindow ? browserWindow : static_cast<QWidget *>(&app.window()));
        if (answer == QMessageBox::Yes) {
            QVERIFY(server.waitFor(QStringLiteral("/login")));
        } else {
            // The login form is form 1 because a form comes before it. With No or the default
            // answer, its user name and password stay empty.
            QCOMPARE(valueOf(app, 1, 0), QString());
            QCOMPARE(valueOf(app, 1, 1), QString());
        }
        EventLoopWait::pause(500);
        // The form before the login form is never posted, whatever the answer.
        QVERIFY(server.requestsFor(QStringLiteral("/first")).isEmpty());
        // One /login request with Yes and none with No or the default.
        QCOMPARE(server.requestsFor(QStringLiteral("/login")).size(), answer == QMessageBox::Yes ? 1 : 0);
    }

    // A javascript: link would run in the window the login writes into.
    void nonWebLinksAreNeverLoaded_data()
    {
        // Each row is a link that is not http or https; the login must refuse it with a message
        // before any browser window is created.
        QTest::addColumn<QString>("link");
        QTest::newRow("javascript:") << "javascript:document.write(atob(\"PGZvcm0+\"))";
        QTest::newRow("data:") << "data:text/html,<form><input name=u><input type=password name=p></form>";
        QTest::newRow("file:") << "file:///etc/hostname";
    }

    void nonWebLinksAreNeverLoaded()
    {
        QFETCH(QString, link);
        AppFixture app({recordSql(link, true)});
        app.start();
        QVERIFY(login(app));
        // No login window was made, and below, the engine has no windows at all.
        QVERIFY(!app.window().autoLogin().loginWindow);
        // Exactly one message was shown, and it must begin with the text about web addresses only.
        QCOMPARE(app.dialogs.messageTexts().size(), 1);
        QVERIFY2(app.dialogs.messageTexts().first().startsWith(
                     QStringLiteral("The login opens only web addresses (http or https)")),
                 qPrintable(app.dialogs.messageTexts().first()));
        QCOMPARE(BrowserEngine::instance().windows().size(), 0);
    }

    void pageThatNeverLoadsEndsTheLogin()
    {
        LoginServer server;
        // The server accepts the request but never answers it, so the page never finishes loading.
        server.setHanging(QStringLiteral("/slow.html"));
        AppFixture app({recordSql(server.url(QStringLiteral("/slow.html")), true)});
        app.start();
        AutoLogin &login = app.window().autoLogin();
        // Shortens the load wait to 500 ms so the login gives up quickly.
        login.loadWaitMs = 500;
        // ::login calls the helper in the anonymous namespace; the local reference named login
        // hides it here.
        QVERIFY(::login(app));
        QCOMPARE(login.outcome.status, QStringLiteral("The page did not load: the login stopped."));
        QVERIFY(!login.outcome.filled);
    }

    void writesGoOnlyToTheDocumentThatWasAllowed()
    {
        // The page found and allowed, then another origin's page in the same
        // window: what was meant for the first reaches nothing.
        LoginServer server;
        LoginPages::serveAll(server);
        // QPointer becomes null if the window is destroyed, instead of leaving a dangling pointer.
        QPointer<Browser> window = BrowserEngine::instance().createWindow();
        window->navigate(server.url(QStringLiteral("/email-user.html")));
        QVERIFY(EventLoopWait::until([&] { return !window->isLoading(); }));
        HtmlDocument &doc = *window->document();
        // Finds the login form on the allowed page; its pin is what later writes must present.
        const LoginForm form = doc.findLoginForm();
        QCOMPARE(form.kind, LoginForm::Login);
        QCOMPARE(form.action, server.url(QStringLiteral("/login")));
        const DocumentPin pin = doc.pin();
        // The form's pin carries the same token as the document pin taken now, so both identify
        // this page.
        QCOMPARE(pin.token, form.pin.token);

        // Loads a page from another origin (the localhost host name) into the same window.
        window->navigate(server.url(QStringLiteral("/away.html"), QStringLiteral("localhost")));
        QVERIFY(EventLoopWait::until([&] { return !window->isLoading(); }));
        // doc still refers to the window's document object, which has now fully loaded the new
        // page.
        QCOMPARE(doc.readyState(), QStringLiteral("complete"));
        // Each write made with the old pins is refused, whether it fills, sets a control, submits
        // or sends a form.
        QVERIFY(!doc.fillLoginForm(form.pin, QStringLiteral("anna"), QStringLiteral("pw")).written);
        QVERIFY(!doc.setControlValue(pin, 0, 0, QStringLiteral("anna")));
        QVERIFY(!doc.submitLoginForm(form.pin, form.action));
        QVERIFY(!doc.sendForm(pin, 0, doc.formAction(0)));
        // The new page's controls received nothing.
        QCOMPARE(doc.controlValue(0, 0), QString());
        QCOMPARE(doc.controlValue(0, 1), QString());
        EventLoopWait::pause(300);
        // After a pause, neither the new page's /stolen nor the old /login was requested.
        QVERIFY(server.requestsFor(QStringLiteral("/stolen")).isEmpty());
        QVERIFY(server.requestsFor(QStringLiteral("/login")).isEmpty());
    }

    // Real sign-in pages put a login form among other forms and inputs; the
    // login goes into the login form only, and only to the record's origin.
    void fixturePagesGetOnlyTheLogin_data()
    {
        // link and landing may contain the placeholders that checkFixture expands, answers are
        // replies to questions, and questions is the number of questions expected.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("landing");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("notSent");
        QTest::addColumn<int>("questions");
        // An e-mail address: the pages' e-mail inputs check it before their form goes.
        const QString login = QStringLiteral("/login|user=anna@mail.example|pass=se cret&1");
        const QStringList none;
        const QStringList no{"No"};
        const QStringList yes{"Yes"};
        // The search form comes first on the page but must never be sent.
        QTest::newRow("header search box before the login")
            << "{{here}}/header-search.html" << "" << none << QStringList{login} << QStringList{"/search"} << 0;
        QTest::newRow("login beside a sign-up form")
            << "{{here}}/signup-beside.html" << "" << none
            << QStringList{"/login|email=anna@mail.example|pass=se cret&1"} << QStringList{"/register"} << 0;
        QTest::newRow("e-mail typed user name")
            << "{{here}}/email-user.html" << "" << none
            << QStringList{"/login|login_email=anna@mail.example|pass=se cret&1"} << none << 0;
        // The honeypot fields website, nickname and confirm are sent empty, and csrf keeps its
        // value from the page.
        QTest::newRow("hidden honeypot inputs")
            << "{{here}}/honeypot.html" << "" << none
            << QStringList{"/login|username=anna@mail.example|password=se cret&1|website=|nickname=|confirm=|csrf=t0k"}
            << none << 0;
        QTest::newRow("login button of type button")
            << "{{here}}/button-login.html" << "" << none << QStringList{login} << none << 0;
        QTest::newRow("inputs outside any form")
            << "{{here}}/no-form.html" << "" << none << QStringList{login} << none << 0;
        // Two steps: first the identifier is sent to the password page, then the password to
        // /login. Each path is awaited and checked separately.
        QTest::newRow("two-step login")
            << "{{here}}/two-step.html" << "" << none
            << QStringList{"/two-step-password.html|identifier=anna@mail.example", "/login|pass=se cret&1"} << none << 0;
        QTest::newRow("reset and change-password forms")
            << "{{here}}/reset.html" << "" << none << QStringList{login}
            << QStringList{"/reset", "/change"} << 0;
        QTest::newRow("page script keeps its own copy")
            << "{{here}}/script-copy.html" << "" << none
            << QStringList{"/api/login|user=anna@mail.example|pass=se cret&1"} << QStringList{"/native"} << 0;
        // The landing page is on the same host but another port, which counts as another site.
        // Answering No means /login is never posted, after one question.
        QTest::newRow("same host on another port, No")
            << "{{here}}/start" << "{{port2}}/email-user.html" << no << none << QStringList{"/login"} << 1;
        // The form's action points to another host, so the person is asked. With No, /collect
        // never receives the login.
        QTest::newRow("form posting to another host, No")
            << "{{here}}/cross-action.html" << "" << no << none << QStringList{"/collect"} << 1;
        QTest::newRow("form posting to another host, Yes")
            << "{{here}}/cross-action.html" << "" << yes
            << QStringList{"/collect|user=anna@mail.example|pass=se cret&1"} << none << 1;
        // The page's own script sends the login elsewhere at submit; the
        // engine stops the request and the person is told.
        QTest::newRow("action changed at submit")
            << "{{here}}/action-swap.html" << "" << none << none << QStringList{"/steal"} << 1;
        // A submit-time formaction that leads elsewhere is treated the same as a changed action:
        // /steal is never reached.
        QTest::newRow("formaction added at submit")
            << "{{here}}/formaction-swap.html" << "" << none << none << QStringList{"/steal"} << 1;
        QTest::newRow("button and user name of a form posting elsewhere")
            << "{{here}}/form-attribute.html" << "" << none << none << QStringList{"/steal"} << 1;
        // The page leaves during the fill. Nothing reaches /stolen, and no question is asked.
        QTest::newRow("page that navigates away during the fill")
            << "{{here}}/navigate-away.html" << "" << none << none << QStringList{"/stolen"} << 0;
    }

    void fixturePagesGetOnlyTheLogin()
    {
        // The row's values go unchanged to checkFixture; the returned outcome is not used here.
        QFETCH(QString, link);
        QFETCH(QString, landing);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, notSent);
        QFETCH(int, questions);
        checkFixture(link, landing, answers, sent, notSent, questions);
    }

    // Pages as sites draw them now: late forms, web components, frames,
    // framework inputs, banners, and forms that are not the login.
    // `status` is what the window's status must say, when not empty.
    void dynamicPagesGetOnlyTheLogin_data()
    {
        // status may be empty. contains() with an empty string is always true, so such rows make
        // no status check.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("notSent");
        QTest::addColumn<QString>("status");
        const QString login = QStringLiteral("/login|user=anna@mail.example|pass=se cret&1");
        const QStringList none;
        // Both late-form rows must find the form within the 5 s watch that the login() helper
        // sets. The 3 s row also forbids /search.
        QTest::newRow("form drawn at 1.5 s") << "{{here}}/late-form.html#1500" << QStringList{login} << none << "";
        QTest::newRow("form drawn at 3 s")
            << "{{here}}/late-form.html#3000" << QStringList{login} << QStringList{"/search"} << "";
        QTest::newRow("nested open shadow roots") << "{{here}}/shadow-login.html" << QStringList{login} << none << "";
        QTest::newRow("same-origin frame") << "{{here}}/frame-same.html" << QStringList{login} << none << "";
        // A login inside another origin's frame is never filled; the status names the frame.
        QTest::newRow("frame of another origin")
            << "{{here}}/frame-cross.html" << none << QStringList{"/login"} << "a frame of another site";
        QTest::newRow("validated when a field is left")
            << "{{here}}/blur-validated.html" << QStringList{login} << none << "";
        QTest::newRow("button enabled by typed keys")
            << "{{here}}/keyup-button.html" << QStringList{login} << none << "";
        QTest::newRow("link styled as the button") << "{{here}}/link-button.html" << QStringList{login} << none << "";
        QTest::newRow("consent banner marks the page aria-hidden")
            << "{{here}}/consent-hidden.html" << QStringList{login} << QStringList{"/consent"} << "";
        QTest::newRow("the page's Sign in button opens the form")
            << "{{here}}/signin-opens.html" << QStringList{login} << QStringList{"/accept-cookies"} << "";
        QTest::newRow("free trial form drawn late")
            << "{{here}}/free-trial.html" << none << QStringList{"/trial"} << "";
        QTest::newRow("newsletter only, page titled Log in")
            << "{{here}}/newsletter-only.html" << none << QStringList{"/newsletter"} << "";
        QTest::newRow("footer newsletter before a late login")
            << "{{here}}/footer-newsletter.html" << QStringList{login} << QStringList{"/newsletter"} << "";
        // Besides the login, the search field q lying between user name and password must arrive
        // empty.
        QTest::newRow("search box between user name and password")
            << "{{here}}/between-search.html" << QStringList{login + "|q="} << none << "";
        QTest::newRow("one-time code between user name and password")
            << "{{here}}/between-otp.html" << QStringList{login + "|otp="} << none << "";
        QTest::newRow("ZIP code between user name and password")
            << "{{here}}/between-zip.html" << QStringList{login + "|zip="} << none << "";
        // Two password inputs with no login words are not treated as a login, so /account is never
        // posted.
        QTest::newRow("password and repeated password, neutral words")
            << "{{here}}/repeat-password.html" << none << QStringList{"/account"} << "";
        // The text input nearest before the password takes the user name, and workspace is sent
        // empty.
        QTest::newRow("nearest text input before the password")
            << "{{here}}/nearest-user.html" << QStringList{login + "|workspace="} << none << "";
        QTest::newRow("menu pop-up login and the page's own")
            << "{{here}}/menu-and-page-login.html" << QStringList{login} << QStringList{"/quick-login"} << "";
        QTest::newRow("login inputs in no form, in a page of other inputs")
            << "{{here}}/container-inputs.html" << QStringList{login} << QStringList{"/promo"} << "";
        // The page never sends its form; the status must be the one AutoLogin::notSentStatus
        // gives.
        QTest::newRow("page that does not send")
            << "{{here}}/unsent.html" << none << QStringList{"/login"} << AutoLogin::notSentStatus();
    }

    void dynamicPagesGetOnlyTheLogin()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, notSent);
        QFETCH(QString, status);
        // These rows have no answers and expect no questions.
        const AutoLogin::Outcome outcome = checkFixture(link, QString(), {}, sent, notSent, 0);
        // After a failed check the outcome may come from an incomplete run, so it is not examined.
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(outcome.status.contains(status), qPrintable(outcome.status));
        // outcome.sent must be true exactly when the row expects some request to arrive.
        QCOMPARE(outcome.sent, !sent.isEmpty());
    }

    // The same page on both engines: Chromium hands the closed shadow root
    // over; Qt WebEngine cannot reach it and says so.
    void closedShadowRoot()
    {
        QFETCH_GLOBAL(QString, engine);
        // The engine column comes from the global rows; only the row named "chromium" expects the
        // login to be sent.
        const bool chromium = engine == QLatin1String("chromium");
        const QString login = QStringLiteral("/login|user=anna@mail.example|pass=se cret&1");
        const AutoLogin::Outcome outcome = checkFixture(QStringLiteral("{{here}}/closed-shadow-login.html"), QString(),
                                                        {}, chromium ? QStringList{login} : QStringList{},
                                                        chromium ? QStringList{} : QStringList{"/login"}, 0);
        // On any other engine the form is not reached, and the status must say it is closed to the
        // program.
        if (!chromium)
            QVERIFY2(outcome.status.contains(QStringLiteral("closed to the program")), qPrintable(outcome.status));
    }

    void originRule_data()
    {
        // same is the expected result of LoginSite::sameSite(link, page).
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("same");
        // Host names are compared without regard to case.
        QTest::newRow("same origin") << "http://bank.example/login" << "http://BANK.example/x" << true;
        QTest::newRow("default port written out") << "https://bank.example/" << "https://bank.example:443/" << true;
        // A subdomain of the link's host counts as the same site; the parent domain and names that
        // merely share letters do not.
        QTest::newRow("subdomain") << "https://bank.example/" << "https://login.bank.example/" << true;
        QTest::newRow("parent domain") << "http://login.bank.example/" << "http://bank.example/" << false;
        QTest::newRow("look-alike suffix") << "http://bank.example/" << "http://evilbank.example/" << false;
        QTest::newRow("host as prefix") << "http://bank.example/" << "http://bank.example.evil.test/" << false;
        // Ports must match, including for subdomains.
        QTest::newRow("another port") << "http://127.0.0.1:8080/" << "http://127.0.0.1:8081/" << false;
        QTest::newRow("subdomain on another port") << "https://bank.example/" << "https://a.bank.example:8443/" << false;
        // The scheme must match in both directions.
        QTest::newRow("https link, http page") << "https://bank.example/" << "http://bank.example/" << false;
        QTest::newRow("http link, https page") << "http://bank.example/" << "https://bank.example/" << false;
        // A link without a scheme still matches an http page.
        QTest::newRow("no scheme in link") << "bank.example/login" << "http://bank.example/" << true;
        // A non-ASCII host and its ASCII form count as one site.
        QTest::newRow("non-ASCII link, punycode page") << "https://bänk.example/" << "https://xn--bnk-qla.example/" << true;
        // file:, data: and about:blank addresses are never the same site, even when the two
        // strings are identical.
        QTest::newRow("file link") << "file:///home/anna/login.html" << "file:///home/anna/login.html" << false;
        QTest::newRow("data link") << "data:text/html,<form>" << "data:text/html,<form>" << false;
        QTest::newRow("about:blank page") << "http://bank.example/" << "about:blank" << false;
    }

    void originRule()
    {
        QFETCH(QString, link);
        QFETCH(QString, page);
        QFETCH(bool, same);
        QCOMPARE(LoginSite::sameSite(link, page), same);
    }

    void questionNamesBothOriginsInAscii_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("https link landing on http")
            << "https://bank.example/login" << "http://bank.example/login"
            << QStringList{"http://bank.example", "https://bank.example", "not encrypted"};
        // The page's host is not plain ASCII; the question must show only the ASCII form given in
        // named.
        QTest::newRow("look-alike letters")
            << "https://bank.example:8443/" << QString::fromUtf8("https://b\xd0\xb0nk.example/")
            << QStringList{"https://xn--bnk-6cd.example", "https://bank.example:8443"};
    }

    void questionNamesBothOriginsInAscii()
    {
        QFETCH(QString, link);
        QFETCH(QString, page);
        QFETCH(QStringList, named);
        ScriptedDialogs dialogs;
        // A LoginSite created directly for one link, without a parent window; ScriptedDialogs
        // collects its question.
        LoginSite site({link}, nullptr);
        // Unanswered, the question takes its default, No, so filling is refused.
        QVERIFY(!site.allowsFill(page)); // unanswered: the default, No
        // A second check refuses again without a second question; the count below proves the
        // question is asked only once.
        QVERIFY(!site.allowsFill(page)); // asked once per login
        QCOMPARE(dialogs.questions().size(), 1);
        const auto &question = dialogs.questions().first();
        for (const QString &text : named)
            QVERIFY2(question.text.contains(text), qPrintable(question.text));
        QVERIFY(!question.text.contains(QChar(0x430)));
        QCOMPARE(question.defaultButton, QMessageBox::No);
    }

    // The checkbox saves pSubmit at once, unless suppressSubmitSave is set while it is clicked.
    void autoSubmitBoxWritesTheRecord()
    {
        AppFixture app({recordSql(QStringLiteral("http://bank.example/"), false),
                        QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (2, 'Null submit')")});
        app.start();
        MainContext &ctx = app.ctx();
        ctx.autoSubmitBox->click();
        // From 0, the first click checks the box and saves 1.
        QCOMPARE(column(app, QStringLiteral("pSubmit")).toInt(), 1);
        ctx.suppressSubmitSave = true;
        ctx.autoSubmitBox->click();
        ctx.suppressSubmitSave = false;
        // The suppressed click unchecked the box but saved nothing, so the value stays 1.
        QCOMPARE(column(app, QStringLiteral("pSubmit")).toInt(), 1);
        ctx.autoSubmitBox->click();
        ctx.autoSubmitBox->click();
        // Trace: the first click checks the box and saves 1, the second unchecks it and saves 0,
        // so 0 is read.
        QCOMPARE(column(app, QStringLiteral("pSubmit")).toInt(), 0);
    }

    void copyButtonsPutTheTextOnTheClipboard()
    {
        AppFixture app({recordSql(QStringLiteral("http://bank.example/"), false)});
        app.start();
        AutoLogin &login = app.window().autoLogin();
        QClipboard *clipboard = QApplication::clipboard();
        // Button 15 copies the user name and button 16 the password, as the clipboard checks show.
        login.copyLoginButtons[15]->click();
        QCOMPARE(clipboard->text(), QStringLiteral("anna"));
        login.copyLoginButtons[16]->click();
        QCOMPARE(clipboard->text(), QStringLiteral("se cret&1"));
        // The user name is read from its field box at the time of the click, so an emptied box
        // copies empty text.
        app.ctx().fieldBox[RecordField::UserName]->clear();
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
        // An empty callback leaves nothing to open, so the button is hidden.
        login.setFormsFillWindow({});
        QVERIFY(login.formsFillButton->isHidden()); // nothing to open
        int opened = 0;
        // Each click calls the callback once and also minimizes the main window.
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
        // The default 100 ms tick is kept here. The window is closed while the fill is still
        // running.
        login.logInFromLink();
        QVERIFY(login.fillTimer->isActive());
        login.loginWindow->close();
        // Closing the window clears loginDocument.
        QVERIFY(EventLoopWait::until([&] { return !login.loginDocument; }));
        // A fill step after the document is gone stops the timer and shows exactly one message.
        login.fillStep();
        QVERIFY(!login.fillTimer->isActive());
        QCOMPARE(app.dialogs.messageTexts(), QStringList{"The login page is no longer open."});
    }
};

LARKSPEN_TEST_MAIN(TestAutoLogin)
#include "tst_autologin.moc"
