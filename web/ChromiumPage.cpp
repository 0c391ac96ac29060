/*
 * Attaches to one Chromium target over the process's protocol and tracks the page's state from its
 * events: whether it is open, whether it is loading, the main frame's address and the isolated
 * world's execution context. Commands go either through call, which waits for the answer within
 * the document timeout and fails once the page is closed, or through send, which does not wait.
 * Snippets run in one named isolated world, created per document and dropped when the main frame
 * navigates. Window state and size, request watching and request guarding are all set with
 * protocol commands.
 */
#include "ChromiumPage.h"

#include "BrowserError.h"
#include "ChromiumProcess.h"
#include "PageWatchScript.h"
#include "ScriptedDocument.h"

#include <QJsonArray>

namespace {

QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// The isolated world every snippet of a document runs in.
const QString worldName = QStringLiteral("larkspen");

// The backend ids of the closed shadow roots under a node of DOM.getDocument.
void closedShadowRoots(const QJsonObject &node, QList<int> &found)
{
    // A closed root is collected and then searched in turn, so roots nested inside shadow roots,
    // open or closed, are found as well.
    for (const QJsonValue &root : node.value(QStringLiteral("shadowRoots")).toArray()) {
        if (text(root.toObject(), "shadowRootType") == QLatin1String("closed"))
            found << root.toObject().value(QStringLiteral("backendNodeId")).toInt();
        closedShadowRoots(root.toObject(), found);
    }
    for (const QJsonValue &child : node.value(QStringLiteral("children")).toArray())
        closedShadowRoots(child.toObject(), found);
    // A frame element carries its document as contentDocument, so roots inside frames are
    // collected too.
    if (node.contains(QStringLiteral("contentDocument")))
        closedShadowRoots(node.value(QStringLiteral("contentDocument")).toObject(), found);
}

} // namespace

ChromiumPage::ChromiumPage(ChromiumProcess *process, const QString &target, QObject *parent)
    : QObject(parent)
    , process_(process)
    , target_(target)
{
    // Without a target, a new page is created at about:blank; with a target, that page is only
    // attached to.
    if (target_.isEmpty()) {
        QJsonObject params{{QStringLiteral("url"), QStringLiteral("about:blank")}};
        // A new window starts hidden until it is shown; off screen it is
        // never seen, and a tab is enough.
        if (!process->isHeadless()) {
            params.insert(QStringLiteral("newWindow"), true);
            params.insert(QStringLiteral("windowState"), QStringLiteral("minimized"));
        }
        target_ = text(process->call(QStringLiteral("Target.createTarget"), params), "targetId");
    }
    // Connected before attaching, so handle already watches for this page's events while the
    // attach is answered, and the page is marked closed when the process ends.
    connect(process, &ChromiumProcess::event, this, &ChromiumPage::handle);
    connect(process, &ChromiumProcess::ended, this, &ChromiumPage::markClosed);
    try {
        session_ = text(process->call(QStringLiteral("Target.attachToTarget"),
                                      {{QStringLiteral("targetId"), target_},
                                       {QStringLiteral("flatten"), true}}),
                        "sessionId");
        // open_ must be true before the calls below, because call refuses a page that is not open.
        open_ = true;
        call(QStringLiteral("Page.enable"));
        // The login's watch of the page starts with each document (and
        // frame), in the world the snippets run in.
        call(QStringLiteral("Page.addScriptToEvaluateOnNewDocument"),
             {{QStringLiteral("source"), QString::fromUtf8(PageWatchScript::onNewDocument())},
              {QStringLiteral("worldName"), worldName}});
    } catch (const BrowserError &) {
        // A page nobody can drive is not left open.
        open_ = true;
        // open_ was set first so that close does not return early and still asks Chromium to close
        // the target; the error then passes on to the caller.
        close();
        throw;
    }
}

ChromiumPage::~ChromiumPage()
{
    // close returns at once on a page that is already closed, so deleting it after close or after
    // markClosed sends nothing.
    close();
}

QJsonObject ChromiumPage::call(const QString &method, const QJsonObject &params)
{
    if (!open_ || !process_)
        throw BrowserError(BrowserError::NoDocument, QStringLiteral("The page is no longer open."));
    return process_->call(method, params, session_, ScriptedDocument::answerTimeoutMs);
}

