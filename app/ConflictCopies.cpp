/*
 * Recognises conflict copies of the database by file name alone, lists them oldest first, and
 * moves a handled copy aside. isConflictCopy builds two anchored regular expressions from the
 * database's base name and suffix. find tests every file of a folder against them. moveToMerged
 * renames a copy into a "merged" subfolder under a free name.
 */
#include "ConflictCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

bool ConflictCopies::isConflictCopy(const QString &fileName, const QString &databaseName)
{
    const QFileInfo database(databaseName);
    // Escaping makes dots and other characters in the name match literally. For "Larkspen.mdb" the
    // base is "Larkspen" and the suffix part is ".mdb".
    const QString base = QRegularExpression::escape(database.completeBaseName());
    const QString suffix = QRegularExpression::escape(QLatin1Char('.') + database.suffix());
    // After ".sync-conflict-" come an 8-digit date, a 6-digit time and a 7-character id of
    // capitals and digits.
    const QRegularExpression syncthing(QStringLiteral("^%1\\.sync-conflict-\\d{8}-\\d{6}-[A-Z0-9]{7}%2$").arg(base, suffix));
    // Nextcloud and Dropbox: the same words, with or without a computer's
    // name before them and a date after them.
    const QRegularExpression conflicted(
        QStringLiteral("^%1 \\((?:[^()/]+'s )?conflicted copy(?: [0-9 -]+)?(?: \\(\\d+\\))?\\)%2$").arg(base, suffix));
    return syncthing.match(fileName).hasMatch() || conflicted.match(fileName).hasMatch();
}

QStringList ConflictCopies::find(const QString &folder, const QString &databaseName)
{
    // Hidden files are included, and folders are left out.
    QFileInfoList candidates = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    // Sorting by modification time puts the oldest first. std::sort is not stable, so files with
    // equal times have no set order.
    std::sort(candidates.begin(), candidates.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    QStringList found;
    for (const QFileInfo &info : candidates)
        if (isConflictCopy(info.fileName(), databaseName))
            found << info.absoluteFilePath();
    return found;
}

QString ConflictCopies::moveToMerged(const QString &copy)
{
    const QFileInfo info(copy);
    const QString folder = info.absoluteDir().filePath(QStringLiteral("merged"));
    // The folder is created only when missing, and owner-only. Failing to create it stops the move
    // before any rename.
    if (!QFileInfo(folder).isDir()
        && !QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw std::runtime_error(QStringLiteral("Cannot create the folder '%1'.").arg(QDir::toNativeSeparators(folder))
                                     .toStdString());
    QString target = QDir(folder).filePath(info.fileName());
    // If "x.mdb" is taken, "x (2).mdb" is tried, then "x (3).mdb", and so on until a name is free.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QDir(folder).filePath(QStringLiteral("%1 (%2).%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
    if (!QFile::rename(copy, target))
        throw std::runtime_error(QStringLiteral("Cannot move '%1' to '%2'.")
                                     .arg(QDir::toNativeSeparators(copy), QDir::toNativeSeparators(folder))
                                     .toStdString());
    // It holds every record: the user's alone, as the database is.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}
