/*
 * Tests BrowserController, which owns at most one browser window at a time and reports its work
 * through signals, on the Qt WebEngine engine only. A fresh LoginServer serves a small page to
 * every test. The tests cover what the controller does without a window, opening and replacing
 * windows, what each page load reports and in what order, link and form enumeration with
 * cancelling, writing HTML into a document, loading a windowless document with its timeout counted
 * on a ScriptedClock, and saving properties. The helpers find the controller's window from its
 * windowId() and the Browser inside that window.
 */
#include "EngineRows.h"
#include "EventLoopWait.h"
#include "LoginServer.h"
#include "ScriptedClock.h"
#include "TestMain.h"

#include "web/Browser.h"
#include "web/BrowserError.h"
#include "web/HtmlDocument.h"
#include "web/BrowserController.h"

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QToolBar>

namespace {

// Two links, one form named f and one image, and no table, which the enumeration test relies on.
const char page[] =
    "<html><body><a href='/one'>One</a><a href='/two'>Two</a>"
    "<form name='f'><input name='q'></form><img src='/x.png' alt='x'></body></html>";

QWidget *windowOf(const BrowserController &controller)
{
    // Returns null when no widget has that id, for example once the window has closed.
    return QWidget::find(controller.windowId());
}

Browser *browserOf(const BrowserController &controller)
{
    QWidget *window = windowOf(controller);
    // Returns the first Browser child of the window, or null when there is no window.
    return window ? window->findChild<Browser *>() : nullptr;
}

} // namespace

class TestBrowserController : public QObject
{
    Q_OBJECT
private slots:
    // The checks look into the window's widgets, which only Qt WebEngine has.
    void initTestCase() { EngineRows::choose(QStringLiteral("webengine")); }
    // Every test gets a new server, so pages and hanging paths set in one test never carry into
    // another.
    void init() { server_ = std::make_unique<LoginServer>(); server_->setPage("/page.html", page); }
    void cleanup() { server_.reset(); }

    void withoutWindowNavigateAndGoToDoNothing()
    {
        BrowserController controller;
        QSignalSpy errors(&controller, &BrowserController::failed);
        QSignalSpy done(&controller, &BrowserController::operationDone);
        // With no window open, navigate() and each goTo() destination must do nothing at all: no
        // failed signal and no operationDone.
        controller.navigate(url());
        for (auto destination : {BrowserController::Destination::Back, BrowserController::Destination::Forward,
                                 BrowserController::Destination::Home, BrowserController::Destination::Search})
            controller.goTo(destination);
        QVERIFY(!controller.hasWindow());
        QCOMPARE(errors.count(), 0);
        QCOMPARE(done.count(), 0);
        // Without a window the controller reports a fixed 32 by 32 and ignores resize().
        QCOMPARE(controller.size(), QSize(32, 32));
        controller.resize(200, 100);
        QCOMPARE(controller.size(), QSize(32, 32));
    }

    void openWindowShowsTheWindowAndReportsEachPageOnce_data()
    {
        QTest::addColumn<bool>("titleBar");
        QTest::newRow("without title bar") << false;
        QTest::newRow("with title bar") << true;
    }