void ChromiumPage::handle(const QString &session, const QString &method, const QJsonObject &params)
{
    // Events without a session belong to the browser itself; of these, only the detaching of this
    // session or the destruction or crash of this target matter, and each one marks the page
    // closed.
    if (session.isEmpty()) {
        if ((method == QLatin1String("Target.detachedFromTarget") && text(params, "sessionId") == session_)
            || (method == QLatin1String("Target.targetDestroyed") && text(params, "targetId") == target_)
            || (method == QLatin1String("Target.targetCrashed") && text(params, "targetId") == target_))
            markClosed();
        return;
    }
    // Events for other pages' sessions are ignored.
    if (session != session_)
        return;
    // The main frame of a page has the page's own id.
    if (method == QLatin1String("Page.frameStartedLoading") && text(params, "frameId") == target_) {
        loading_ = true;
        emit loadStarted();
    } else if (method == QLatin1String("Page.frameStoppedLoading") && text(params, "frameId") == target_) {
        loading_ = false;
        emit loadFinished();
    } else if (method == QLatin1String("Page.frameNavigated")) {
        const QJsonObject frame = params.value(QStringLiteral("frame")).toObject();
        if (text(frame, "id") == target_) {
            // The fragment arrives separately from the address, so the two are joined to give the
            // full address.
            url_ = QUrl(text(frame, "url") + text(frame, "urlFragment"));
            context_ = 0; // the world went with the document
        }
    } else if (method == QLatin1String("Page.navigatedWithinDocument") && text(params, "frameId") == target_) {
        // A move within the document, such as a fragment change, changes the address but keeps the
        // document and its world.
        url_ = QUrl(text(params, "url"));
    } else if (method == QLatin1String("Page.windowOpen")) {
        emit windowRequested();
    } else if (method == QLatin1String("Fetch.requestPaused")) {
        // A paused request arrives only while Fetch is enabled by the request guard, and it waits
        // until decide answers it.
        decide(params);
    } else if (method == QLatin1String("Network.requestWillBeSent") && watchingRequests_) {
        const QJsonObject request = params.value(QStringLiteral("request")).toObject();
        const QString kind = text(params, "type");
        // A request counts as a navigation when Chromium gives it the type Document.
        emit requestStarted(text(request, "method"), QUrl(text(request, "url")), kind == QLatin1String("Document"),
                            request.value(QStringLiteral("hasPostData")).toBool());
    }
}

void ChromiumPage::markClosed()
{
    if (!open_)
        return;
    // Only the first report of the end emits closed; later events for the same page find open_
    // already false.
    open_ = false;
    loading_ = false;
    emit closed();
}

void ChromiumPage::navigate(const QUrl &url)
{
    if (!open_ || !process_)
        throw BrowserError(BrowserError::WindowClosed, QStringLiteral("The browser window is closed."));
    loading_ = true; // from now, not only once Chromium reports the start
    // send does not wait for Chromium's answer, so navigate returns before the load starts.
    process_->send(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}},
                   session_);
}

void ChromiumPage::goHistory(int steps)
{
    const QJsonObject history = call(QStringLiteral("Page.getNavigationHistory"));
    const QJsonArray entries = history.value(QStringLiteral("entries")).toArray();
    // For example, currentIndex 2 with steps -1 gives entry 1; at entry 0 a step back gives -1,
    // and nothing happens.
    const int index = history.value(QStringLiteral("currentIndex")).toInt() + steps;
    if (index < 0 || index >= entries.size())
        return;
    // call above has already thrown if the page is closed or the process is gone, so process_ is
    // usable here.
    process_->send(QStringLiteral("Page.navigateToHistoryEntry"),
                   {{QStringLiteral("entryId"), entries.at(index).toObject().value(QStringLiteral("id"))}},
                   session_);
}

void ChromiumPage::stop()
{
    if (open_ && process_)
        process_->send(QStringLiteral("Page.stopLoading"), {}, session_);
}

