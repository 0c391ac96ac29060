#pragma once

#include "BrowserEngine.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>

class ChromiumBrowser;
class ChromiumProcess;

// The desktop's Chromium behind the browser interface. One Chromium process,
// started with the first window, serves every window and document; it ends
// with the program (or when the user closes its last window, and a new one
// starts with the next). A windowless document is a page of its own: off
// screen without a display, a minimised window with one.
class ChromiumBackend : public BrowserEngine
{
public:
    Browser *createWindow() override;
    HtmlDocument *createWindowlessDocument(const QString &address) override;
    QList<Browser *> windows() const override;
    void closeWindowsNow() override;

private:
    ChromiumProcess *process();
    void adopt(ChromiumBrowser *browser);
    void targetCreated(const QJsonObject &info);
    void closeStartPages();

    QPointer<ChromiumProcess> process_;
    // The page Chromium opens at its start, closed once a window of ours exists.
    QStringList startPages_;
    QList<QPointer<ChromiumBrowser>> windows_;
};
