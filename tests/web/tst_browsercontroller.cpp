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

const char page[] =
    "<html><body><a href='/one'>One</a><a href='/two'>Two</a>"
    "<form name='f'><input name='q'></form><img src='/x.png' alt='x'></body></html>";

QWidget *windowOf(const BrowserController &controller)
{
    return QWidget::find(controller.hwnd().value<WId>());
}

Browser *browserOf(const BrowserController &controller)
{
    QWidget *window = windowOf(controller);
    return window ? window->findChild<Browser *>() : nullptr;
}

} // namespace

class TestBrowserController : public QObject
{
    Q_OBJECT
private slots:
    // The checks look into the window's widgets, which only Qt WebEngine has.
    void initTestCase() { EngineRows::choose(QStringLiteral("webengine")); }
    void init() { server_ = std::make_unique<LoginServer>(); server_->setPage("/page.html", page); }
    void cleanup() { server_.reset(); }

    void withoutWindowNavigateAndGoDoNothing()
    {
        BrowserController controller;
        QSignalSpy errors(&controller, &BrowserController::Error);
        QSignalSpy done(&controller, &BrowserController::processingDone);
        controller.navigate(url());
        for (int go = 0; go < 5; ++go)
            controller.Go(go);
        QVERIFY(controller.hwnd().isNull());
        QCOMPARE(errors.count(), 0);
        QCOMPARE(done.count(), 0);
        QCOMPARE(controller.size(), QSize(32, 32));
        controller.resize(200, 100);
        QCOMPARE(controller.size(), QSize(32, 32));
    }

    void createIEOpensTheWindowAndReportsEachPageOnce_data()
    {
        QTest::addColumn<bool>("titleBar");
        QTest::newRow("without title bar") << false;
        QTest::newRow("with title bar") << true;
    }

    void createIEOpensTheWindowAndReportsEachPageOnce()
    {
        QFETCH(bool, titleBar);
        BrowserController controller;
        QStringList order;
        connect(&controller, &BrowserController::IEcreated, this, [&] { order << "IEcreated"; });
        connect(&controller, &BrowserController::processingDone, this,
                [&](const QString &name) { order << name; });
        QSignalSpy ready(&controller, &BrowserController::IEDocReady);
        QSignalSpy started(&controller, &BrowserController::IEDownloadStart);
        QSignalSpy downloaded(&controller, &BrowserController::IEDownloadDone);
        if (titleBar)
            controller.createIE(6000, 4500, url(), true);
        else
            controller.createIE(6000, 4500, url());
        QCOMPARE(order, QStringList({"IEcreated", "createIE"}));
        QWidget *window = windowOf(controller);
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->size(), QSize(400, 300));
        QCOMPARE(bool(window->windowFlags() & Qt::FramelessWindowHint), !titleBar);
        // The bars are off by default.
        QVERIFY(window->findChild<QLineEdit *>()->isHidden());
        QVERIFY(window->findChild<QToolBar *>()->isHidden());

        QVERIFY(EventLoopWait::until([&] { return ready.count() == 1; }, 30000));
        QCOMPARE(started.count(), 1);
        QCOMPARE(downloaded.count(), 1);
        QCOMPARE(controller.str_current_IEurl, url());
        QCOMPARE(ready.first().first().value<HtmlDocument *>(), controller.IEdoc.data());
        QCOMPARE(controller.IEdoc->readyState(), QStringLiteral("complete"));

