/*
 * Decides whether a login may be written into a page and its form sent, by comparing origins
 * parsed with QUrl against the record's link addresses. Pages and actions on a link's site pass
 * without a question; anything else goes through ask(), which asks once per origin key and
 * remembers the answer in allowed_ or refused_. Fill and submit keys carry different prefixes
 * ("page " and "action "), so an answer to one question never stands for the other.
 */
#include "LoginSite.h"

#include "ui/Dialogs.h"

#include <QUrl>

#include <algorithm>

namespace {

struct Origin
{
    QString scheme;
    QString host;
    int port = -1;
};

int defaultPort(const QString &scheme)
{
    // -1 for any other scheme, which is also what the port check below compares against, so such
    // origins get no port.
    return scheme == QLatin1String("https") ? 443
           : scheme == QLatin1String("http") ? 80
           : scheme == QLatin1String("ftp")  ? 21
                                             : -1;
}

Origin parse(const QString &address)
{
    const QUrl url = QUrl::fromUserInput(address.trimmed());
    Origin o;
    o.scheme = url.scheme().toLower();
    o.host = url.host(QUrl::FullyEncoded).toLower();
    o.port = url.port(defaultPort(o.scheme));
    return o;
}

// An origin as the question names it; an address without a host by its scheme.
QString named(const QString &address)
{
    const QString origin = LoginSite::originOf(address);
    if (!origin.isEmpty())
        return origin;
    const QString scheme = QUrl::fromUserInput(address.trimmed()).scheme();
    return scheme.isEmpty() ? QStringLiteral("(no address)") : scheme + QStringLiteral(": (no host)");
}

} // namespace

LoginSite::LoginSite(const QStringList &linkAddresses, QWidget *window)
    : window_(window)
{
    for (const QString &address : linkAddresses)
        if (!address.trimmed().isEmpty())
            links_ << address.trimmed();
}

QString LoginSite::originOf(const QString &address)
{
    const Origin o = parse(address);
    if (o.host.isEmpty())
        return {};
    QString origin = o.scheme + QStringLiteral("://")
                     + (o.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + o.host + QLatin1Char(']') : o.host);
    if (o.port != defaultPort(o.scheme))
        origin += QLatin1Char(':') + QString::number(o.port);
    return origin;
}

bool LoginSite::sameSite(const QString &linkAddress, const QString &pageAddress)
{
    const Origin link = parse(linkAddress);
    const Origin page = parse(pageAddress);
    if (link.host.isEmpty() || page.host.isEmpty())
        return false;
    // Only the page may be the subdomain: link example.com accepts login.example.com but not
    // badexample.com (the dot is required), and link login.example.com does not accept
    // example.com.
    return page.scheme == link.scheme && page.port == link.port
           && (page.host == link.host || page.host.endsWith(QLatin1Char('.') + link.host));
}

bool LoginSite::matchesLink(const QString &address) const
{
    for (const QString &link : links_)
        if (sameSite(link, address))
            return true;
    return false;
}

bool LoginSite::ask(const QString &origin, const QString &question)
{
    if (allowed_.contains(origin))
        return true;
    if (refused_.contains(origin))
        return false;
    const auto button = Dialogs::instance().guardedQuestion(window_, question);
    (button == QMessageBox::Yes ? allowed_ : refused_) << origin;
    return button == QMessageBox::Yes;
}

bool LoginSite::allowsFill(const QString &pageAddress)
{
    if (matchesLink(pageAddress))
        return true;
    QStringList linkNames;
    for (const QString &link : std::as_const(links_))
        linkNames << named(link);
    // With no links the question still names something: "(no address)".
    if (linkNames.isEmpty())
        linkNames << named(QString());
    linkNames.removeDuplicates();
    QString question = QStringLiteral("The page shown is on %1, but this record's link is on %2.")
                           .arg(named(pageAddress), linkNames.join(QStringLiteral(" or ")));
    const bool linkEncrypted = std::any_of(links_.cbegin(), links_.cend(), [](const QString &link) {
        return parse(link).scheme == QLatin1String("https");
    });
    // The plain-text warning is added only when some link is https and this page is http.
    if (linkEncrypted && parse(pageAddress).scheme == QLatin1String("http"))
        question += QStringLiteral(" The page is not encrypted: what is written into it travels as plain text.");
    question += QStringLiteral("\r\n\r\nWrite the user name and password into this page?");
    return ask(QStringLiteral("page ") + named(pageAddress), question);
}

bool LoginSite::allowsSubmit(const QString &pageAddress, const QString &actionAddress)
{
    const QString action = originOf(actionAddress);
    // A form that sends to the page's own exact origin passes, since the page itself has already
    // been allowed; an empty action origin never counts as a match.
    if (matchesLink(actionAddress) || (!action.isEmpty() && action == originOf(pageAddress)))
        return true;
    return ask(QStringLiteral("action ") + named(actionAddress),
               QStringLiteral("The login form on %1 sends to %2, not to the site of this record's link."
                              "\r\n\r\nSend the user name and password to %2?")
                   .arg(named(pageAddress), named(actionAddress)));
}
