#pragma once

#include <QString>

class Browser;
class HtmlDocument;
class QObject;

// Creates browser windows and windowless documents. The program uses the
// engine installed here and nothing else of it, so another engine can stand
// in without changing the callers.
class BrowserEngine
{
public:
    virtual ~BrowserEngine() = default;

    // A new hidden top-level window with all its bars; it deletes itself
    // when closed.
    virtual Browser *createWindow() = 0;
    // A document loading address without any window; it reaches "complete"
    // by itself. The caller owns it.
    virtual HtmlDocument *createDocumentFromUrl(const QString &address) = 0;

    // The engine in use (Qt WebEngine).
    static BrowserEngine &instance();
};
