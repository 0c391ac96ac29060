#include "WebEngineBrowser.h"

#include "BrowserError.h"
#include "BrowserWindow.h"
#include "WebEngineDocument.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

WebEngineBrowser::WebEngineBrowser(QWebEngineProfile *profile)
    : profile_(profile)
{
    page_ = new QWebEnginePage(profile);
    window_ = new BrowserWindow(page_);
    setParent(window_); // the window owns this object and goes first
    document_ = new WebEngineDocument(page_, false, this);

    // The engine reports these from inside its own tasks, where a handler
    // that waits for the page would wait in vain: they reach the handlers
    // through the event queue instead.
    connect(page_, &QWebEnginePage::loadStarted, this, [this] {
        busy_ = true;
        emit DownloadBegin();
    }, Qt::QueuedConnection);
    connect(page_, &QWebEnginePage::loadFinished, this, [this] {
        busy_ = false;
        emit DownloadComplete();
        emit DocumentComplete();
    }, Qt::QueuedConnection);
    connect(page_, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) {
                QMetaObject::invokeMethod(this, &Browser::NewWindow2, Qt::QueuedConnection);
                // The page gets its window, an ordinary one of its own.
                auto *opened = new WebEngineBrowser(profile_);
                request.openIn(opened->page());
                opened->window()->resize(window_->size());
                opened->setVisible(true);
            });
    connect(window_, &BrowserWindow::homeRequested, this, &WebEngineBrowser::GoHome);
    connect(window_, &BrowserWindow::closing, this, [this] {
        busy_ = false;
        emit OnQuit();
    });
}

void WebEngineBrowser::setVisible(bool visible)
{
    window_->setVisible(visible);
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
    if (home_.isEmpty())
        home_ = url;
    busy_ = true; // from now, not only once the engine reports the start
    page_->load(url);
}

void WebEngineBrowser::Navigate(const QString &address)
{
    load(QUrl::fromUserInput(address.trimmed()));
}

void WebEngineBrowser::Navigate2(const QString &address)
{
    Navigate(address);
}

HtmlDocument *WebEngineBrowser::Document()
{
    return document_;
}

QString WebEngineBrowser::LocationURL() const
{
    return page_->url().toString();
}

void WebEngineBrowser::GoBack()
{
    page_->triggerAction(QWebEnginePage::Back);
}

void WebEngineBrowser::GoForward()
{
    page_->triggerAction(QWebEnginePage::Forward);
}

void WebEngineBrowser::GoHome()
{
    load(home_.isEmpty() ? QUrl(QStringLiteral("about:blank")) : home_);
}

void WebEngineBrowser::GoSearch()
{
    load(QUrl(searchAddress()));
}

void WebEngineBrowser::Stop()
{
    page_->triggerAction(QWebEnginePage::Stop);
}

void WebEngineBrowser::Quit()
{
    requestClose();
}

void WebEngineBrowser::requestClose()
{
    if (quitting_)
        return;
    quitting_ = true;
    window_->close();
}

void WebEngineBrowser::setAddressBar(bool shown)
{
    window_->addressBar()->setVisible(shown);
}

void WebEngineBrowser::setStatusBar(bool shown)
{
    window_->statusBar()->setVisible(shown);
}

void WebEngineBrowser::setToolBar(bool shown)
{
    window_->toolBar()->setVisible(shown);
}

void WebEngineBrowser::setMenuBar(bool shown)
{
    window_->menuBar()->setVisible(shown);
}

WId WebEngineBrowser::hwnd() const
{
    return window_->winId();
}

QWidget *WebEngineBrowser::window() const
{
    return window_;
}

int WebEngineBrowser::Width() const
{
    return window_->width();
}

int WebEngineBrowser::Height() const
{
    return window_->height();
}

void WebEngineBrowser::setWidth(int pixels)
{
    window_->resize(pixels, window_->height());
}

void WebEngineBrowser::setHeight(int pixels)
{
    window_->resize(window_->width(), pixels);
}

void WebEngineBrowser::refreshFrame()
{
    if (!window_->isWindow())
        return;
    // Without a caption the window has no title bar; without the sizing
    // border either, it has no frame at all.
    Qt::WindowFlags flags = Qt::Window;
    const bool caption = (style_ & Caption) == Caption;
    const bool sizing = style_ & ThickFrame;
    if (!caption && !sizing)
        flags |= Qt::FramelessWindowHint;
    else if (!caption)
        flags |= Qt::CustomizeWindowHint;
    if (flags == window_->windowFlags())
        return;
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
    window_->setParent(parent, Qt::Widget);
    window_->setGeometry(rect);
    if (shown)
        window_->show();
    window_->update();
}
