/*
 * Implements the controller widget, turning exceptions from browser calls into failed signals
 * through trapped and raiseError. openWindow closes any earlier window, creates a new one through
 * BrowserEngine, connects its signals, hides the unwanted bars, navigates, sizes and shows it.
 * Page progress then arrives through connectBrowser: loadFinished clears pageReported_ so that the
 * next documentReady produces exactly one pageReady. The waiting loops in loadWindowlessDocument
 * and enumerate call yield so host handlers can run and set cancelRequested. closeWindow
 * disconnects before closing, so a close started here never reaches windowClosedFromOutside.
 */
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
// The readyState value that ends the windowless wait and is emitted as its last state.
const QString complete = QStringLiteral("complete");

// Runs pending events so host handlers can set cancelRequested. Any QPointer held across this call
// may be null afterwards.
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
    closeWindow("~BrowserController");
    // Destroys the owned windowless document, which also clears the windowlessDocument QPointer.
    windowlessDocumentOwned_.reset();
}

void BrowserController::raiseError(const char *operation, const std::exception &e)
{
    // Any other exception is reported as ScriptFailed, with its what() text decoded as UTF-8.
    const auto *browserError = dynamic_cast<const BrowserError *>(&e);
    emit failed(QStringLiteral("BrowserController.") + QLatin1String(operation),
               browserError ? browserError->number() : int(BrowserError::ScriptFailed),
               browserError ? browserError->description() : QString::fromUtf8(e.what()));
}

void BrowserController::trapped(const char *operation, const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &e) {
        raiseError(operation, e);
    }
}

void BrowserController::setFlag(bool &flag, bool value, const char *name)
{
    // The value is stored and propertyChanged is emitted even when the value did not change.
    flag = value;
    emit propertyChanged(QLatin1String(name));
}

void BrowserController::setToolBarShown(bool shown)
{
    setFlag(showToolbar_, shown, "show_toolbar");
}

void BrowserController::setStatusBarShown(bool shown)
{
    setFlag(showStatusbar_, shown, "show_statusbar");
}

void BrowserController::setAddressBarShown(bool shown)
{
    setFlag(showAddressbar_, shown, "show_addressbar");
}

void BrowserController::setMenuBarShown(bool shown)
{
    setFlag(showMenubar_, shown, "show_menubar");
}

void BrowserController::setContextMenuAllowed(bool allowed)
{
    setFlag(allowContextMenu_, allowed, "allow_context_menu");
}

void BrowserController::setStartAddress(const QString &address)
{
    startUrl_ = address;
    emit propertyChanged(QStringLiteral("start_url"));
}

bool BrowserController::hasWindow() const
{
    // The QPointer turns false once the Browser deletes itself after closing.
    return browser_;
}

WId BrowserController::windowId() const
{
    return browser_ ? browser_->windowId() : 0;
}

