#pragma once

#include "BrowserEngine.h"

#include <QPointer>

class QWebEngineProfile;

// Qt WebEngine behind the browser interface. All windows and documents share
// one off-the-record profile: nothing of a session is kept on disk.
class WebEngineBackend : public BrowserEngine
{
public:
    Browser *createWindow() override;
    HtmlDocument *createWindowlessDocument(const QString &address) override;
    QList<Browser *> windows() const override;
    void closeWindowsNow() override;

private:
    QWebEngineProfile *profile();

    QPointer<QWebEngineProfile> profile_;
};
