/*
 * Drives one Chromium window through a ChromiumPage it owns, with a ChromiumDocument over that
 * page that does not own it. The page's news reaches the Browser signals through the event queue,
 * and loading_ is kept here. The window deletes itself once its page is closed, whichever side
 * closes it.
 */
#include "ChromiumBrowser.h"

#include "BrowserError.h"
#include "ChromiumDocument.h"
#include "ChromiumPage.h"

ChromiumBrowser::ChromiumBrowser(ChromiumProcess *process, const QString &target)
    : page_(new ChromiumPage(process, target, this))
    , document_(new ChromiumDocument(page_, false, this))
{
    // Chromium's news arrives while someone may be waiting for the page; the
    // handlers, which may wait for it themselves, get it through the queue.
    connect(page_, &ChromiumPage::loadStarted, this, [this] {
        loading_ = true;
        emit loadStarted();
    }, Qt::QueuedConnection);
    // A finished load counts both as the end of loading and as a ready document.
    connect(page_, &ChromiumPage::loadFinished, this, [this] {
        loading_ = false;
        emit loadFinished();
        emit documentReady();
    }, Qt::QueuedConnection);
    connect(page_, &ChromiumPage::windowRequested, this, &Browser::newWindowOpened, Qt::QueuedConnection);
    connect(page_, &ChromiumPage::closed, this, &ChromiumBrowser::pageClosed, Qt::QueuedConnection);
    connect(page_, &ChromiumPage::requestStarted, this, &Browser::requestStarted);
    connect(page_, &ChromiumPage::requestBlocked, this, &Browser::requestBlocked, Qt::QueuedConnection);
}

void ChromiumBrowser::showStatus(const QString &text)
{
    try {
        document_->showStatusBubble(text);
    } catch (const BrowserError &) {
        // The page is going; the line goes with it.
    }
}

void ChromiumBrowser::setRequestWatch(bool on)
{
    page_->setRequestWatch(on);
}

void ChromiumBrowser::setRequestGuard(const RequestGuard &guard)
{
    page_->setRequestGuard(guard);
}

QString ChromiumBrowser::targetId() const
{
    return page_->targetId();
}

void ChromiumBrowser::setVisible(bool visible)
{
    visible_ = visible;
    // visible_ is recorded even where showWindow does nothing, as happens without a display.
    page_->showWindow(visible);
}

void ChromiumBrowser::load(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        throw BrowserError(BrowserError::BadAddress,
                           QStringLiteral("The address cannot be opened: %1").arg(url.toString()));
    // The first address that passes the check becomes home; later loads leave it unchanged.
    if (home_.isEmpty())
        home_ = url;
    loading_ = true; // from now, not only once Chromium reports the start
    page_->navigate(url);
}

void ChromiumBrowser::navigate(const QString &address)
{
    // Empty or blank text gives an empty address, which load rejects with BadAddress.
    load(QUrl::fromUserInput(address.trimmed()));
}

HtmlDocument *ChromiumBrowser::document()
{
    return document_;
}

QString ChromiumBrowser::address() const
{
    return page_->url().toString();
}

void ChromiumBrowser::goBack()
{
    page_->goHistory(-1);
}

void ChromiumBrowser::goForward()
{
    page_->goHistory(1);
}

void ChromiumBrowser::goHome()
{
    load(home_.isEmpty() ? QUrl(QStringLiteral("about:blank")) : home_);
}

void ChromiumBrowser::goToSearchPage()
{
    load(QUrl(searchAddress()));
}

void ChromiumBrowser::stop()
{
    page_->stop();
}

void ChromiumBrowser::close()
{
    if (closing_)
        return;
    // The page's close does not emit its closed signal, so the window's own end follows directly;
    // closing_ makes a repeated call do nothing.
    page_->close();
    pageClosed();
}

void ChromiumBrowser::pageClosed()
{
    if (closing_)
        return;
    closing_ = true;
    loading_ = false;
    visible_ = false;
    emit closed();
    // Deletion waits for the event loop, so receivers of closed still find the object; the page
    // and the document are its children and go with it.
    deleteLater();
}

QSize ChromiumBrowser::size() const
{
    return page_->windowSize();
}

void ChromiumBrowser::resize(QSize pixels)
{
    page_->resizeWindow(pixels);
}
