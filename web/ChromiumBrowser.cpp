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
        busy_ = true;
        emit DownloadBegin();
    }, Qt::QueuedConnection);
    connect(page_, &ChromiumPage::loadFinished, this, [this] {
        busy_ = false;
        emit DownloadComplete();
        emit DocumentComplete();
    }, Qt::QueuedConnection);
    connect(page_, &ChromiumPage::windowRequested, this, &Browser::NewWindow2, Qt::QueuedConnection);
    connect(page_, &ChromiumPage::closed, this, &ChromiumBrowser::closed, Qt::QueuedConnection);
}

QString ChromiumBrowser::targetId() const
{
    return page_->targetId();
}

void ChromiumBrowser::setVisible(bool visible)
{
    visible_ = visible;
    page_->showWindow(visible);
}

void ChromiumBrowser::load(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        throw BrowserError(BrowserError::BadAddress,
                           QStringLiteral("The address cannot be opened: %1").arg(url.toString()));
    if (home_.isEmpty())
        home_ = url;
    busy_ = true; // from now, not only once Chromium reports the start
    page_->navigate(url);
}

void ChromiumBrowser::Navigate(const QString &address)
{
    load(QUrl::fromUserInput(address.trimmed()));
}

void ChromiumBrowser::Navigate2(const QString &address)
{
    Navigate(address);
}

HtmlDocument *ChromiumBrowser::Document()
{
    return document_;
}

QString ChromiumBrowser::LocationURL() const
{
    return page_->url().toString();
}

void ChromiumBrowser::GoBack()
{
    page_->goHistory(-1);
}

void ChromiumBrowser::GoForward()
{
    page_->goHistory(1);
}

void ChromiumBrowser::GoHome()
{
    load(home_.isEmpty() ? QUrl(QStringLiteral("about:blank")) : home_);
}

void ChromiumBrowser::GoSearch()
{
    load(QUrl(searchAddress()));
}

void ChromiumBrowser::Stop()
{
    page_->stop();
}

void ChromiumBrowser::Quit()
{
    requestClose();
}

void ChromiumBrowser::requestClose()
{
    if (quitting_)
        return;
    page_->close();
    closed();
}

void ChromiumBrowser::closed()
{
    if (quitting_)
        return;
    quitting_ = true;
    busy_ = false;
    visible_ = false;
    emit OnQuit();
    deleteLater();
}

int ChromiumBrowser::Width() const
{
    return page_->windowSize().width();
}

int ChromiumBrowser::Height() const
{
    return page_->windowSize().height();
}

void ChromiumBrowser::setWidth(int pixels)
{
    page_->resizeWindow({pixels, Height()});
}

void ChromiumBrowser::setHeight(int pixels)
{
    page_->resizeWindow({Width(), pixels});
}
