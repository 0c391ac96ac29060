#pragma once

#include <QList>
#include <QString>

class Browser;
class HtmlDocument;
class QObject;

// Creates browser windows and windowless documents. The program uses the
// engine chosen here and nothing else of it, so either engine serves the
// callers unchanged.
class BrowserEngine
{
public:
    enum class Kind { Chromium, WebEngine };

    virtual ~BrowserEngine() = default;

    // A new hidden top-level window with all its bars; it deletes itself
    // when closed.
    virtual Browser *createWindow() = 0;
    // A document loading address without any window; it reaches "complete"
    // by itself. The caller owns it.
    virtual HtmlDocument *createWindowlessDocument(const QString &address) = 0;
    // The windows of this engine still open.
    virtual QList<Browser *> windows() const = 0;
    // Takes every window of this engine off the screen at once, without
    // waiting for anything (the program is ending).
    virtual void closeWindowsNow() = 0;

    // The engine the setting "Browser/Engine" names: "chromium" or
    // "webengine"; without it, Chromium when the desktop has it installed.
    // A Chromium that is not installed falls back to Qt WebEngine.
    static Kind configured();
    static BrowserEngine &instance();
    static BrowserEngine &engine(Kind kind);
    // closeWindowsNow for both engines.
    static void closeAllWindowsNow();
};