void ChromiumPage::close()
{
    if (!open_)
        return;
    // The page is marked closed before sending, and without emitting closed; Chromium's later news
    // of the target then finds the page already closed.
    open_ = false;
    loading_ = false;
    if (process_ && process_->isRunning()) {
        try {
            process_->send(QStringLiteral("Target.closeTarget"), {{QStringLiteral("targetId"), target_}});
        } catch (const BrowserError &) {
            // Chromium is gone, and the page with it.
        }
    }
}

int ChromiumPage::windowId()
{
    // The window id is looked up once and then cached; 0 means it is not known yet, and a closed
    // page returns 0.
    if (window_ == 0 && open_ && process_)
        window_ = process_->call(QStringLiteral("Browser.getWindowForTarget"),
                                 {{QStringLiteral("targetId"), target_}})
                      .value(QStringLiteral("windowId"))
                      .toInt();
    return window_;
}

void ChromiumPage::setBounds(const QJsonObject &bounds)
{
    // Both callers check that the page is open and the process exists before calling this.
    process_->send(QStringLiteral("Browser.setWindowBounds"),
                   {{QStringLiteral("windowId"), windowId()}, {QStringLiteral("bounds"), bounds}});
}

void ChromiumPage::showWindow(bool shown)
{
    // Without a display there is no window to show, so nothing changes, shown_ included.
    if (!open_ || !process_ || process_->isHeadless())
        return;
    shown_ = shown;
    setBounds({{QStringLiteral("windowState"), shown ? QStringLiteral("normal") : QStringLiteral("minimized")}});
    if (!shown)
        return;
    // A minimised window takes no size: the one asked for meanwhile comes now.
    if (size_.isValid())
        resizeWindow(size_);
    // Once the window is restored, activating brings it to the front.
    process_->send(QStringLiteral("Target.activateTarget"), {{QStringLiteral("targetId"), target_}});
}

QSize ChromiumPage::windowSize()
{
    // A size asked for earlier is reported as it stands, even if it is not applied yet; otherwise
    // Chromium's bounds are asked for on each call and not cached, and a closed page gives the
    // invalid default size.
    if (size_.isValid() || !open_ || !process_)
        return size_;
    const QJsonObject bounds = process_->call(QStringLiteral("Browser.getWindowBounds"),
                                              {{QStringLiteral("windowId"), windowId()}})
                                   .value(QStringLiteral("bounds"))
                                   .toObject();
    return {bounds.value(QStringLiteral("width")).toInt(), bounds.value(QStringLiteral("height")).toInt()};
}

void ChromiumPage::resizeWindow(const QSize &size)
{
    size_ = size;
    // The size is always remembered, but it is applied only to a shown window or where there is no
    // display; showWindow applies it later.
    if (open_ && process_ && (shown_ || process_->isHeadless()))
        setBounds({{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}});
}

QVariantMap ChromiumPage::evaluate(const QString &script)
{
    // There are at most two attempts: the second one starts only after a ScriptFailed on the
    // first.
    for (int attempt = 0;; ++attempt) {
        // The world is created on first use, and again after each main-frame navigation resets
        // context_ to 0.
        if (context_ == 0)
            context_ = call(QStringLiteral("Page.createIsolatedWorld"),
                            {{QStringLiteral("frameId"), target_}, {QStringLiteral("worldName"), worldName}})
                           .value(QStringLiteral("executionContextId"))
                           .toInt();
        QJsonObject answer;
        try {
            answer = call(QStringLiteral("Runtime.evaluate"),
                          {{QStringLiteral("expression"), script},
                           {QStringLiteral("contextId"), context_},
                           {QStringLiteral("returnByValue"), true},
                           // The program acts for the user: a form it sends
                           // into a new window is not a blocked pop-up.
                           {QStringLiteral("userGesture"), true}});
        } catch (const BrowserError &e) {
            // The document changed under the world before its news arrived.
            if (attempt > 0 || e.number() != BrowserError::ScriptFailed)
                throw;
            // Dropping the context makes the next attempt create a fresh world in the current
            // document.
            context_ = 0;
            continue;
        }
        const QJsonObject exception = answer.value(QStringLiteral("exceptionDetails")).toObject();
        // A thrown exception comes back as a map with its text under "e", for the caller to check.
        if (!exception.isEmpty())
            return {{QStringLiteral("e"), text(exception, "text")}};
        // Only an object result becomes a map; any other value, such as a number or a string,
        // gives an empty map.
        return answer.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"))
            .toObject().toVariantMap();
    }
}

