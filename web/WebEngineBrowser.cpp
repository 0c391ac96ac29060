/*
 * Drives a Qt WebEngine page shown in a BrowserWindow and turns the page's and window's events
 * into the Browser interface's signals. The constructor builds the page, window, document and
 * request watch, injects the watch script into every new document, and relays load, new-window and
 * closing events through the event queue. Navigation goes through load, which checks the address,
 * remembers the first one as home and marks loading at once. Most other methods forward to the
 * window or the page.
 */
#include "WebEngineBrowser.h"

#include "BrowserError.h"
#include "BrowserWindow.h"
#include "PageWatchScript.h"
#include "WebEngineDocument.h"
#include "WebEngineRequestWatch.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

WebEngineBrowser::WebEngineBrowser(QWebEngineProfile *profile)
    : profile_(profile)
{
    page_ = new QWebEnginePage(profile);
    window_ = new BrowserWindow(page_);
    setParent(window_); // the window owns this object and goes first
    document_ = new WebEngineDocument(page_, false, this);
    // The watch is a child of this object, so it is deleted along with the browser.
    requestWatch_ = new WebEngineRequestWatch(this);
    // The interceptor is set on this page only, so other pages of the shared profile are not
    // watched by it.
    page_->setUrlRequestInterceptor(requestWatch_);
    // The interceptor may run on an engine thread; queued connections deliver these signals on
    // this object's thread.
    connect(requestWatch_, &WebEngineRequestWatch::requestStarted, this, &Browser::requestStarted,
            Qt::QueuedConnection);
    connect(requestWatch_, &WebEngineRequestWatch::requestBlocked, this, &Browser::requestBlocked,
            Qt::QueuedConnection);

    // The login's watch of the page starts with each document, in the
    // login's own world.
    QWebEngineScript watch;
    watch.setName(QStringLiteral("larkspen-watch"));
    watch.setSourceCode(QString::fromUtf8(PageWatchScript::onNewDocument()));
    watch.setWorldId(QWebEngineScript::ApplicationWorld);
    watch.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // Frames inside the page get the watch script too, not only the top document.
    watch.setRunsOnSubFrames(true);
    page_->scripts().insert(watch);

    // The engine reports these from inside its own tasks, where a handler
    // that waits for the page would wait in vain: they reach the handlers
    // through the event queue instead.
    connect(page_, &QWebEnginePage::loadStarted, this, [this] {
        loading_ = true;
        emit loadStarted();
    }, Qt::QueuedConnection);
    connect(page_, &QWebEnginePage::loadFinished, this, [this] {
        loading_ = false;
        emit loadFinished();
        // documentReady follows every finished load, whether or not the load succeeded, since the
        // lambda ignores the success flag.
        emit documentReady();
    }, Qt::QueuedConnection);
    connect(page_, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) {
                // Queued, so handlers of newWindowOpened run only after the new window below has
                // been created, given the page and shown.
                QMetaObject::invokeMethod(this, &Browser::newWindowOpened, Qt::QueuedConnection);
                // The page gets its window, an ordinary one of its own.
                auto *opened = new WebEngineBrowser(profile_);
                request.openIn(opened->page());
                opened->window()->resize(window_->size());
                opened->setVisible(true);
            });
    connect(window_, &BrowserWindow::homeRequested, this, &WebEngineBrowser::goHome);
    connect(window_, &BrowserWindow::closing, this, [this] {
        // A closing window will never finish its load, so anything waiting on isLoading stops
        // waiting.
        loading_ = false;
        emit closed();
    });
}

void WebEngineBrowser::setVisible(bool visible)
{
    window_->setVisible(visible);
    // Once reparented as a child widget, there is no window of its own to raise or activate.
    if (visible && window_->isWindow()) {
        window_->raise();
        window_->activateWindow();
    }
}

bool WebEngineBrowser::isVisible() const
{
    return window_->isVisible();
}

