/*
 * Runs document snippets on a ChromiumPage and fails with NoDocument once that page is closed or
 * deleted. It deletes the page along with itself only when it owns it.
 */
#include "ChromiumDocument.h"

#include "BrowserError.h"
#include "ChromiumPage.h"
#include "DomScripts.h"

ChromiumDocument::ChromiumDocument(ChromiumPage *page, bool ownsPage, QObject *parent)
    : ScriptedDocument(parent)
    , page_(page)
    , ownsPage_(ownsPage)
{
}

ChromiumDocument::~ChromiumDocument()
{
    // Through the QPointer, a page that is already deleted gives null here, and deleting null does
    // nothing.
    if (ownsPage_)
        delete page_.data();
}

QVariantMap ChromiumDocument::evaluate(const QString &script)
{
    if (!page_ || !page_->isOpen())
        throw BrowserError(BrowserError::NoDocument, QStringLiteral("The page is no longer open."));
    return page_->evaluate(script);
}

bool ChromiumDocument::navigating() const
{
    return page_ && page_->isLoading();
}

bool ChromiumDocument::revealClosedParts()
{
    return page_ && page_->isOpen() && page_->revealClosedShadowRoots() > 0;
}

void ChromiumDocument::showStatusBubble(const QString &text)
{
    const QVariantMap answer = evaluate(DomScripts::statusBubble(text));
    // An "e" entry holds the text of an exception the script raised in the page.
    if (answer.contains(QStringLiteral("e")))
        throw BrowserError(BrowserError::ScriptFailed, answer.value(QStringLiteral("e")).toString());
}
