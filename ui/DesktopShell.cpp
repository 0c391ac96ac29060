#include "DesktopShell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

// A plain path becomes a file URL; anything with a scheme is used as given.
QUrl urlFor(const QString &target)
{
    const QUrl url(target);
    if (url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
}

} // namespace

bool DesktopShell::open(const QString &target, bool /*maximised*/)
{
    // The desktop's handler decides its own window state.
    return QDesktopServices::openUrl(urlFor(target));
}

bool DesktopShell::editPicture(const QString &file)
{
    // The default handler of the picture's type is the desktop's picture editor.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}
