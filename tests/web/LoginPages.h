#pragma once

#include "LoginServer.h"

#include <QDir>
#include <QFile>

// The login pages of loginpages/, modelled on what real sign-in pages do.
// Each is served at "/<file name>"; "{{other}}" in a page names the same
// server under another host name (another origin).
namespace LoginPages {

inline QString read(const QString &name)
{
    QFile file(QStringLiteral(LARKSPEN_LOGIN_PAGES_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Missing login page %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

inline void serveAll(LoginServer &server)
{
    const QString other = server.url(QString(), QStringLiteral("localhost"));
    for (const QString &name : QDir(QStringLiteral(LARKSPEN_LOGIN_PAGES_DIR)).entryList({"*.html"}))
        server.setPage(QLatin1Char('/') + name, read(name).replace(QStringLiteral("{{other}}"), other));
}

} // namespace LoginPages
