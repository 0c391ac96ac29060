#pragma once

#include "Browser.h"

#include <QUrl>

class ChromiumDocument;
class ChromiumPage;
class ChromiumProcess;

// A browser window of the desktop's Chromium: a page in a window of its
// own, shown and driven over the protocol. Chromium draws the window, so
// the operations on a widget have no counterpart: there is no widget
// (window() is null, windowId() 0), the bars stay as Chromium has them, the
// frame parts are kept but change no frame, and reparent leaves the window a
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
    void setAddressBarShown(bool) override {}
    void setStatusBarShown(bool) override {}
    void setToolBarShown(bool) override {}
    void setMenuBarShown(bool) override {}
    // Chromium's window has no status line of ours: a bubble on the page.
    void showStatus(const QString &text) override;
    void setRequestWatch(bool on) override;
    void setRequestGuard(const RequestGuard &guard) override;
    WId windowId() const override { return 0; }
    QWidget *window() const override { return nullptr; }
    QSize size() const override;
    void resize(QSize pixels) override;
    FrameParts frameParts() const override { return frameParts_; }
    void setFrameParts(FrameParts parts) override { frameParts_ = parts; }
    void reparent(QWidget *, const QRect &) override {}

private:
    void load(const QUrl &url);
    // The page is gone, whoever closed it.
    void pageClosed();

    ChromiumPage *page_;
    ChromiumDocument *document_;
    bool visible_ = false;
    bool loading_ = false;
    bool closing_ = false;
    FrameParts frameParts_ = TitleBar | SizingBorder;
    // The first address this window was sent to; goHome returns there.
    QUrl home_;
};
