#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

class HtmlDocument;

// A separate top-level browser window the program drives. It is created
// hidden with all its bars; navigation returns at once and is followed
// through Busy and the events. Which engine draws the pages stays behind
// this interface (see BrowserEngine). Failures throw BrowserError.
class Browser : public QObject
{
    Q_OBJECT
public:
    // Window style bits, as the window system names them.
    static constexpr int Caption = 0xC00000;
    static constexpr int ThickFrame = 0x40000;

    using QObject::QObject;

    // Where GoSearch goes.
    static QString searchAddress() { return QStringLiteral("https://duckduckgo.com/"); }

    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;

    virtual void Navigate(const QString &address) = 0;
    virtual void Navigate2(const QString &address) = 0;
    // True from the start of a navigation until its page has loaded.
    virtual bool Busy() const = 0;
    // The current page; owned by the browser, gone with it.
    virtual HtmlDocument *Document() = 0;
    virtual QString LocationURL() const = 0;

    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void GoHome() = 0;
    virtual void GoSearch() = 0;
    virtual void Stop() = 0;
    // Closes the window; OnQuit follows and the object deletes itself.
    virtual void Quit() = 0;

    virtual void setAddressBar(bool shown) = 0;
    virtual void setStatusBar(bool shown) = 0;
    virtual void setToolBar(bool shown) = 0;
    virtual void setMenuBar(bool shown) = 0;

    // The top-level window: handle, size in pixels, style, parent.
    virtual WId hwnd() const = 0;
    virtual QWidget *window() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void setWidth(int pixels) = 0;
    virtual void setHeight(int pixels) = 0;
    virtual int style() const = 0;
    virtual void setStyle(int bits) = 0;
    // Makes a style change take effect without moving, sizing or
    // re-ordering the window.
    virtual void refreshFrame() = 0;
    // Puts the window inside parent at rect (parent's coordinates).
    virtual void reparent(QWidget *parent, const QRect &rect) = 0;
    virtual void requestClose() = 0;

signals:
    void DownloadBegin();
    void DownloadComplete();
    // May come more than once for one page.
    void DocumentComplete();
    // The page asked for a new window; it opens.
    void NewWindow2();
    // The window was closed.
    void OnQuit();
};
