#pragma once

#include "Browser.h"

#include <QPointer>
#include <QUrl>

class BrowserWindow;
class QWebEnginePage;
class QWebEngineProfile;
class WebEngineDocument;
class WebEngineRequestWatch;

// The browser window on Qt WebEngine. It lives as long as its window: closing
// the window (by the user or by close) raises closed and deletes both.
class WebEngineBrowser : public Browser
{
    Q_OBJECT
public:
    explicit WebEngineBrowser(QWebEngineProfile *profile);

    QWebEnginePage *page() const { return page_; }

    void setVisible(bool visible) override;
    bool isVisible() const override;
    void navigate(const QString &address) override;
    bool isLoading() const override { return loading_; }
    HtmlDocument *document() override;
    QString address() const override;
    void goBack() override;
    void goForward() override;
    void goHome() override;
    void goToSearchPage() override;
    void stop() override;
    void close() override;
    void setAddressBarShown(bool shown) override;
    void setStatusBarShown(bool shown) override;
    void setToolBarShown(bool shown) override;
    void setMenuBarShown(bool shown) override;
    void showStatus(const QString &text) override;
    void setRequestWatch(bool on) override;
    void setRequestGuard(const RequestGuard &guard) override;
    WId windowId() const override;
    QWidget *window() const override;
    QSize size() const override;
    void resize(QSize pixels) override;
    FrameParts frameParts() const override { return frameParts_; }
    void setFrameParts(FrameParts parts) override;
    void reparent(QWidget *parent, const QRect &rect) override;

private:
    void load(const QUrl &url);

    QWebEngineProfile *profile_;
    QPointer<BrowserWindow> window_;
    QWebEnginePage *page_ = nullptr;
    WebEngineDocument *document_ = nullptr;
    WebEngineRequestWatch *requestWatch_ = nullptr;
    bool loading_ = false;
    bool closing_ = false;
    FrameParts frameParts_ = TitleBar | SizingBorder;
    // The first address this window was sent to; goHome returns there.
    QUrl home_;
};