    void openWindowShowsTheWindowAndReportsEachPageOnce()
    {
        QFETCH(bool, titleBar);
        BrowserController controller;
        QStringList order;
        connect(&controller, &BrowserController::windowOpened, this, [&] { order << "windowOpened"; });
        connect(&controller, &BrowserController::operationDone, this,
                [&](const QString &name) { order << name; });
        QSignalSpy ready(&controller, &BrowserController::pageReady);
        QSignalSpy started(&controller, &BrowserController::downloadStarted);
        QSignalSpy downloaded(&controller, &BrowserController::downloadFinished);
        if (titleBar)
            controller.openWindow(QSize(6000, 4500), url(), true);
        else
            controller.openWindow(QSize(6000, 4500), url());
        // windowOpened must come before the operationDone that names "openWindow", and the call
        // emits nothing else on these two signals.
        QCOMPARE(order, QStringList({"windowOpened", "openWindow"}));
        QWidget *window = windowOf(controller);
        QVERIFY(window && window->isVisible());
        // The requested 6000 by 4500 ends up as a window of 400 by 300, a fifteenth of each side.
        QCOMPARE(window->size(), QSize(400, 300));
        // The FramelessWindowHint flag is set exactly when no title bar was asked for.
        QCOMPARE(bool(window->windowFlags() & Qt::FramelessWindowHint), !titleBar);
        // The bars are off by default.
        QVERIFY(window->findChild<QLineEdit *>()->isHidden());
        QVERIFY(window->findChild<QToolBar *>()->isHidden());

        // Each page load must start and finish exactly one download before pageReady fires.
        QVERIFY(EventLoopWait::until([&] { return ready.count() == 1; }, 30000));
        QCOMPARE(started.count(), 1);
        QCOMPARE(downloaded.count(), 1);
        QCOMPARE(controller.pageAddress, url());
        // The document sent with pageReady is the same object the controller keeps in
        // pageDocument.
        QCOMPARE(ready.first().first().value<HtmlDocument *>(), controller.pageDocument.data());
        QCOMPARE(controller.pageDocument->readyState(), QStringLiteral("complete"));

        // A second completion of the same download is not a new page.
        Browser *browser = browserOf(controller);
        // Sends documentReady again with no loadFinished before it. The controller must treat this
        // as the same download and not report a new page.
        emit browser->documentReady();
        QCOMPARE(ready.count(), 1);
        // After a loadFinished, the next documentReady counts as a new page, so the count goes up
        // to 2.
        emit browser->loadFinished();
        emit browser->documentReady();
        QCOMPARE(ready.count(), 2);
    }

    void openWindowWithoutAddressLoadsTheStartAddress()
    {
        BrowserController controller;
        QSignalSpy ready(&controller, &BrowserController::pageReady);
        // An empty start_url property means there is nothing to load when openWindow() is given no
        // address.
        controller.readProperties({{"start_url", QString()}}); // as the main window has it
        controller.openWindow(QSize(3000, 3000));
        // Nothing should load during this pause. If pageReady arrives now, the empty start address
        // was navigated to anyway.
        EventLoopWait::pause(500);
        QCOMPARE(ready.count(), 0);
        QCOMPARE(browserOf(controller)->address(), QString());

        controller.setStartAddress(url());
        // An address of only blanks counts as no address, so the start address set just above is
        // loaded.
        controller.openWindow(QSize(3000, 3000), QStringLiteral("   "));
        QVERIFY(EventLoopWait::until([&] { return ready.count() == 1; }, 30000));
        QCOMPARE(controller.pageAddress, url());
    }

    void aNewWindowClosesThePreviousOneAndClosingIsReported()
    {
        BrowserController controller;
        QSignalSpy closing(&controller, &BrowserController::windowClosed);
        controller.openWindow(QSize(3000, 3000), url());
        QPointer<QWidget> first = windowOf(controller);
        // Opening a second window closes the first one. The QPointer becomes null once the first
        // window is deleted.
        controller.openWindow(QSize(3000, 3000), url());
        QVERIFY(EventLoopWait::until([&] { return !first; }));
        // windowClosed is only for windows the controller did not close itself.
        QCOMPARE(closing.count(), 0); // the controller closed it itself

        windowOf(controller)->close();
        // A window closed from outside is reported once, and afterwards the controller has no
        // window.
        QCOMPARE(closing.count(), 1);
        QVERIFY(!controller.hasWindow());
    }

    void openWindowWithParentFillsIt()
    {
        QWidget parent;
        parent.resize(300, 200);
        BrowserController controller;
        controller.openWindow(QSize(6000, 4500), url(), true, &parent);
        QWidget *window = windowOf(controller);
        QCOMPARE(window->parentWidget(), &parent);
        // With a parent, the window takes the parent's whole area, 300 by 200, and the requested
        // size is ignored.
        QCOMPARE(window->geometry(), QRect(0, 0, 300, 200));
    }

