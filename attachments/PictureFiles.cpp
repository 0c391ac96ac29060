/*
 * Builds the paths of the picture working files in a folder, all sharing one name prefix, and
 * creates such a file for writing. The path functions only join folder, prefix and an ending, and
 * workingFiles finds every file with that prefix, hidden ones included, so all of them can be
 * removed together.
 */
#include "PictureFiles.h"

#include <QDir>
#include <QFile>

namespace {

const QString prefix = QStringLiteral("TmpPic.");

} // namespace

QString PictureFiles::convertedFile(const QString &appFolder)
{
    return appFolder + QLatin1Char('/') + prefix + QStringLiteral("jpg");
}

QString PictureFiles::typedFile(const QString &appFolder, const QString &photoType)
{
    QString type = photoType;
    // Removing slashes, backslashes and NULs keeps the type inside the folder: "../x" becomes
    // "..x", giving the file "TmpPic...x" beside the others.
    type.remove(QLatin1Char('/')).remove(QLatin1Char('\\')).remove(QChar(u'\0'));
    return appFolder + QLatin1Char('/') + prefix + type;
}

QStringList PictureFiles::workingFiles(const QString &appFolder)
{
    QStringList files;
    const QDir dir(appFolder);
    for (const QString &name : dir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
        files << dir.filePath(name);
    return files;
}

bool PictureFiles::createOwnerOnly(QFile &file, QString &error)
{
    // The earlier file must go first, since an open with NewOnly fails on any file already there.
    if (file.exists() && !file.remove()) {
        error = file.errorString();
        return false;
    }
    // NewOnly: never write through a file or link that appeared meanwhile.
    // Unbuffered: a failed write reports its cause at once.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        error = file.errorString();
        return false;
    }
    return true;
}
