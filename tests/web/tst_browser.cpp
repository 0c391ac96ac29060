/*
 * Tests each browser engine through the common Browser and HtmlDocument interface against a local
 * LoginServer. Every test runs once per engine row from EngineRows, with that engine selected
 * before the test and all browser windows closed after it. The first test follows one navigation
 * from a hidden new window through its load signals to the finished document, then closes the
 * window. The second test reads and writes form controls on the loaded login page, checks the
 * error for a control past the end, reads link elements and submits the form to the server.
 */
#include "BrowserWindows.h"
#include "EngineRows.h"
#include "EventLoopWait.h"
#include "LoginServer.h"
#include "TestMain.h"

#include "web/Browser.h"
#include "web/BrowserEngine.h"
#include "web/BrowserError.h"
#include "web/HtmlDocument.h"

#include <QPointer>
#include <QSignalSpy>

namespace {

// One form with five controls, one of them without a type attribute, and two links after the form.
// The controls are named user, pass, mail, untyped and submit, and the second link has a class.
const char loginPage[] =
    "<html><body><form action='/login' method='post'>"
    "<input type='text' name='user'><input type='password' name='pass'>"
    "<input type='email' name='mail'><input name='untyped'>"
    "<input type='submit' name='submit' value='Go'></form>"
    "<a href='/one'>One</a><a href='/two' class='k'>Two</a></body></html>";

// Opens address in a new browser window and waits until it has loaded.
Browser *openLoaded(const QString &address)
{
    // The window's Browser comes from the engine picked by EngineRows::select() in init().
    Browser *browser = BrowserEngine::instance().createWindow();
    browser->navigate(address);
    // Returns nullptr when the wait runs past its 30000 limit. Callers must QVERIFY the result
    // before using it.
    if (!EventLoopWait::until([&] { return !browser->isLoading(); }, 30000))
        return nullptr;
    return browser;
}

} // namespace

class TestBrowser : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs every test once for each global data row that EngineRows::add() creates.
    void initTestCase_data() { EngineRows::add(); }
    // Makes the current row's engine the one BrowserEngine::instance() hands out.
    void init() { EngineRows::select(); }
    // Closing every window here keeps windows from one test out of the next test and out of the
    // next engine row.
    void cleanup() { BrowserWindows::closeAll(); }

    void navigatesAndReportsItsEvents()
    {
        LoginServer server;
        server.setPage(QStringLiteral("/login.html"), QString::fromLatin1(loginPage));
        Browser *browser = BrowserEngine::instance().createWindow();
        QVERIFY(!browser->isVisible()); // created hidden
        QSignalSpy begin(browser, &Browser::loadStarted);
        QSignalSpy done(browser, &Browser::loadFinished);
        QSignalSpy complete(browser, &Browser::documentReady);
        browser->navigate(server.url(QStringLiteral("/login.html")));
        // The loading flag has to be set by navigate() itself. Without that, the wait below could
        // end before the load had even started.
        QVERIFY(browser->isLoading()); // at once, before the engine reports
        QVERIFY(EventLoopWait::until([&] { return !browser->isLoading(); }, 30000));
        // Exactly one of each load signal is allowed, so a navigation reported twice by the engine
        // fails here.
        QCOMPARE(begin.count(), 1);
        QCOMPARE(done.count(), 1);
        QCOMPARE(complete.count(), 1);
        QCOMPARE(browser->address(), server.url(QStringLiteral("/login.html")));
        HtmlDocument *doc = browser->document();
        // The document must be fully loaded by the time isLoading() turns false, not merely
        // interactive.
        QCOMPARE(doc->readyState(), QStringLiteral("complete"));
        QCOMPARE(doc->locationHref(), server.url(QStringLiteral("/login.html")));

        QPointer<Browser> alive(browser);
        QSignalSpy closed(browser, &Browser::closed);
        browser->close();
        // The closed signal comes out during close() itself, while deleting the window may wait
        // for the event loop. The QPointer turns null once the Browser object is deleted.
        QCOMPARE(closed.count(), 1);
        QVERIFY(EventLoopWait::until([&] { return !alive; })); // the window and its browser go
    }

    void readsAndWritesFormsAndSubmits()
    {
        LoginServer server;
        server.setPage(QStringLiteral("/login.html"), QString::fromLatin1(loginPage));
        Browser *browser = openLoaded(server.url(QStringLiteral("/login.html")));
        QVERIFY(browser);
        HtmlDocument *doc = browser->document();
        QCOMPARE(doc->formCount(), 1);
        // The untyped input counts as a control like the others, so the form has five.
        QCOMPARE(doc->controlCount(0), 5);
        const QStringList types = {"text", "password", "email", "text", "submit"};
        for (int c = 0; c < 5; ++c)
            QCOMPARE(doc->controlType(0, c), types[c]);
        QCOMPARE(doc->controlName(0, 1), QStringLiteral("pass"));
        // The apostrophe, the double quote and the ampersand must survive being written into the
        // page and, later, the form encoding.
        doc->setControlValue(0, 0, QStringLiteral("anna o'neil"));
        doc->setControlValue(0, 1, QStringLiteral("p\"w&d"));
        QCOMPARE(doc->controlValue(0, 1), QStringLiteral("p\"w&d"));
        try {
            // Index 9 is past the five controls, so this call must throw a BrowserError instead of
            // returning something.
            doc->controlType(0, 9);
            QFAIL("a control past the end was read");
        } catch (const BrowserError &e) {
            QCOMPARE(e.number(), int(BrowserError::ScriptFailed));
            QCOMPARE(e.description(), QStringLiteral("Form 0 has no control 9."));
        }

        QCOMPARE(doc->elementCount(QStringLiteral("a")), 2);
        // Element indexes are zero-based, so index 1 is the second link, "/two".
        const HtmlElement link = doc->element(QStringLiteral("a"), 1);
        // The tag name comes back upper-case, as the DOM reports it for HTML.
        QCOMPARE(link.tagName, QStringLiteral("A"));
        QCOMPARE(link.attributes.value(QStringLiteral("href")), QStringLiteral("/two"));
        QCOMPARE(link.text, QStringLiteral("Two"));

        // The form's submit input is named "submit"; the form is sent anyway.
        doc->submitForm(0);
        // Waits for the server to receive a request for the form's action path, /login.
        QVERIFY(server.waitFor(QStringLiteral("/login")));
        // Takes the fields of the first request the server recorded for /login.
        const QUrlQuery sent = server.requestsFor(QStringLiteral("/login")).first().fields;
        QCOMPARE(sent.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded),
                 QStringLiteral("anna o'neil"));
        QCOMPARE(sent.queryItemValue(QStringLiteral("pass"), QUrl::FullyDecoded),
                 QStringLiteral("p\"w&d"));
    }
};

LARKSPEN_TEST_MAIN(TestBrowser)
#include "tst_browser.moc"
