#pragma once

#include "Browser.h"

#include <QUrl>

class ChromiumDocument;
class ChromiumPage;
class ChromiumProcess;

// A browser window of the desktop's Chromium: a page in a window of its
// own, shown and driven over the protocol. Chromium draws the window, so
// the operations on a widget have no counterpart: there is no widget
// (window() is null, hwnd() 0), the bars stay as Chromium has them, style
// bits are kept but change no frame, and reparent leaves the window a
// top-level one. It deletes itself once its page is closed.
class ChromiumBrowser : public Browser
{
    Q_OBJECT
public:
    // A new window, or the window Chromium opened as `target` by itself.
    explicit ChromiumBrowser(ChromiumProcess *process, const QString &target = {});

    QString targetId() const;

    void setVisible(bool visible) override;
    bool isVisible() const override { return visible_; }
    void Navigate(const QString &address) override;
    void Navigate2(const QString &address) override;
    bool Busy() const override { return busy_; }
    HtmlDocument *Document() override;
    QString LocationURL() const override;
    void GoBack() override;
    void GoForward() override;
    void GoHome() override;
    void GoSearch() override;
    void Stop() override;
    void Quit() override;
    void setAddressBar(bool) override {}
    void setStatusBar(bool) override {}
    void setToolBar(bool) override {}
    void setMenuBar(bool) override {}
    WId hwnd() const override { return 0; }
    QWidget *window() const override { return nullptr; }
    int Width() const override;
    int Height() const override;
    void setWidth(int pixels) override;
    void setHeight(int pixels) override;
    int style() const override { return style_; }
    void setStyle(int bits) override { style_ = bits; }
    void refreshFrame() override {}
    void reparent(QWidget *, const QRect &) override {}
    void requestClose() override;

private:
    void load(const QUrl &url);
    void closed();

    ChromiumPage *page_;
    ChromiumDocument *document_;
    bool visible_ = false;
    bool busy_ = false;
    bool quitting_ = false;
    int style_ = Caption | ThickFrame;
    // The first address this window was sent to; GoHome returns there.
    QUrl home_;
};