    void enumerationsRaiseOneEventPerElement()
    {
        BrowserController controller;
        QSignalSpy ready(&controller, &BrowserController::pageReady);
        controller.openWindow(QSize(6000, 4500), url());
        QVERIFY(EventLoopWait::until([&] { return ready.count() == 1; }, 30000));
        HtmlDocument *doc = controller.pageDocument;

        QStringList events;
        connect(&controller, &BrowserController::operationDone, this,
                [&](const QString &name) { events << name; });
        connect(&controller, &BrowserController::linkFound, this,
                [&](const HtmlElement &e, int total) {
                    // Each link event is logged as its href followed by the total count. With two
                    // links on the page this gives "/one 2" and then "/two 2".
                    events << QStringLiteral("%1 %2").arg(e.attributes.value("href")).arg(total);
                });
        connect(&controller, &BrowserController::formFound, this,
                [&](const HtmlElement &e, int total) {
                    events << QStringLiteral("form %1 %2").arg(e.attributes.value("name")).arg(total);
                });
        QSignalSpy tables(&controller, &BrowserController::tableFound);
        controller.enumerateLinks(doc);
        controller.enumerateForms(doc);
        // With no table on the page, neither tableFound nor an operationDone for "enumerateTables"
        // is sent.
        controller.enumerateTables(doc); // none: no event at all
        // The element events come first and the operationDone comes after them, once per
        // enumeration.
        QCOMPARE(events, QStringList({"/one 2", "/two 2", "enumerateLinks", "form f 1", "enumerateForms"}));
        QCOMPARE(tables.count(), 0);

        // Cancelling from a handler stops before the next element.
        events.clear();
        connect(&controller, &BrowserController::linkFound, this,
                [&] { controller.cancelRequested = true; });
        controller.enumerateLinks(doc);
        // The run stops before the second link, but operationDone is still sent.
        QCOMPARE(events, QStringList({"/one 2", "enumerateLinks"}));

        QSignalSpy errors(&controller, &BrowserController::failed);
        // A null document is reported through failed with the controller's method name and the
        // NoDocument code, and nothing is thrown.
        controller.enumerateImages(nullptr);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("BrowserController.enumerateImages"));
        QCOMPARE(errors.first().at(1).toInt(), int(BrowserError::NoDocument));
    }

    void writeHtmlReplacesTheContent()
    {
        BrowserController controller;
        QSignalSpy ready(&controller, &BrowserController::pageReady);
        controller.openWindow(QSize(6000, 4500), url());
        QVERIFY(EventLoopWait::until([&] { return ready.count() == 1; }, 30000));
        QSignalSpy done(&controller, &BrowserController::operationDone);
        QSignalSpy errors(&controller, &BrowserController::failed);
        controller.writeHtml(controller.pageDocument, QStringLiteral("<p>new</p><table><tr><td>1</td></tr></table>"));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(done.last().first().toString(), QStringLiteral("writeHtml"));
        // The page's links are gone after the write, so the written HTML replaced the content
        // instead of being added to it.
        QCOMPARE(controller.pageDocument->elementCount(QStringLiteral("a")), 0);
        QCOMPARE(controller.pageDocument->elementCount(QStringLiteral("td")), 1);

        // A null document must make writeHtml report a failure under its own name.
        controller.writeHtml(nullptr, QStringLiteral("<p>x</p>"));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("BrowserController.writeHtml"));
    }

    void windowlessDocumentLoads()
    {
        // While this clock exists, the controller's waits are counted by it instead of taking real
        // time.
        ScriptedClock clock;
        BrowserController controller;
        QStringList states;
        connect(&controller, &BrowserController::windowlessDocumentState, this,
                [&](const QString &state) { states << state; });
        QSignalSpy readySpy(&controller, &BrowserController::windowlessDocumentReady);
        QSignalSpy done(&controller, &BrowserController::operationDone);
        // The load completes before the call returns, so all the signals can be checked right
        // after it.
        controller.loadWindowlessDocument(url(), 1000000);
        QCOMPARE(readySpy.count(), 1);
        QCOMPARE(readySpy.first().at(1).toString(), url());
        QCOMPARE(controller.windowlessDocumentAddress, url());
        // The state signal is sent as the document goes through its ready states, and the last one
        // sent is "complete".
        QCOMPARE(states.last(), QStringLiteral("complete"));
        QCOMPARE(done.last().first().toString(), QStringLiteral("loadWindowlessDocument"));
        QCOMPARE(controller.windowlessDocument->elementCount(QStringLiteral("a")), 2);
    }

    void windowlessDocumentTimesOutCountingSixtyPerPass_data()
    {
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("elapsed");
        // The elapsed time is counted in steps of 60, rounded up. A timeout of 1 therefore reports
        // 60, and 200 reports 240.
        QTest::newRow("60") << 60 << 60;
        QTest::newRow("1") << 1 << 60;
        QTest::newRow("200") << 200 << 240;
    }

    void windowlessDocumentTimesOutCountingSixtyPerPass()
    {
        QFETCH(int, timeout);
        QFETCH(int, elapsed);
        ScriptedClock clock;
        // Requests for /never get no reply, so the load can only end by timing out.
        server_->setHanging(QStringLiteral("/never"));
        BrowserController controller;
        QSignalSpy timedOut(&controller, &BrowserController::windowlessDocumentTimedOut);
        QSignalSpy readySpy(&controller, &BrowserController::windowlessDocumentReady);
        QSignalSpy done(&controller, &BrowserController::operationDone);
        controller.loadWindowlessDocument(server_->url(QStringLiteral("/never")), timeout);
        QCOMPARE(timedOut.count(), 1);
        QCOMPARE(timedOut.first().first().toInt(), elapsed);
        // Each step of 60 sleeps 50 on the clock. For the 200 row that is 240 / 60 * 50 = 200.
        QCOMPARE(clock.sleptMilliseconds(), elapsed / 60 * 50);
        QCOMPARE(readySpy.count(), 0);
        QCOMPARE(done.count(), 0);
        // After a timeout no windowless document is kept, and neither ready nor operationDone is
        // sent.
        QVERIFY(!controller.windowlessDocument);
    }

    void propertiesKeepTheirDefaults()
    {
        BrowserController controller;
        QCOMPARE(controller.startAddress(), QStringLiteral("about:blank"));
        QVERIFY(!controller.toolBarShown() && !controller.statusBarShown() && !controller.addressBarShown()
                && !controller.menuBarShown() && !controller.contextMenuAllowed());
        // Properties still at their defaults are left out, so a new controller writes an empty
        // map.
        QCOMPARE(controller.writeProperties(), QVariantMap());
        QSignalSpy changed(&controller, &BrowserController::propertyChanged);
        controller.setMenuBarShown(true);
        // An empty start address is different from the default about:blank, so it counts as a
        // change and is stored.
        controller.setStartAddress(QString());
        QCOMPARE(changed.count(), 2);
        const QVariantMap stored = controller.writeProperties();
        // Only the two changed properties are stored, under the keys show_menubar and start_url.
        QCOMPARE(stored, QVariantMap({{"show_menubar", true}, {"start_url", QString()}}));
        BrowserController again;
        // Reading the stored map back restores both values on a new controller, and the other
        // properties keep their defaults.
        again.readProperties(stored);
        QVERIFY(again.menuBarShown() && !again.toolBarShown());
        QCOMPARE(again.startAddress(), QString());
    }

private:
    QString url() const { return server_->url(QStringLiteral("/page.html")); }
    std::unique_ptr<LoginServer> server_;
};

LARKSPEN_TEST_MAIN(TestBrowserController)
#include "tst_browsercontroller.moc"
