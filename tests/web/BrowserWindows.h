#pragma once

#include "web/Browser.h"
#include "web/BrowserEngine.h"

#include <QCoreApplication>

namespace BrowserWindows {

// Closes every browser window still open, of either engine, so one test's
// windows do not outlive it.
inline void closeAll()
{
    for (auto kind : {BrowserEngine::Kind::WebEngine, BrowserEngine::Kind::Chromium})
        for (Browser *browser : BrowserEngine::engine(kind).windows())
            browser->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace BrowserWindows
