/*
 * Checks every request the engine reports against the guard under a lock, blocks and reports the
 * ones it refuses, and, only while switched on, reports the rest with whether each loads a frame
 * and whether it carries a body.
 */
#include "WebEngineRequestWatch.h"

void WebEngineRequestWatch::setGuard(const RequestGuard &guard)
{
    const QMutexLocker lock(&guardLock_);
    guard_ = guard;
}

void WebEngineRequestWatch::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QString method = QString::fromLatin1(info.requestMethod());
    bool blocked = false;
    {
        const QMutexLocker lock(&guardLock_);
        blocked = guard_.blocks(method, info.requestUrl(), std::nullopt);
    }
    // The guard is applied before the on switch is checked, so blocking works even while the watch
    // is off.
    if (blocked) {
        info.block(true);
        emit requestBlocked(info.requestUrl());
        return;
    }
    if (!on_.loadRelaxed())
        return;
    const auto type = info.resourceType();
    // Only main-frame and subframe loads count as navigation; images, scripts and other resources
    // do not.
    const bool navigation = type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
                            || type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
    // The engine does not show the body; a method other than GET or HEAD sends one.
    const bool carriesData = method != QLatin1String("GET") && method != QLatin1String("HEAD");
    emit requestStarted(method, info.requestUrl(), navigation, carriesData);
}
