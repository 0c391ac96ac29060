#include "HelpPage.h"

#include "MainContext.h"
#include "MainViews.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextBrowser>
#include <QUrl>

static void initHelpResource()
{
    Q_INIT_RESOURCE(larkspen);
}

HelpPage::HelpPage(MainContext &ctx, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
{
    initHelpResource();
}

QByteArray HelpPage::content()
{
    initHelpResource();
    QFile page(QStringLiteral(":/help/LarkspenVorelHelp.htm"));
    if (!page.open(QIODevice::ReadOnly))
        return {};
    return page.readAll();
}

void HelpPage::toggle()
{
    QTextBrowser *browser = ctx_.helpView;
    if (!browser)
        return;
    if (!browser->isHidden()) {
        browser->hide();
        return;
    }

    browser->clear();
    QCoreApplication::processEvents();
    browser->setGeometry(MainViews::viewRect(ctx_));

    // A stale or altered copy never survives: the page is deleted and
    // written again before it is shown, as a new owner-only file (NewOnly
    // never writes through a link planted in its place).
    const QString path = ctx_.app->file(fileName());
    QFile::remove(path);
    QFile file(path);
    const QByteArray page = content();
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                         && file.write(page) == page.size() && file.flush();
    file.close();

    browser->show();
    browser->raise();
    if (written)
        browser->setSource(QUrl::fromLocalFile(path));
    else
        browser->setHtml(QString::fromUtf8(page));
    QCoreApplication::processEvents();
    browser->raise();
}