void BrowserController::readProperties(const QVariantMap &bag)
{
    // Reading the bag emits no propertyChanged. Each missing key falls back to the same default as
    // the member initialisers.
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
    // Only flags that are true are written, because false is their default. With every flag off
    // and the start address left at about:blank, the result is an empty map.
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

void BrowserController::openWindow(QSize sizeInTwips, const QString &address, bool titleBar,
                                   QWidget *parent)
{
    trapped("openWindow", [&] {
        // A cancel left over from an earlier operation must not stop this one.
        cancelRequested = false;
        // Pending events run before the old window is closed, and the old window is released
        // before browser_ is replaced.
        closePreviousWindow();
        browser_ = BrowserEngine::instance().createWindow();
        // The signals are connected before navigating so that no load signal of the first page is
        // missed.
        connectBrowser();
        // A new window starts with every bar shown, so bars are only ever switched off here.
        if (!showAddressbar_)
            browser_->setAddressBarShown(false);
        if (!showStatusbar_)
            browser_->setStatusBarShown(false);
        if (!showToolbar_)
            browser_->setToolBarShown(false);
        if (!showMenubar_)
            browser_->setMenuBarShown(false);
        titleBar_ = titleBar;
        // An address made only of whitespace falls back to the start address. If both are blank,
        // no navigation takes place.
        if (!address.trimmed().isEmpty())
            browser_->navigate(address);
        else if (!startUrl_.trimmed().isEmpty())
            browser_->navigate(startUrl_);
        browser_->resize(QSize(Twips::toPixels(sizeInTwips.width()), Twips::toPixels(sizeInTwips.height())));
        // Clearing both frame parts removes the sizing border along with the title bar.
        if (!titleBar_)
            browser_->setFrameParts({});
        // With a parent, the window is placed over the parent's whole current area, whatever size
        // was set just above.
        if (parent)
            browser_->reparent(parent, QRect(0, 0, parent->width(), parent->height()));
        browser_->setVisible(true);
        emit windowOpened();
        emit operationDone(QStringLiteral("openWindow"));
    });
}

void BrowserController::connectBrowser()
{
    Browser *browser = browser_;
    connect(browser, &Browser::loadStarted, this, &BrowserController::downloadStarted);
    connect(browser, &Browser::loadFinished, this, [this] {
        // Clearing this flag lets the next documentReady report the page again.
        pageReported_ = false;
        emit downloadFinished();
    });
    connect(browser, &Browser::documentReady, this, &BrowserController::reportPage);
    connect(browser, &Browser::newWindowOpened, this, &BrowserController::newWindowRequested);
    connect(browser, &Browser::closed, this, &BrowserController::windowClosedFromOutside);
}

void BrowserController::reportPage()
{
    // Repeated documentReady signals for the same load are ignored.
    if (pageReported_ || !browser_)
        return;
    pageReported_ = true;
    pageDocument = browser_->document();
    pageAddress = browser_->address();
    try {
        pageDocument->setContextMenuAllowed(allowContextMenu_);
    } catch (const std::exception &) {
        // A page that has already moved on gets the answer with its successor.
    }
    emit pageReady(pageDocument);
}

void BrowserController::windowClosedFromOutside()
{
    closePreviousWindow();
    emit windowClosed();
}

void BrowserController::closePreviousWindow()
{
    yield();
    closeWindow("closePreviousWindow");
}

void BrowserController::closeWindow(const char *operation)
{
    if (!browser_)
        return;
    Browser *browser = browser_;
    // The controller is done with this window: its closing is no event.
    disconnect(browser, nullptr, this, nullptr);
    // The pointers are cleared before stop and close, so the controller is left without a window
    // even when those calls throw.
    browser_ = nullptr;
    pageDocument = nullptr;
    try {
        browser->stop();
        browser->close();
    } catch (const std::exception &e) {
        raiseError(operation, e);
    }
}

void BrowserController::navigate(const QString &address)
{
    if (!browser_)
        return;
    try {
        browser_->navigate(address);
    } catch (const std::exception &) {
        // Navigation failures are not reported.
    }
}

void BrowserController::goTo(Destination destination)
{
    trapped("goTo", [&] {
        // With no window the call does nothing and emits no operationDone.
        if (!browser_)
            return;
        switch (destination) {
        case Destination::Back: browser_->goBack(); break;
        case Destination::Forward: browser_->goForward(); break;
        case Destination::Home: browser_->goHome(); break;
        case Destination::Search: browser_->goToSearchPage(); break;
        }
    });
}

void BrowserController::loadWindowlessDocument(const QString &address, int timeoutMs)
{
    trapped("loadWindowlessDocument", [&] {
        cancelRequested = false;
        std::unique_ptr<HtmlDocument> doc(BrowserEngine::instance().createWindowlessDocument(address));
        QString reported;
        bool anyReported = false;
        // Each pass adds 60 to elapsed while sleeping 50. For example, with timeoutMs 1000 the
        // wait ends on the 17th pass and reports 1020.
        int elapsed = 0;
        // A document that is already complete skips the loop and emits only the final "complete"
        // state.
        while (doc->readyState() != complete) {
            // A cancel returns without any signal, and the unique_ptr destroys the partly loaded
            // document.
            if (cancelRequested)
                return;
            yield();
            const QString state = doc->readyState();
            // A state is emitted on the first pass and afterwards only when it changes.
            if (!anyReported || state != reported) {
                anyReported = true;
                reported = state;
                emit windowlessDocumentState(state);
            }
            Clock::instance().sleep(50);
            elapsed += 60; // counts the time the loop itself takes
            if (elapsed >= timeoutMs) {
                emit windowlessDocumentTimedOut(elapsed);
                return;
            }
            yield();
        }
        // Ownership moves to the controller here, destroying any document loaded earlier.
        windowlessDocumentOwned_ = std::move(doc);
        windowlessDocument = windowlessDocumentOwned_.get();
        windowlessDocumentAddress = windowlessDocument->locationHref();
        emit windowlessDocumentState(complete);
        emit windowlessDocumentReady(windowlessDocument, windowlessDocumentAddress);
        emit operationDone(QStringLiteral("loadWindowlessDocument"));
    });
}

void BrowserController::writeHtml(HtmlDocument *document, const QString &html)
{
    trapped("writeHtml", [&] {
        if (!document)
            throw BrowserError(BrowserError::NoDocument, QStringLiteral("No document was given."));
        // The document is cleared, opened, written and closed in that order, so html replaces the
        // content rather than being appended to it.
        document->clear();
        document->open();
        document->write(html);
        document->close();
        emit operationDone(QStringLiteral("writeHtml"));
    });
}

void BrowserController::enumerate(const char *operation, const char *tag, ElementSignal signal,
                                  HtmlDocument *document)
{
    trapped(operation, [&] {
        // The QPointer notices if the document is deleted during one of the yields below.
        QPointer<HtmlDocument> doc(document);
        if (!doc)
            throw BrowserError(BrowserError::NoDocument, QStringLiteral("No document was given."));
        const QString tagName = QLatin1String(tag);
        const int n = doc->elementCount(tagName);
        // More than 32767 elements fails before any element signal is emitted.
        if (n > 32767)
            throw BrowserError(BrowserError::TooManyElements,
                               QStringLiteral("The page has more than 32767 elements \"%1\".").arg(tagName));
        // An empty page returns without emitting operationDone.
        if (n == 0)
            return;
        for (int i = 0; i < n; ++i) {
            yield();
            // A cancel stops the loop, but operationDone is still emitted afterwards.
            if (cancelRequested)
                break;
            if (!doc)
                throw BrowserError(BrowserError::NoDocument, QStringLiteral("The page was closed."));
            const HtmlElement element = doc->element(tagName, i);
            yield();
            // Emits whichever element signal the caller passed in, along with the total count.
            emit (this->*signal)(element, n);
        }
        emit operationDone(QLatin1String(operation));
    });
}

void BrowserController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Shrinking the rectangle by one pixel keeps the right and bottom edges of the border inside
    // the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