int ChromiumPage::revealClosedShadowRoots()
{
    evaluate(QStringLiteral("0")); // the world exists before its roots are handed to it
    // Depth -1 with pierce returns the whole tree, including shadow roots and frames, in one
    // answer.
    const QJsonObject document = call(QStringLiteral("DOM.getDocument"),
                                      {{QStringLiteral("depth"), -1}, {QStringLiteral("pierce"), true}})
                                     .value(QStringLiteral("root"))
                                     .toObject();
    QList<int> roots;
    closedShadowRoots(document, roots);
    int handed = 0;
    for (int backendNodeId : std::as_const(roots)) {
        // Each root is resolved into the snippets' world, so the function below runs there and
        // fills that world's array.
        const QString object = text(call(QStringLiteral("DOM.resolveNode"),
                                         {{QStringLiteral("backendNodeId"), backendNodeId},
                                          {QStringLiteral("executionContextId"), context_}})
                                        .value(QStringLiteral("object"))
                                        .toObject(),
                                    "objectId");
        // A root that can no longer be resolved is skipped and not counted.
        if (object.isEmpty())
            continue;
        // indexOf keeps a root from being listed twice when this runs again, though each run still
        // counts it in handed.
        call(QStringLiteral("Runtime.callFunctionOn"),
             {{QStringLiteral("objectId"), object},
              {QStringLiteral("functionDeclaration"),
               QStringLiteral("function(){var r=window.__larkspenClosedRoots=window.__larkspenClosedRoots||[];"
                              "if(r.indexOf(this)<0)r.push(this);}")}});
        ++handed;
    }
    return handed;
}

void ChromiumPage::setRequestWatch(bool on)
{
    // Nothing is sent when the state does not change or when the page is closed.
    if (on == watchingRequests_ || !open_)
        return;
    watchingRequests_ = on;
    call(on ? QStringLiteral("Network.enable") : QStringLiteral("Network.disable"));
}

void ChromiumPage::setRequestGuard(const RequestGuard &guard)
{
    // The guard is replaced on every call, so a changed guard takes effect without touching Fetch;
    // Fetch is switched only when the guard turns on or off.
    guard_ = guard;
    if (guard.isOn() == guarding_ || !open_)
        return;
    guarding_ = guard.isOn();
    call(guarding_ ? QStringLiteral("Fetch.enable") : QStringLiteral("Fetch.disable"));
}

void ChromiumPage::decide(const QJsonObject &params)
{
    const QJsonObject request = params.value(QStringLiteral("request")).toObject();
    // An empty body stands for a request without data; no body at all means the data exists but
    // was not included.
    std::optional<QByteArray> body = QByteArray();
    if (request.contains(QStringLiteral("postDataEntries"))) {
        // The entries arrive in base64 and are joined in order.
        for (const QJsonValue &entry : request.value(QStringLiteral("postDataEntries")).toArray())
            *body += QByteArray::fromBase64(text(entry.toObject(), "bytes").toLatin1());
    } else if (request.contains(QStringLiteral("postData"))) {
        body = text(request, "postData").toUtf8();
    } else if (request.value(QStringLiteral("hasPostData")).toBool()) {
        body.reset(); // too large to come along
    }
    const QUrl url(text(request, "url"));
    const bool blocked = guard_.blocks(text(request, "method"), url, body);
    try {
        // The paused request is answered either way; a blocked one fails with BlockedByClient.
        if (blocked)
            process_->send(QStringLiteral("Fetch.failRequest"),
                           {{QStringLiteral("requestId"), text(params, "requestId")},
                            {QStringLiteral("errorReason"), QStringLiteral("BlockedByClient")}},
                           session_);
        else
            process_->send(QStringLiteral("Fetch.continueRequest"),
                           {{QStringLiteral("requestId"), text(params, "requestId")}}, session_);
    } catch (const BrowserError &) {
        // Chromium is gone, and the request with it.
    }
    // Emitted even when Chromium was already gone and the answer could not be sent.
    if (blocked)
        emit requestBlocked(url);
}