        // A second completion of the same download is not a new page.
        Browser *browser = browserOf(controller);
        emit browser->DocumentComplete();
        QCOMPARE(ready.count(), 1);
        emit browser->DownloadComplete();
        emit browser->DocumentComplete();
        QCOMPARE(ready.count(), 2);
    }

    void createIEWithoutAddressLoadsTheStartAddress()
    {
        BrowserController controller;
        QSignalSpy ready(&controller, &BrowserController::IEDocReady);
        controller.readProperties({{"start_url", QString()}}); // as the main window has it
        controller.createIE(3000, 3000);
        EventLoopWait::pause(500);
        QCOMPARE(ready.count(), 0);
        QCOMPARE(browserOf(controller)->LocationURL(), QString());

        controller.setStart_url(url());
        controller.createIE(3000, 3000, QStringLiteral("   "));
        QVERIFY(EventLoopWait::until([&] { return ready.count() == 1; }, 30000));
        QCOMPARE(controller.str_current_IEurl, url());
    }

    void aNewWindowClosesThePreviousOneAndClosingIsReported()
    {
        BrowserController controller;
        QSignalSpy closing(&controller, &BrowserController::closing);
        controller.createIE(3000, 3000, url());
        QPointer<QWidget> first = windowOf(controller);
        controller.createIE(3000, 3000, url());
        QVERIFY(EventLoopWait::until([&] { return !first; }));
        QCOMPARE(closing.count(), 0); // the controller closed it itself

        windowOf(controller)->close();
        QCOMPARE(closing.count(), 1);
        QVERIFY(controller.hwnd().isNull());
    }

    void createIEWithParentFillsIt()
    {
        QWidget parent;
        parent.resize(300, 200);
        BrowserController controller;
        controller.createIE(6000, 4500, url(), true, &parent);
        QWidget *window = windowOf(controller);
        QCOMPARE(window->parentWidget(), &parent);
        QCOMPARE(window->geometry(), QRect(0, 0, 300, 200));
    }

    void enumerationsRaiseOneEventPerElement()
    {
        BrowserController controller;
        QSignalSpy ready(&controller, &BrowserController::IEDocReady);
        controller.createIE(6000, 4500, url());
        QVERIFY(EventLoopWait::until([&] { return ready.count() == 1; }, 30000));
        HtmlDocument *doc = controller.IEdoc;

        QStringList events;
        connect(&controller, &BrowserController::processingDone, this,
                [&](const QString &name) { events << name; });
        connect(&controller, &BrowserController::returnedLinks, this,
                [&](const HtmlElement &e, qint16 cnt) {
                    events << QStringLiteral("%1 %2").arg(e.attributes.value("href")).arg(cnt);
                });
        connect(&controller, &BrowserController::returnedForms, this,
                [&](const HtmlElement &e, qint16 cnt) {
                    events << QStringLiteral("form %1 %2").arg(e.attributes.value("name")).arg(cnt);
                });
        QSignalSpy tables(&controller, &BrowserController::returnedTables);
        controller.return_links(doc);
        controller.return_forms(doc);
        controller.return_tables(doc); // none: no event at all
        QCOMPARE(events, QStringList({"/one 2", "/two 2", "return_links", "form f 1", "return_forms"}));
        QCOMPARE(tables.count(), 0);

        // Cancelling from a handler stops before the next element.
        events.clear();
        connect(&controller, &BrowserController::returnedLinks, this,
                [&] { controller.bCancelOperation = true; });
        controller.return_links(doc);
        QCOMPARE(events, QStringList({"/one 2", "return_links"}));

        QSignalSpy errors(&controller, &BrowserController::Error);
        controller.return_images(nullptr);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("IEcontroller1.return_images"));
        QCOMPARE(errors.first().at(1).toInt(), int(BrowserError::NoDocument));
    }

    void writeHtmlToDocReplacesTheContent()
    {
        BrowserController controller;
        QSignalSpy ready(&controller, &BrowserController::IEDocReady);
        controller.createIE(6000, 4500, url());
        QVERIFY(EventLoopWait::until([&] { return ready.count() == 1; }, 30000));
        QSignalSpy done(&controller, &BrowserController::processingDone);
        QSignalSpy errors(&controller, &BrowserController::Error);
        controller.WriteHtmlToDoc(controller.IEdoc, QStringLiteral("<p>new</p><table><tr><td>1</td></tr></table>"));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(done.last().first().toString(), QStringLiteral("WriteHtmlToDoc"));
        QCOMPARE(controller.IEdoc->elementCount(QStringLiteral("a")), 0);
        QCOMPARE(controller.IEdoc->elementCount(QStringLiteral("td")), 1);

        controller.WriteHtmlToDoc(nullptr, QStringLiteral("<p>x</p>"));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toString(), QStringLiteral("IEcontroller1.WriteHtmlToDoc"));
    }

    void hiddenDocumentLoadsWithoutWindow()
    {
        ScriptedClock clock;
        BrowserController controller;
        QStringList states;
        connect(&controller, &BrowserController::HiddenDocState, this,
                [&](const QString &state) { states << state; });
        QSignalSpy readySpy(&controller, &BrowserController::HiddenDocReady);
        QSignalSpy done(&controller, &BrowserController::processingDone);
        controller.CreateHiddenDocument(url(), 1000000);
        QCOMPARE(readySpy.count(), 1);
        QCOMPARE(readySpy.first().at(1).toString(), url());
        QCOMPARE(controller.str_current_hidden_IEurl, url());
        QCOMPARE(states.last(), QStringLiteral("complete"));
        QCOMPARE(done.last().first().toString(), QStringLiteral("CreateHiddenDocument"));
        QCOMPARE(controller.HiddenDoc->elementCount(QStringLiteral("a")), 2);
    }

    void hiddenDocumentTimesOutCountingSixtyPerPass_data()
    {
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("elapsed");
        QTest::newRow("60") << 60 << 60;
        QTest::newRow("1") << 1 << 60;
        QTest::newRow("200") << 200 << 240;
    }

    void hiddenDocumentTimesOutCountingSixtyPerPass()
    {
        QFETCH(int, timeout);
        QFETCH(int, elapsed);
        ScriptedClock clock;
        server_->setHanging(QStringLiteral("/never"));
        BrowserController controller;
        QSignalSpy timedOut(&controller, &BrowserController::HiddenDocTimeout);
        QSignalSpy readySpy(&controller, &BrowserController::HiddenDocReady);
        QSignalSpy done(&controller, &BrowserController::processingDone);
        controller.CreateHiddenDocument(server_->url(QStringLiteral("/never")), timeout);
        QCOMPARE(timedOut.count(), 1);
        QCOMPARE(timedOut.first().first().toInt(), elapsed);
        QCOMPARE(clock.sleptMilliseconds(), elapsed / 60 * 50);
        QCOMPARE(readySpy.count(), 0);
        QCOMPARE(done.count(), 0);
        QVERIFY(!controller.HiddenDoc);
    }

    void propertiesKeepTheirDefaults()
    {
        BrowserController controller;
        QCOMPARE(controller.start_url(), QStringLiteral("about:blank"));
        QVERIFY(!controller.show_toolbar() && !controller.show_statusbar() && !controller.show_addressbar()
                && !controller.show_menubar() && !controller.allow_context_menu());
        QCOMPARE(controller.writeProperties(), QVariantMap());
        QSignalSpy changed(&controller, &BrowserController::propertyChanged);
        controller.setShow_menubar(true);
        controller.setStart_url(QString());
        QCOMPARE(changed.count(), 2);
        const QVariantMap stored = controller.writeProperties();
        QCOMPARE(stored, QVariantMap({{"show_menubar", true}, {"start_url", QString()}}));
        BrowserController again;
        again.readProperties(stored);
        QVERIFY(again.show_menubar() && !again.show_toolbar());
        QCOMPARE(again.start_url(), QString());
    }

private:
    QString url() const { return server_->url(QStringLiteral("/page.html")); }
    std::unique_ptr<LoginServer> server_;
};

LARKSPEN_TEST_MAIN(TestBrowserController)
#include "tst_browsercontroller.moc"
