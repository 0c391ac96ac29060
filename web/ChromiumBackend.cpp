#include "ChromiumBackend.h"

#include "BrowserError.h"
#include "ChromiumBrowser.h"
#include "ChromiumDocument.h"
#include "ChromiumPage.h"
#include "ChromiumProcess.h"

#include <QCoreApplication>
#include <QJsonArray>

ChromiumProcess *ChromiumBackend::process()
{
    if (process_ && process_->isRunning())
        return process_;
    delete process_.data();
    // It belongs to the application: it ends, and its profile goes, with it.
    auto *process = new ChromiumProcess(QCoreApplication::instance());
    try {
        process->call(QStringLiteral("Target.setDiscoverTargets"), {{QStringLiteral("discover"), true}});
        const QJsonArray targets = process->call(QStringLiteral("Target.getTargets"))
                                       .value(QStringLiteral("targetInfos"))
                                       .toArray();
        startPages_.clear();
        for (const QJsonValue &target : targets)
            if (target[QStringLiteral("type")].toString() == QLatin1String("page"))
                startPages_ << target[QStringLiteral("targetId")].toString();
    } catch (const BrowserError &) {
        delete process;
        throw;
    }
    QObject::connect(process, &ChromiumProcess::event, process,
                     [this](const QString &session, const QString &method, const QJsonObject &params) {
                         if (session.isEmpty() && method == QLatin1String("Target.targetCreated"))
                             targetCreated(params.value(QStringLiteral("targetInfo")).toObject());
                     });
    process_ = process;
    return process;
}

void ChromiumBackend::adopt(ChromiumBrowser *browser)
{
    windows_.removeAll(nullptr);
    windows_ << browser;
}

void ChromiumBackend::targetCreated(const QJsonObject &info)
{
    // A window one of ours opened (a link or form with a target) becomes a
    // browser window of the program, so it closes with the others.
    const QString opener = info.value(QStringLiteral("openerId")).toString();
    if (info.value(QStringLiteral("type")).toString() != QLatin1String("page") || opener.isEmpty())
        return;
    const auto ours = std::any_of(windows_.cbegin(), windows_.cend(), [&](const auto &w) {
        return w && w->targetId() == opener;
    });
    if (!ours)
        return;
    const QString target = info.value(QStringLiteral("targetId")).toString();
    // Attaching waits for Chromium, which must not happen inside its own news.
    QMetaObject::invokeMethod(process_, [this, target, process = process_] {
        if (process != process_ || !process_->isRunning())
            return;
        try {
            auto *opened = new ChromiumBrowser(process_, target);
            adopt(opened);
            opened->setVisible(true);
        } catch (const BrowserError &) {
            // It closed before it could be taken over.
        }
    }, Qt::QueuedConnection);
}

void ChromiumBackend::closeStartPages()
{
    for (const QString &target : std::as_const(startPages_))
        process_->send(QStringLiteral("Target.closeTarget"), {{QStringLiteral("targetId"), target}});
    startPages_.clear();
}

Browser *ChromiumBackend::createWindow()
{
    auto *browser = new ChromiumBrowser(process());
    adopt(browser);
    closeStartPages();
    return browser;
}

HtmlDocument *ChromiumBackend::createWindowlessDocument(const QString &address)
{
    const QUrl url = QUrl::fromUserInput(address.trimmed());
    if (!url.isValid() || url.isEmpty())
        throw BrowserError(BrowserError::BadAddress,
                           QStringLiteral("The address cannot be opened: %1").arg(address));
    auto *page = new ChromiumPage(process());
    closeStartPages();
    auto *document = new ChromiumDocument(page, true);
    page->navigate(url);
    return document;
}

QList<Browser *> ChromiumBackend::windows() const
{
    QList<Browser *> open;
    for (const auto &w : windows_)
        if (w)
            open << w.data();
    return open;
}

void ChromiumBackend::closeWindowsNow()
{
    // Chromium closes all its windows as it ends; the process itself is
    // waited for when it is deleted.
    if (process_ && process_->isRunning())
        process_->send(QStringLiteral("Browser.close"));
}
