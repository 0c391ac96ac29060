/*
 * Runs each script snippet in the page's application world and waits for the answer by running a
 * local event loop, ended by the answer, by answerTimeoutMs or by the page's destruction.
 * navigating_ follows the page's load start and finish signals; a document that owns its page
 * starts out as navigating and deletes the page along with itself.
 */
#include "WebEngineDocument.h"

#include "BrowserError.h"

#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <memory>
#include <optional>

WebEngineDocument::WebEngineDocument(QWebEnginePage *page, bool ownsPage, QObject *parent)
    : ScriptedDocument(parent)
    , page_(page)
    , ownsPage_(ownsPage)
{
    connect(page, &QWebEnginePage::loadStarted, this, [this] { navigating_ = true; });
    connect(page, &QWebEnginePage::loadFinished, this, [this] { navigating_ = false; });
    if (ownsPage)
        navigating_ = true; // created to load an address
}

WebEngineDocument::~WebEngineDocument()
{
    // page_ is a QPointer, so a page already destroyed yields null here and nothing is deleted
    // twice.
    if (ownsPage_)
        delete page_.data();
}

QVariantMap WebEngineDocument::evaluate(const QString &script)
{
    if (!page_)
        throw BrowserError(BrowserError::NoDocument, QStringLiteral("The page is no longer open."));
    // The answer may come after this call gave up waiting: it must then
    // find nothing of this frame.
    auto answer = std::make_shared<std::optional<QVariant>>();
    QEventLoop loop;
    // The QPointer becomes null once the loop is gone, so a late answer stores its value without
    // touching a destroyed loop.
    QPointer<QEventLoop> waiting(&loop);
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [answer, waiting](const QVariant &value) {
                             *answer = value;
                             if (waiting)
                                 waiting->quit();
                         });
    // No waiting when the answer has already arrived.
    if (!answer->has_value()) {
        QTimer::singleShot(answerTimeoutMs, &loop, &QEventLoop::quit);
        // The page's destruction also ends the wait, and the check below tells that case apart
        // from a timeout.
        connect(page_.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!answer->has_value()) {
        if (!page_)
            throw BrowserError(BrowserError::NoDocument,
                               QStringLiteral("The page was closed."));
        throw BrowserError(BrowserError::NoAnswer, QStringLiteral("The page did not answer."));
    }
    // An answer that is not a JavaScript object becomes an empty map.
    return answer->value().toMap();
}
