#pragma once

#include <QFlags>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

class HtmlDocument;
class RequestGuard;

// A separate top-level browser window the program drives. It is created
// hidden with all its bars; navigation returns at once and is followed
// through isLoading and the signals. Which engine draws the pages stays
// behind this interface (see BrowserEngine). Failures throw BrowserError.
class Browser : public QObject
{
    Q_OBJECT
public:
    // The parts of the window's frame; a new window has both.
    enum FramePart { TitleBar = 0x1, SizingBorder = 0x2 };
    Q_DECLARE_FLAGS(FrameParts, FramePart)

    using QObject::QObject;

    // Where goToSearchPage goes.
    static QString searchAddress() { return QStringLiteral("https://duckduckgo.com/"); }

    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;

    virtual void navigate(const QString &address) = 0;
    // True from the start of a navigation until its page has loaded.
    virtual bool isLoading() const = 0;
    // The current page; owned by the browser, gone with it.
    virtual HtmlDocument *document() = 0;
    virtual QString address() const = 0;

    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // Back to the first address this window was sent to.
    virtual void goHome() = 0;
    virtual void goToSearchPage() = 0;
    virtual void stop() = 0;
    // Closes the window; closed follows and the object deletes itself.
    virtual void close() = 0;

    virtual void setAddressBarShown(bool shown) = 0;
    virtual void setStatusBarShown(bool shown) = 0;
    virtual void setToolBarShown(bool shown) = 0;
    virtual void setMenuBarShown(bool shown) = 0;
    // A line for the person in the window's status: what the program did or
    // could not do on the page.
    virtual void showStatus(const QString &text) = 0;
    // While on, requestStarted reports every request the page makes.
    virtual void setRequestWatch(bool on) = 0;
    // While the guard is on, the engine stops every request of the page it
    // blocks and reports it with requestBlocked; an off guard stops nothing.
    virtual void setRequestGuard(const RequestGuard &guard) = 0;

    // The top-level window: id, size in pixels, frame, parent.
    virtual WId windowId() const = 0;
    virtual QWidget *window() const = 0;
    virtual QSize size() const = 0;
    virtual void resize(QSize pixels) = 0;
    virtual FrameParts frameParts() const = 0;
    // Takes effect without moving, sizing or re-ordering the window.
    virtual void setFrameParts(FrameParts parts) = 0;
    // Puts the window inside parent at rect (parent's coordinates).
    virtual void reparent(QWidget *parent, const QRect &rect) = 0;

signals:
    void loadStarted();
    void loadFinished();
    // The page is ready to be read; may come more than once for one page.
    void documentReady();
    // The page asked for a new window; it opens.
    void newWindowOpened();
    // The window was closed.
    void closed();
    // A request of the page, while the watch is on: its method, address,
    // whether it loads a document into the page or a frame, and whether it
    // carries a body.
    void requestStarted(const QString &method, const QUrl &url, bool navigation, bool carriesData);
    void requestBlocked(const QUrl &url);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Browser::FrameParts)
