#pragma once

#include <QAtomicInteger>
#include <QWebEngineUrlRequestInterceptor>

// Tells what a page of the browser window requests while it is switched on;
// it never changes or blocks a request.
class WebEngineRequestWatch : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void setOn(bool on) { on_.storeRelaxed(on); }
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

signals:
    void requestStarted(const QString &method, const QUrl &url, bool navigation, bool carriesData);

private:
    QAtomicInteger<bool> on_ = false;
};
