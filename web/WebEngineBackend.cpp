/*
 * Creates browser windows and windowless documents on Qt WebEngine, all sharing one profile that
 * is made on first use and owned by the application object. Open windows are found by searching
 * the top-level widgets for a WebEngineBrowser directly under them, and closeWindowsNow hides each
 * one found.
 */
#include "WebEngineBackend.h"

#include "BrowserError.h"
#include "WebEngineBrowser.h"
#include "WebEngineDocument.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>

QWebEngineProfile *WebEngineBackend::profile()
{
    // A profile without a storage name is off the record. It belongs to the
    // application, so it outlives every page.
    if (!profile_)
        profile_ = new QWebEngineProfile(QCoreApplication::instance());
    return profile_;
}

Browser *WebEngineBackend::createWindow()
{
    return new WebEngineBrowser(profile());
}

HtmlDocument *WebEngineBackend::createWindowlessDocument(const QString &address)
{
    // fromUserInput turns typed text such as a bare host name into a full address; an invalid or
    // empty result throws BadAddress before any page is made.
    const QUrl url = QUrl::fromUserInput(address.trimmed());
    if (!url.isValid() || url.isEmpty())
        throw BrowserError(BrowserError::BadAddress,
                           QStringLiteral("The address cannot be opened: %1").arg(address));
    auto *page = new QWebEnginePage(profile());
    // The document takes the page with ownsPage true, so deleting the document deletes the page as
    // well.
    auto *document = new WebEngineDocument(page, true);
    page->load(url);
    return document;
}

QList<Browser *> WebEngineBackend::windows() const
{
    QList<Browser *> open;
    // A browser is found only as a direct child of a top-level widget, which is where its
    // constructor puts it by parenting itself to its window.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *browser = w->findChild<WebEngineBrowser *>(QString(), Qt::FindDirectChildrenOnly))
            open << browser;
    return open;
}

void WebEngineBackend::closeWindowsNow()
{
    // The windows are only hidden here; the browser objects and their pages stay alive.
    for (Browser *browser : windows())
        browser->window()->hide();
}
