#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <QVariantMap>

#include "RequestGuard.h"

class ChromiumProcess;

// One page (a tab in a window of its own) of the Chromium process, attached
// over the protocol. Its events reach the signals as they come; handlers
// that wait for the page connect them queued.
class ChromiumPage : public QObject
{
    Q_OBJECT
public:
    // Opens a new page, or attaches to the page `target` that Chromium
    // opened by itself. Throws BrowserError.
    explicit ChromiumPage(ChromiumProcess *process, const QString &target = {},
                          QObject *parent = nullptr);
    // Closes the page if it is still open.
    ~ChromiumPage() override;

    QString targetId() const { return target_; }
    bool isOpen() const { return open_; }
    bool isLoading() const { return loading_; }
    QUrl url() const { return url_; }

    void navigate(const QUrl &url);
    // Moves by steps through the page's history; nothing happens past its ends.
    void goHistory(int steps);
    void stop();
    void close();

    // Shows the window and brings it forward, or minimises it. Without a
    // display there is no window to show.
    void showWindow(bool shown);
    QSize windowSize();
    void resizeWindow(const QSize &size);

    // Runs a DomScripts snippet in a world of its own on the page's current
    // document; throws BrowserError when there is no answer.
    QVariantMap evaluate(const QString &script);
    // Hands the closed shadow roots of the current document to its isolated
    // world (window.__larkspenClosedRoots); the number handed over.
    int revealClosedShadowRoots();
    // While on, requestStarted reports the page's requests.
    void setRequestWatch(bool on);
    // While the guard is on, every request of the page waits for its word
    // (the Fetch domain), and those it blocks fail.
    void setRequestGuard(const RequestGuard &guard);

signals:
    void loadStarted();
    void loadFinished();
    // The page opened a window of its own.
    void windowRequested();
    // The page is gone (closed by the user, or Chromium ended).
    void closed();
    void requestStarted(const QString &method, const QUrl &url, bool navigation, bool carriesData);
    void requestBlocked(const QUrl &url);

private:
    QJsonObject call(const QString &method, const QJsonObject &params = {});
    void handle(const QString &session, const QString &method, const QJsonObject &params);
    void markClosed();
    // Lets a paused request go on, or fails it when the guard blocks it.
    void decide(const QJsonObject &params);
    int windowId();
    void setBounds(const QJsonObject &bounds);

    QPointer<ChromiumProcess> process_;
    QString target_;
    QString session_;
    bool open_ = false;
    bool loading_ = false;
    QUrl url_;
    // The isolated world on the current document; 0 once the document changed.
    int context_ = 0;
    bool watchingRequests_ = false;
    RequestGuard guard_;
    bool guarding_ = false;
    int window_ = 0;
    bool shown_ = false;
    // The window size asked for; invalid while it keeps Chromium's own.
    QSize size_;
};
