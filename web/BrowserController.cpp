#include "BrowserController.h"

#include "Browser.h"
#include "BrowserEngine.h"
#include "BrowserError.h"
#include "ui/Clock.h"
#include "ui/Twips.h"

#include <QCoreApplication>
#include <QPainter>

namespace {

constexpr int placeholderSize = 32;
const QString complete = QStringLiteral("complete");

void yield()
{
    QCoreApplication::processEvents();
}

} // namespace

BrowserController::BrowserController(QWidget *parent)
    : QWidget(parent)
{
    // A placeholder of one size, whatever the host asks.
    setFixedSize(placeholderSize, placeholderSize);
}

BrowserController::~BrowserController()
{
    // No yield here: the widgets around are being torn down. A window that
    // is already gone leaves nothing to close.
    closeWindow("UserControl_Terminate");
    hiddenDocOwned_.reset();
}

void BrowserController::raiseError(const char *name, const std::exception &e)
{
    const auto *browserError = dynamic_cast<const BrowserError *>(&e);
    emit Error(QStringLiteral("IEcontroller1.") + QLatin1String(name),
               browserError ? browserError->number() : int(BrowserError::ScriptFailed),
               browserError ? browserError->description() : QString::fromUtf8(e.what()));
}

void BrowserController::trapped(const char *name, const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &e) {
        raiseError(name, e);
    }
}

void BrowserController::setFlag(bool &flag, bool value, const char *name)
{
    flag = value;
    emit propertyChanged(QLatin1String(name));
}

void BrowserController::setShow_toolbar(bool shown)
{
    setFlag(showToolbar_, shown, "show_toolbar");
}

void BrowserController::setShow_statusbar(bool shown)
{
    setFlag(showStatusbar_, shown, "show_statusbar");
}

void BrowserController::setShow_addressbar(bool shown)
{
    setFlag(showAddressbar_, shown, "show_addressbar");
}

void BrowserController::setShow_menubar(bool shown)
{
    setFlag(showMenubar_, shown, "show_menubar");
}

void BrowserController::setAllow_context_menu(bool allowed)
{
    setFlag(allowContextMenu_, allowed, "allow_context_menu");
}

void BrowserController::setStart_url(const QString &address)
{
    startUrl_ = address;
    emit propertyChanged(QStringLiteral("start_url"));
}

QVariant BrowserController::hwnd() const
{
    return oIE ? QVariant::fromValue(oIE->hwnd()) : QVariant();
}

void BrowserController::readProperties(const QVariantMap &bag)
{
    showToolbar_ = bag.value(QStringLiteral("show_toolbar"), false).toBool();
    showStatusbar_ = bag.value(QStringLiteral("show_statusbar"), false).toBool();
    showAddressbar_ = bag.value(QStringLiteral("show_addressbar"), false).toBool();
    showMenubar_ = bag.value(QStringLiteral("show_menubar"), false).toBool();
    allowContextMenu_ = bag.value(QStringLiteral("allow_context_menu"), false).toBool();
    startUrl_ = bag.value(QStringLiteral("start_url"), QStringLiteral("about:blank")).toString();
}

QVariantMap BrowserController::writeProperties() const
{
    QVariantMap bag;
    const std::pair<const char *, bool> flags[] = {
        {"show_toolbar", showToolbar_},     {"show_statusbar", showStatusbar_},
        {"show_addressbar", showAddressbar_}, {"show_menubar", showMenubar_},
        {"allow_context_menu", allowContextMenu_}};
    for (const auto &[name, value] : flags)
        if (value)
            bag.insert(QLatin1String(name), true);
    if (startUrl_ != QLatin1String("about:blank"))
        bag.insert(QStringLiteral("start_url"), startUrl_);
    return bag;
}

void BrowserController::createIE(qint16 iwidth, qint16 iheight, const QString &surl,
                             bool bShowTitlebar, QWidget *lngIeParent)
{
    trapped("createIE", [&] {
        bCancelOperation = false;
        terminate_previous();
        oIE = BrowserEngine::instance().createWindow();
        connectBrowser();
        if (!showAddressbar_)
            oIE->setAddressBar(false);
        if (!showStatusbar_)
            oIE->setStatusBar(false);
        if (!showToolbar_)
            oIE->setToolBar(false);
        if (!showMenubar_)
            oIE->setMenuBar(false);
        showTitlebar_ = bShowTitlebar;
        if (!surl.trimmed().isEmpty())
            oIE->Navigate(surl);
        else if (!startUrl_.trimmed().isEmpty())
            oIE->Navigate(startUrl_);
        oIE->setWidth(Twips::toPixels(iwidth));
        oIE->setHeight(Twips::toPixels(iheight));
        if (!showTitlebar_) {
            setWindowStyle(Browser::Caption, false);
            setWindowStyle(Browser::ThickFrame, false);
        }
        if (lngIeParent)
            oIE->reparent(lngIeParent, QRect(0, 0, lngIeParent->width(), lngIeParent->height()));
        oIE->setVisible(true);
        emit IEcreated();
        emit processingDone(QStringLiteral("createIE"));
    });
}

void BrowserController::setWindowStyle(int bits, bool set)
{
    const int style = oIE->style();
    oIE->setStyle(set ? style | bits : style & ~bits);
    oIE->refreshFrame();
}

void BrowserController::connectBrowser()
{
    Browser *browser = oIE;
    connect(browser, &Browser::DownloadBegin, this, &BrowserController::IEDownloadStart);
    connect(browser, &Browser::DownloadComplete, this, [this] {
        bDocHandled = false;
        emit IEDownloadDone();
    });
    connect(browser, &Browser::DocumentComplete, this, &BrowserController::documentComplete);
    connect(browser, &Browser::NewWindow2, this, &BrowserController::NewWindow);
    connect(browser, &Browser::OnQuit, this, &BrowserController::browserQuit);
}

