#pragma once

#include "RequestGuard.h"

#include <QAtomicInteger>
#include <QMutex>
#include <QWebEngineUrlRequestInterceptor>

// Tells what a page of the browser window requests while it is switched on,
// and stops the requests the login's guard blocks. The engine does not show
// a request's body here, so the guard judges by method and address.
class WebEngineRequestWatch : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void setOn(bool on) { on_.storeRelaxed(on); }
    void setGuard(const RequestGuard &guard);
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

signals:
    void requestStarted(const QString &method, const QUrl &url, bool navigation, bool carriesData);
    void requestBlocked(const QUrl &url);

private:
    QAtomicInteger<bool> on_ = false;
    // The engine may ask from a thread of its own.
    QMutex guardLock_;
    RequestGuard guard_;
};
