#pragma once

#include "Browser.h"

#include <QPointer>
#include <QUrl>

class BrowserWindow;
class QWebEnginePage;
class QWebEngineProfile;
class WebEngineDocument;

// The browser window on Qt WebEngine. It lives as long as its window: closing
// the window (by the user or by Quit) raises OnQuit and deletes both.
class WebEngineBrowser : public Browser
{
    Q_OBJECT
public:
    explicit WebEngineBrowser(QWebEngineProfile *profile);

    QWebEnginePage *page() const { return page_; }

    void setVisible(bool visible) override;
    bool isVisible() const override;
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
    void setAddressBar(bool shown) override;
    void setStatusBar(bool shown) override;
    void setToolBar(bool shown) override;
    void setMenuBar(bool shown) override;
    WId hwnd() const override;
    QWidget *window() const override;
    int Width() const override;
    int Height() const override;
    void setWidth(int pixels) override;
    void setHeight(int pixels) override;
    int style() const override { return style_; }
    void setStyle(int bits) override { style_ = bits; }
    void refreshFrame() override;
    void reparent(QWidget *parent, const QRect &rect) override;
    void requestClose() override;

private:
    void load(const QUrl &url);

    QWebEngineProfile *profile_;
    QPointer<BrowserWindow> window_;
    QWebEnginePage *page_ = nullptr;
    WebEngineDocument *document_ = nullptr;
    bool busy_ = false;
    bool quitting_ = false;
    int style_ = Caption | ThickFrame;
    // The first address this window was sent to; GoHome returns there.
    QUrl home_;
};