void BrowserController::documentComplete()
{
    if (bDocHandled || !oIE)
        return;
    bDocHandled = true;
    IEdoc = oIE->Document();
    privIEdoc = IEdoc;
    str_current_IEurl = oIE->LocationURL();
    try {
        privIEdoc->setContextMenuAllowed(allowContextMenu_);
    } catch (const std::exception &) {
        // A page that has already moved on gets the answer with its successor.
    }
    emit IEDocReady(IEdoc);
}

void BrowserController::browserQuit()
{
    terminate_previous();
    emit closing();
}

void BrowserController::terminate_previous()
{
    yield();
    closeWindow("terminate_previous");
}

void BrowserController::closeWindow(const char *procName)
{
    if (!oIE)
        return;
    Browser *browser = oIE;
    // The controller is done with this window: its closing is no event.
    disconnect(browser, nullptr, this, nullptr);
    oIE = nullptr;
    IEdoc = nullptr;
    privIEdoc = nullptr;
    try {
        browser->Stop();
        browser->Quit();
        browser->requestClose();
    } catch (const std::exception &e) {
        raiseError(procName, e);
    }
}

void BrowserController::navigate(const QString &surl)
{
    if (!oIE)
        return;
    try {
        oIE->Navigate(surl);
    } catch (const std::exception &) {
        // Navigation failures are not reported.
    }
}

void BrowserController::Go(qint32 go_type)
{
    trapped("Go", [&] {
        if (!oIE)
            return;
        switch (go_type) {
        case 0: oIE->GoBack(); break;
        case 1: oIE->GoForward(); break;
        case 2: oIE->GoHome(); break;
        case 3: oIE->GoSearch(); break;
        default: break;
        }
    });
}

void BrowserController::CreateHiddenDocument(const QString &surl, qint32 ltimeoutval)
{
    trapped("CreateHiddenDocument", [&] {
        bCancelOperation = false;
        std::unique_ptr<HtmlDocument> doc(BrowserEngine::instance().createDocumentFromUrl(surl));
        QString reported;
        bool anyReported = false;
        qint32 elapsed = 0;
        while (doc->readyState() != complete) {
            if (bCancelOperation)
                return;
            yield();
            const QString state = doc->readyState();
            if (!anyReported || state != reported) {
                anyReported = true;
                reported = state;
                emit HiddenDocState(state);
            }
            Clock::instance().sleep(50);
            elapsed += 60; // counts the time the loop itself takes
            if (elapsed >= ltimeoutval) {
                emit HiddenDocTimeout(elapsed);
                return;
            }
            yield();
        }
        hiddenDocOwned_ = std::move(doc);
        HiddenDoc = hiddenDocOwned_.get();
        str_current_hidden_IEurl = HiddenDoc->locationHref();
        emit HiddenDocState(complete);
        emit HiddenDocReady(HiddenDoc, str_current_hidden_IEurl);
        emit processingDone(QStringLiteral("CreateHiddenDocument"));
    });
}

void BrowserController::WriteHtmlToDoc(HtmlDocument *odoc, const QString &shtml)
{
    trapped("WriteHtmlToDoc", [&] {
        if (!odoc)
            throw BrowserError(BrowserError::NoDocument, QStringLiteral("No document was given."));
        odoc->clear();
        odoc->open();
        odoc->write(shtml);
        odoc->close();
        emit processingDone(QStringLiteral("WriteHtmlToDoc"));
    });
}

void BrowserController::enumerate(const char *name, const char *tag, ElementSignal signal,
                              HtmlDocument *objhtml)
{
    trapped(name, [&] {
        QPointer<HtmlDocument> doc(objhtml);
        if (!doc)
            throw BrowserError(BrowserError::NoDocument, QStringLiteral("No document was given."));
        const QString tagName = QLatin1String(tag);
        const int n = doc->elementCount(tagName);
        if (n > 32767)
            throw BrowserError(BrowserError::TooManyElements,
                               QStringLiteral("The page has more than 32767 elements \"%1\".").arg(tagName));
        if (n == 0)
            return;
        for (int i = 0; i < n; ++i) {
            yield();
            if (bCancelOperation)
                break;
            if (!doc)
                throw BrowserError(BrowserError::NoDocument, QStringLiteral("The page was closed."));
            const HtmlElement element = doc->element(tagName, i);
            yield();
            emit (this->*signal)(element, qint16(n));
        }
        emit processingDone(QLatin1String(name));
    });
}

void BrowserController::return_links(HtmlDocument *objhtml)
{
    enumerate("return_links", "a", &BrowserController::returnedLinks, objhtml);
}

void BrowserController::return_images(HtmlDocument *objhtml)
{
    enumerate("return_images", "img", &BrowserController::returnedImages, objhtml);
}

void BrowserController::return_forms(HtmlDocument *objhtml)
{
    enumerate("return_forms", "form", &BrowserController::returnedForms, objhtml);
}

void BrowserController::return_tables(HtmlDocument *objhtml)
{
    enumerate("return_tables", "table", &BrowserController::returnedTables, objhtml);
}

void BrowserController::return_tablerows(HtmlDocument *objhtml)
{
    enumerate("return_tablerows", "tr", &BrowserController::returnedTableRows, objhtml);
}

void BrowserController::return_tabledowns(HtmlDocument *objhtml)
{
    enumerate("return_tabledowns", "td", &BrowserController::returnedTableDowns, objhtml);
}

void BrowserController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
