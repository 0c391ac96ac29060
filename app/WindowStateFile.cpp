/*
 * Keeps the main window's state in a one-line file in the given application folder. write maps the
 * state flags to 0, 1 or 2 and replaces the file by renaming a temporary copy over it. read maps
 * the number back, and interruptedCopies lists temporaries that a write never renamed.
 */
#include "WindowStateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextStream>

#include <cstdio>

QString WindowStateFile::path(const QString &appFolder)
{
    return appFolder + QStringLiteral("/Larkspen.ini");
}

std::optional<Qt::WindowStates> WindowStateFile::read(const QString &appFolder)
{
    QFile file(path(appFolder));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    bool ok = false;
    // Only the first line counts. Text that is not a number gives nothing, and any number other
    // than 1 or 2 reads as the normal state; for example, 7 gives WindowNoState.
    const int value = QString::fromUtf8(file.readLine()).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    switch (value) {
    case 1: return Qt::WindowMinimized;
    case 2: return Qt::WindowMaximized;
    default: return Qt::WindowNoState;
    }
}

void WindowStateFile::write(const QString &appFolder, Qt::WindowStates state)
{
    int value = 0;
    // Minimised wins when both flags are set.
    if (state & Qt::WindowMinimized)
        value = 1;
    else if (state & Qt::WindowMaximized)
        value = 2;
    // A new owner-only file renamed over the old one: a link planted in its
    // place is replaced, never written through.
    const QString target = path(appFolder);
    QTemporaryFile file(target + QStringLiteral(".XXXXXX"));
    const QByteArray line = QByteArray::number(value) + "\n";
    if (!file.open() || file.write(line) != line.size() || !file.flush())
        return;
    // Auto-removal is turned off only after a successful rename. When the rename fails, the
    // temporary is deleted as file goes out of scope and the old file stays.
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) == 0)
        file.setAutoRemove(false);
}

QStringList WindowStateFile::interruptedCopies(const QString &appFolder)
{
    const QString name = QFileInfo(path(appFolder)).fileName();
    // Matches the six-character suffix of the temporary file's template, including hidden files.
    return QDir(appFolder).entryList({name + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden);
}
