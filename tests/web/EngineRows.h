#pragma once

#include "web/BrowserEngine.h"
#include "web/ChromiumProcess.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Runs a test class once on each browser engine: initTestCase_data adds the
// engines as global rows, init chooses the row's engine through the setting
// the program reads.
namespace EngineRows {

inline void add()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("webengine") << QStringLiteral("webengine");
    QTest::newRow("chromium") << QStringLiteral("chromium");
}

// Sets the engine setting, in a settings folder of the test's own.
inline void choose(const QString &engine)
{
    static QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelbrook Crafts"),
                       QStringLiteral("LarkspenVorel"));
    settings.setValue(QStringLiteral("Browser/Engine"), engine);
}

inline void select()
{
    QFETCH_GLOBAL(QString, engine);
    if (engine == QLatin1String("chromium") && !ChromiumProcess::isInstalled())
        QSKIP("Chromium is not installed");
    choose(engine);
    const auto expected = engine == QLatin1String("chromium") ? BrowserEngine::Kind::Chromium
                                                              : BrowserEngine::Kind::WebEngine;
    QCOMPARE(BrowserEngine::configured(), expected);
}

} // namespace EngineRows
