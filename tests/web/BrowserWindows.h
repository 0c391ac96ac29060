#pragma once

#include "web/Browser.h"

#include <QApplication>
#include <QWidget>

namespace BrowserWindows {

// Closes every browser window still open, so one test's windows do not
// outlive it.
inline void closeAll()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *browser = w->findChild<Browser *>())
            browser->Quit();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace BrowserWindows
