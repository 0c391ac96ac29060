#pragma once

#include "HtmlDocument.h"

#include <QPointer>
#include <QSize>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class Browser;

// The browser controller the main window carries: it owns at most one
// browser window at a time, opens it with a chosen size, bars, title bar
// and parent, navigates it, reports its progress through signals, keeps the
// current page's document and address, enumerates elements one signal at a
// time, and loads documents without a window. On the window it is a 32 x 32
// placeholder. Every operation but navigate reports its failures through
// failed() instead of throwing.
class BrowserController : public QWidget
{
    Q_OBJECT
public:
    enum class Destination { Back, Forward, Home, Search };

    explicit BrowserController(QWidget *parent = nullptr);
    ~BrowserController() override;

    // Set by the host (from a handler running while the controller waits)
    // to stop an enumeration or the windowless-document wait.
    bool cancelRequested = false;
    // The page on show in the window and its address, as of pageReady.
    QPointer<HtmlDocument> pageDocument;
    QString pageAddress;
    // The document loadWindowlessDocument loaded, and its address.
    QPointer<HtmlDocument> windowlessDocument;
    QString windowlessDocumentAddress;

    // How the next window opens; each setter emits propertyChanged.
    bool toolBarShown() const { return showToolbar_; }
    bool statusBarShown() const { return showStatusbar_; }
    bool addressBarShown() const { return showAddressbar_; }
    bool menuBarShown() const { return showMenubar_; }
    bool contextMenuAllowed() const { return allowContextMenu_; }
    // Loaded when a window opens without an address of its own.
    QString startAddress() const { return startUrl_; }
    void setToolBarShown(bool shown);
    void setStatusBarShown(bool shown);
    void setAddressBarShown(bool shown);
    void setMenuBarShown(bool shown);
    void setContextMenuAllowed(bool allowed);
    void setStartAddress(const QString &address);

    bool hasWindow() const;
    // The window's id; 0 without a window, or for a window of another
    // process (Chromium).
    WId windowId() const;

    // The host's stored form data: missing entries take the defaults, and
    // only values other than the defaults are written. The keys keep the
    // original property names ("show_toolbar", "start_url", ...).
    void readProperties(const QVariantMap &bag);
    QVariantMap writeProperties() const;

    // Opens a new window (closing the previous one) at sizeInTwips, on
    // address or else the start address. With a parent, the window fills
    // the parent instead.
    void openWindow(QSize sizeInTwips, const QString &address = QString(), bool titleBar = false,
                    QWidget *parent = nullptr);
    void navigate(const QString &address);
    void goTo(Destination destination);
    // Loads address without a window, waiting at most timeoutMs (counted as
    // the wait loop counts it) while the event loop runs.
    void loadWindowlessDocument(const QString &address, int timeoutMs);
    // Replaces the document's content with html.
    void writeHtml(HtmlDocument *document, const QString &html);

    // Each emits one signal per element, then operationDone.
    void enumerateLinks(HtmlDocument *doc) { enumerate("enumerateLinks", "a", &BrowserController::linkFound, doc); }
    void enumerateImages(HtmlDocument *doc) { enumerate("enumerateImages", "img", &BrowserController::imageFound, doc); }
    void enumerateForms(HtmlDocument *doc) { enumerate("enumerateForms", "form", &BrowserController::formFound, doc); }
    void enumerateTables(HtmlDocument *doc) { enumerate("enumerateTables", "table", &BrowserController::tableFound, doc); }
    void enumerateTableRows(HtmlDocument *doc) { enumerate("enumerateTableRows", "tr", &BrowserController::tableRowFound, doc); }
    void enumerateTableCells(HtmlDocument *doc) { enumerate("enumerateTableCells", "td", &BrowserController::tableCellFound, doc); }

signals:
    // A page has finished loading in the window; once per download.
    void pageReady(HtmlDocument *document);
    void windowlessDocumentReady(HtmlDocument *document, const QString &address);
    void windowlessDocumentState(const QString &state);
    void windowlessDocumentTimedOut(int elapsedMs);
    void downloadStarted();
    void downloadFinished();
    // total: the number of such elements on the page.
    void linkFound(const HtmlElement &link, int total);
    void imageFound(const HtmlElement &image, int total);
    void formFound(const HtmlElement &form, int total);
    void tableFound(const HtmlElement &table, int total);
    void tableRowFound(const HtmlElement &row, int total);
    void tableCellFound(const HtmlElement &cell, int total);
    // The window was closed from outside (by the user or the page), not by
    // the controller.
    void windowClosed();
    void windowOpened();
    // operation: the member that has finished ("openWindow", ...).
    void operationDone(const QString &operation);
    // operation: "BrowserController." and the member that failed; code: a
    // BrowserError number.
    void failed(const QString &operation, int code, const QString &description);
    // The page asked for a new window.
    void newWindowRequested();
    // A property was set: the host's form data has changed.
    void propertyChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    using ElementSignal = void (BrowserController::*)(const HtmlElement &, int);
    void enumerate(const char *operation, const char *tag, ElementSignal signal, HtmlDocument *document);
    // Runs an operation; a failure emits failed with "BrowserController." + operation.
    void trapped(const char *operation, const std::function<void()> &body);
    void raiseError(const char *operation, const std::exception &e);
    void closePreviousWindow();
    // Stops, quits and releases the window, reporting its own failures
    // under operation.
    void closeWindow(const char *operation);
    void connectBrowser();
    // Emits pageReady once for the current load.
    void reportPage();
    void windowClosedFromOutside();
    void setFlag(bool &flag, bool value, const char *name);

    QPointer<Browser> browser_;
    std::unique_ptr<HtmlDocument> windowlessDocumentOwned_;
    bool titleBar_ = false;
    // The page of the current download has been reported.
    bool pageReported_ = false;

    bool showToolbar_ = false;
    bool showStatusbar_ = false;
    bool showAddressbar_ = false;
    bool showMenubar_ = false;
    bool allowContextMenu_ = false;
    QString startUrl_ = QStringLiteral("about:blank");
};
