#pragma once

#include "HtmlDocument.h"

#include <QPointer>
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
// Error instead of throwing.
// Known in the original design as IEcontroller1.
class BrowserController : public QWidget
{
    Q_OBJECT
public:
    explicit BrowserController(QWidget *parent = nullptr);
    ~BrowserController() override;

    // Set by the host (from a handler running while the controller waits)
    // to stop an enumeration or the windowless-document wait.
    bool bCancelOperation = false;
    QPointer<HtmlDocument> IEdoc;
    QPointer<HtmlDocument> HiddenDoc;
    QString str_current_IEurl;
    QString str_current_hidden_IEurl;

    bool show_toolbar() const { return showToolbar_; }
    bool show_statusbar() const { return showStatusbar_; }
    bool show_addressbar() const { return showAddressbar_; }
    bool show_menubar() const { return showMenubar_; }
    bool allow_context_menu() const { return allowContextMenu_; }
    QString start_url() const { return startUrl_; }
    void setShow_toolbar(bool shown);
    void setShow_statusbar(bool shown);
    void setShow_addressbar(bool shown);
    void setShow_menubar(bool shown);
    void setAllow_context_menu(bool allowed);
    void setStart_url(const QString &address);
    // The browser window's handle; empty while no window is open.
    QVariant hwnd() const;

    // The host's stored form data: missing entries take the defaults, and
    // only values other than the defaults are written.
    void readProperties(const QVariantMap &bag);
    QVariantMap writeProperties() const;

    // Sizes in twips. The parent's own size is taken.
    void createIE(qint16 iwidth, qint16 iheight, const QString &surl = QString(),
                  bool bShowTitlebar = false, QWidget *lngIeParent = nullptr);
    void navigate(const QString &surl);
    // 0 back, 1 forward, 2 home, 3 search.
    void Go(qint32 go_type);
    void CreateHiddenDocument(const QString &surl, qint32 ltimeoutval);
    void WriteHtmlToDoc(HtmlDocument *odoc, const QString &shtml);

    void return_links(HtmlDocument *objhtml);
    void return_images(HtmlDocument *objhtml);
    void return_forms(HtmlDocument *objhtml);
    void return_tables(HtmlDocument *objhtml);
    void return_tablerows(HtmlDocument *objhtml);
    void return_tabledowns(HtmlDocument *objhtml);

signals:
    void IEDocReady(HtmlDocument *odoc);
    void HiddenDocReady(HtmlDocument *document, const QString &address);
    void HiddenDocState(const QString &state);
    void HiddenDocTimeout(qint32 lelapsed);
    void IEDownloadStart();
    void IEDownloadDone();
    void returnedLinks(const HtmlElement &olink, qint16 cnt);
    void returnedImages(const HtmlElement &oimage, qint16 cnt);
    void returnedForms(const HtmlElement &oform, qint16 cnt);
    void returnedTables(const HtmlElement &otable, qint16 cnt);
    void returnedTableRows(const HtmlElement &oTr, qint16 cnt);
    void returnedTableDowns(const HtmlElement &oTd, qint16 cnt);
    void closing();
    void IEcreated();
    void processingDone(const QString &sFunctionName);
    void Error(const QString &sProcName, qint32 iErrNum, const QString &sErrDescr);
    void NewWindow();
    // A property was set: the host's form data has changed.
    void propertyChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    using ElementSignal = void (BrowserController::*)(const HtmlElement &, qint16);
    void enumerate(const char *name, const char *tag, ElementSignal signal, HtmlDocument *objhtml);
    // Runs an operation; a failure raises Error with "IEcontroller1." + name.
    void trapped(const char *name, const std::function<void()> &body);
    void raiseError(const char *name, const std::exception &e);
    void setWindowStyle(int bits, bool set);
    void terminate_previous();
    // Stops, quits and releases the window, reporting its own failures
    // under procName.
    void closeWindow(const char *procName);
    void connectBrowser();
    void documentComplete();
    void browserQuit();
    void setFlag(bool &flag, bool value, const char *name);

    QPointer<Browser> oIE;
    QPointer<HtmlDocument> privIEdoc;
    std::unique_ptr<HtmlDocument> hiddenDocOwned_;
    bool showTitlebar_ = false;
    bool bDocHandled = false;

    bool showToolbar_ = false;
    bool showStatusbar_ = false;
    bool showAddressbar_ = false;
    bool showMenubar_ = false;
    bool allowContextMenu_ = false;
    QString startUrl_ = QStringLiteral("about:blank");
};
