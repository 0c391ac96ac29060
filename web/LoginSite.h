#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

// Whether a login may go to a page, and its form be sent where it sends.
// Without asking only on the origin of the record's link (any of its
// lines): same scheme, host and port, or a subdomain of the link's host on
// the same scheme and port. Anything else is asked, naming both origins,
// with No as the default answer; an answer holds for this one login.
class LoginSite
{
public:
    LoginSite(const QStringList &linkAddresses, QWidget *window);

    // The user name and password may be written into the page at pageAddress.
    bool allowsFill(const QString &pageAddress);
    // The login form of that (allowed) page may be sent to actionAddress.
    bool allowsSubmit(const QString &pageAddress, const QString &actionAddress);
    bool matchesLink(const QString &address) const;

    // "scheme://host[:port]", the host in its ASCII (punycode) form; empty
    // for an address without a host (file:, data:, about:).
    static QString originOf(const QString &address);
    static bool sameSite(const QString &linkAddress, const QString &pageAddress);

private:
    bool ask(const QString &origin, const QString &question);

    QStringList links_;
    QPointer<QWidget> window_; // the questions' parent
    QStringList allowed_;
    QStringList refused_;
};
