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
    QTextBrowser *browser = ctx_.WebBrowser1;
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
    // written again before it is shown.
    const QString path = ctx_.app->file(fileName());
    if (QFile::exists(path))
        QFile::remove(path);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content());
    file.close();

    browser->show();
    browser->raise();
    browser->setSource(QUrl::fromLocalFile(path));
    QCoreApplication::processEvents();
    browser->raise();
}
