#include "LoginSite.h"

#include "HtmlDocument.h"
#include "ui/Dialogs.h"

#include <QUrl>

LoginSite::LoginSite(const QStringList &linkAddresses, HtmlDocument &document, QWidget *window)
    : document_(document)
    , window_(window)
{
    for (const QString &address : linkAddresses)
        if (!address.trimmed().isEmpty())
            linkHosts_ << hostOf(address);
    linkHosts_.removeDuplicates();
}

QString LoginSite::hostOf(const QString &address)
{
    return QUrl::fromUserInput(address.trimmed()).host().toLower();
}

bool LoginSite::sameSite(const QString &linkHost, const QString &pageHost)
{
    return pageHost == linkHost
           || (!linkHost.isEmpty() && pageHost.endsWith(QLatin1Char('.') + linkHost));
}

bool LoginSite::allowsFill()
{
    if (answer_ >= 0)
        return answer_ == 1;
    const QString pageHost = hostOf(document_.locationHref());
    for (const QString &linkHost : std::as_const(linkHosts_)) {
        if (sameSite(linkHost, pageHost)) {
            answer_ = 1;
            return true;
        }
    }
    auto named = [](const QString &host) {
        return host.isEmpty() ? QStringLiteral("(no host)") : QLatin1Char('"') + host + QLatin1Char('"');
    };
    QStringList linkNames;
    for (const QString &linkHost : std::as_const(linkHosts_))
        linkNames << named(linkHost);
    if (linkNames.isEmpty())
        linkNames << named(QString());
    const auto button = Dialogs::instance().message(
        window_,
        QStringLiteral("The page shown is on %1, but this record's link is on %2.\r\n\r\n"
                       "Write the user name and password into this page?")
            .arg(named(pageHost), linkNames.join(QStringLiteral(" or "))),
        Dialogs::defaultTitle(), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
    answer_ = button == QMessageBox::Yes ? 1 : 0;
    return answer_ == 1;
}
