#include "WebEngineRequestWatch.h"

void WebEngineRequestWatch::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (!on_.loadRelaxed())
        return;
    const QString method = QString::fromLatin1(info.requestMethod());
    const auto type = info.resourceType();
    const bool navigation = type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
                            || type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
    // The engine does not show the body; a method other than GET or HEAD sends one.
    const bool carriesData = method != QLatin1String("GET") && method != QLatin1String("HEAD");
    emit requestStarted(method, info.requestUrl(), navigation, carriesData);
}