void WebEngineBrowser::load(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        throw BrowserError(BrowserError::BadAddress,
                           QStringLiteral("The address cannot be opened: %1").arg(url.toString()));
    // Only the first load sets home: after navigate("a.example") and navigate("b.example"), home
    // stays on the first address.
    if (home_.isEmpty())
        home_ = url;
    loading_ = true; // from now, not only once the engine reports the start
    page_->load(url);
}

void WebEngineBrowser::navigate(const QString &address)
{
    load(QUrl::fromUserInput(address.trimmed()));
}

HtmlDocument *WebEngineBrowser::document()
{
    return document_;
}

QString WebEngineBrowser::address() const
{
    return page_->url().toString();
}

void WebEngineBrowser::goBack()
{
    page_->triggerAction(QWebEnginePage::Back);
}

void WebEngineBrowser::goForward()
{
    page_->triggerAction(QWebEnginePage::Forward);
}

void WebEngineBrowser::goHome()
{
    // With no home yet this loads about:blank, which then becomes home itself through load.
    load(home_.isEmpty() ? QUrl(QStringLiteral("about:blank")) : home_);
}

void WebEngineBrowser::goToSearchPage()
{
    // An address from searchAddress that is not valid throws BadAddress from load.
    load(QUrl(searchAddress()));
}

void WebEngineBrowser::stop()
{
    page_->triggerAction(QWebEnginePage::Stop);
}

void WebEngineBrowser::close()
{
    // Repeated calls request the window's close only once.
    if (closing_)
        return;
    closing_ = true;
    window_->close();
}

void WebEngineBrowser::setAddressBarShown(bool shown)
{
    window_->addressBar()->setVisible(shown);
}

void WebEngineBrowser::setStatusBarShown(bool shown)
{
    window_->statusBar()->setVisible(shown);
}

void WebEngineBrowser::setToolBarShown(bool shown)
{
    window_->toolBar()->setVisible(shown);
}

void WebEngineBrowser::setMenuBarShown(bool shown)
{
    window_->menuBar()->setVisible(shown);
}

void WebEngineBrowser::showStatus(const QString &text)
{
    window_->statusBar()->showMessage(text);
}

void WebEngineBrowser::setRequestWatch(bool on)
{
    requestWatch_->setOn(on);
}

void WebEngineBrowser::setRequestGuard(const RequestGuard &guard)
{
    requestWatch_->setGuard(guard);
}

WId WebEngineBrowser::windowId() const
{
    return window_->winId();
}

QWidget *WebEngineBrowser::window() const
{
    return window_;
}

QSize WebEngineBrowser::size() const
{
    return window_->size();
}

void WebEngineBrowser::resize(QSize pixels)
{
    window_->resize(pixels);
}

void WebEngineBrowser::setFrameParts(FrameParts parts)
{
    frameParts_ = parts;
    // The parts are recorded even while the window is embedded, but flags are only applied to a
    // top-level window.
    if (!window_->isWindow())
        return;
    // Without its title bar the window keeps only the border; without the
    // border too, it has no frame at all.
    Qt::WindowFlags flags = Qt::Window;
    // Traced: TitleBar and SizingBorder give plain Qt::Window; SizingBorder alone adds
    // CustomizeWindowHint, which drops the title bar; no parts give a frameless window.
    if (!parts)
        flags |= Qt::FramelessWindowHint;
    else if (!parts.testFlag(TitleBar))
        flags |= Qt::CustomizeWindowHint;
    // setWindowFlags hides the window, so an unchanged set of flags is left alone.
    if (flags == window_->windowFlags())
        return;
    // Visibility and geometry are saved because changing the flags hides the window and may move
    // it.
    const bool shown = window_->isVisible();
    const QRect place = window_->geometry();
    window_->setWindowFlags(flags);
    window_->setGeometry(place);
    if (shown)
        window_->show();
}

void WebEngineBrowser::reparent(QWidget *parent, const QRect &rect)
{
    const bool shown = window_->isVisible();
    // Qt::Widget makes it an ordinary child; the rectangle is in the parent's coordinates, and
    // setParent hides it, hence the show that follows.
    window_->setParent(parent, Qt::Widget);
    window_->setGeometry(rect);
    if (shown)
        window_->show();
    window_->update();
}
