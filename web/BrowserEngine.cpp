#include "BrowserEngine.h"

#include "ChromiumBackend.h"
#include "ChromiumProcess.h"
#include "WebEngineBackend.h"

#include <QSettings>

BrowserEngine::Kind BrowserEngine::configured()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                             QStringLiteral("Kelbrook Crafts"), QStringLiteral("LarkspenVorel"));
    const QString name = settings.value(QStringLiteral("Browser/Engine")).toString().trimmed().toLower();
    // Qt WebEngine's Chromium gets few security fixes: the desktop's own
    // Chromium, kept up to date by the system, is preferred wherever it is.
    if (name == QLatin1String("webengine") || !ChromiumProcess::isInstalled())
        return Kind::WebEngine;
    return Kind::Chromium;
}

BrowserEngine &BrowserEngine::instance()
{
    return engine(configured());
}

BrowserEngine &BrowserEngine::engine(Kind kind)
{
    static WebEngineBackend webEngine;
    static ChromiumBackend chromium;
    if (kind == Kind::Chromium)
        return chromium;
    return webEngine;
}

void BrowserEngine::closeAllWindowsNow()
{
    for (Kind kind : {Kind::Chromium, Kind::WebEngine})
        engine(kind).closeWindowsNow();
}
