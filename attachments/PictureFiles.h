#pragma once

#include <QString>
#include <QStringList>

class QFile;

// The working files of the record picture in the program's folder: the
// JPEG a conversion writes before it is stored ("TmpPic.jpg") and the copy
// handed to another program ("TmpPic." + the stored type). They hold record
// data, so they are created owner-only and removed on exit.
namespace PictureFiles {

QString convertedFile(const QString &appFolder);
// The stored type is reduced so that it can only ever be the end of a file
// name in the program's folder.
QString typedFile(const QString &appFolder, const QString &photoType);
// Every picture working file present ("TmpPic.*").
QStringList workingFiles(const QString &appFolder);

// Removes any earlier file of file's name and creates it anew for writing,
// readable and writable by the owner only. Returns false with the reason in
// `error` when that is not possible.
bool createOwnerOnly(QFile &file, QString &error);

} // namespace PictureFiles
