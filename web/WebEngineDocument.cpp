#include "WebEngineDocument.h"

#include "BrowserError.h"
#include "DomScripts.h"

#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <memory>
#include <optional>

WebEngineDocument::WebEngineDocument(QWebEnginePage *page, bool ownsPage, QObject *parent)
    : HtmlDocument(parent)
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
    if (ownsPage_)
        delete page_.data();
}

QVariant WebEngineDocument::run(const QString &script)
{
    if (!page_)
        throw BrowserError(BrowserError::NoDocument, QStringLiteral("The page is no longer open."));
    // The answer may come after this call gave up waiting: it must then
    // find nothing of this frame.
    auto answer = std::make_shared<std::optional<QVariant>>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [answer, waiting](const QVariant &value) {
                             *answer = value;
                             if (waiting)
                                 waiting->quit();
                         });
    if (!answer->has_value()) {
        QTimer::singleShot(answerTimeoutMs, &loop, &QEventLoop::quit);
        connect(page_.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!answer->has_value()) {
        if (!page_)
            throw BrowserError(BrowserError::NoDocument,
                               QStringLiteral("The page was closed."));
        throw BrowserError(BrowserError::NoAnswer, QStringLiteral("The page did not answer."));
    }
    const QVariantMap result = answer->value().toMap();
    if (result.contains(QStringLiteral("e")))
        throw BrowserError(BrowserError::ScriptFailed, result.value(QStringLiteral("e")).toString());
    if (!result.contains(QStringLiteral("v")))
        throw BrowserError(BrowserError::NoAnswer,
                           QStringLiteral("The page did not answer (it may be changing)."));
    return result.value(QStringLiteral("v"));
}

QString WebEngineDocument::readyState()
{
    const QString state = run(DomScripts::readyState()).toString();
    return navigating_ && state == QLatin1String("complete") ? QStringLiteral("loading") : state;
}

QString WebEngineDocument::locationHref()
{
    return run(DomScripts::locationHref()).toString();
}

int WebEngineDocument::formCount()
{
    return run(DomScripts::formCount()).toInt();
}

int WebEngineDocument::controlCount(int form)
{
    return run(DomScripts::controlCount(form)).toInt();
}

QString WebEngineDocument::controlType(int form, int control)
{
    return run(DomScripts::controlProperty(form, control, QStringLiteral("type"))).toString();
}

QString WebEngineDocument::controlName(int form, int control)
{
    return run(DomScripts::controlProperty(form, control, QStringLiteral("name"))).toString();
}

QString WebEngineDocument::controlValue(int form, int control)
{
    return run(DomScripts::controlProperty(form, control, QStringLiteral("value"))).toString();
}

void WebEngineDocument::setControlValue(int form, int control, const QString &value)
{
    run(DomScripts::setControlValue(form, control, value));
}

void WebEngineDocument::submitForm(int form)
{
    run(DomScripts::submitForm(form));
}

int WebEngineDocument::elementCount(const QString &tag)
{
    return run(DomScripts::elementCount(tag)).toInt();
}

HtmlElement WebEngineDocument::element(const QString &tag, int index)
{
    const QVariantMap v = run(DomScripts::element(tag, index)).toMap();
    HtmlElement e;
    e.tagName = v.value(QStringLiteral("tag")).toString();
    e.outerHtml = v.value(QStringLiteral("html")).toString();
    e.text = v.value(QStringLiteral("text")).toString();
    const QVariantMap attributes = v.value(QStringLiteral("attributes")).toMap();
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        e.attributes.insert(it.key(), it.value().toString());
    return e;
}

void WebEngineDocument::clear()
{
    run(DomScripts::clear());
}

void WebEngineDocument::open()
{
    run(DomScripts::open());
}

void WebEngineDocument::write(const QString &html)
{
    run(DomScripts::write(html));
}

void WebEngineDocument::close()
{
    run(DomScripts::close());
}

void WebEngineDocument::setContextMenuAllowed(bool allowed)
{
    run(DomScripts::contextMenu(allowed));
}
