#pragma once

#include <QStringList>

class HtmlDocument;
class QWidget;

// Whether a login may be written into the page shown: without asking only
// when the page is on the host of the record's link (any of its lines) or
// on a subdomain of it. On any other host (a redirect, a look-alike site) the user is asked
// once, naming the host; the answer holds for this one fill.
class LoginSite
{
public:
    LoginSite(const QStringList &linkAddresses, HtmlDocument &document, QWidget *window);

    // Asks at most once; false means nothing is written and nothing submitted.
    bool allowsFill();

    static QString hostOf(const QString &address);
    static bool sameSite(const QString &linkHost, const QString &pageHost);

private:
    QStringList linkHosts_;
    HtmlDocument &document_;
    QWidget *window_;
    int answer_ = -1; // not asked yet
};
