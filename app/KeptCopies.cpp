/*
 * Finds the database copies kept in the data folder, gives each the database's new key and reports
 * the ones that could not be re-keyed. changeKey makes every copy owner-only and then tries the
 * new key first. It next tries each old key that differs from the new one and re-keys the copy
 * through FileProtection, with the data folder as the working folder. A failure for one copy is
 * recorded and the loop moves on to the next. offerRemoval lists those copies, deletes them on Yes
 * and names any it could not delete.
 */
#include "KeptCopies.h"

#include "FileProtection.h"
#include "db/DbError.h"
#include "ui/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void makeOwnerOnly(const QString &path)
{
    // Sets the permissions to exactly owner read and write, which takes away any group and world
    // access.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

QStringList KeptCopies::find(const QString &folder)
{
    const QDir data(folder);
    QStringList found;
    const QString was = data.filePath(QStringLiteral("LarkspenWas.mdb"));
    // Only a regular file counts; a folder with that name is not reported.
    if (QFileInfo(was).isFile())
        found << was;
    const QDir merged(data.filePath(QStringLiteral("merged")));
    // Hidden is included so that dot-named copies are found too; sorting by name keeps the order
    // stable between runs.
    for (const QString &name : merged.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        found << merged.filePath(name);
    return found;
}

QList<KeptCopies::Left> KeptCopies::changeKey(const QString &folder, const QList<FileKey> &oldKeys,
                                              const FileKey &newKey)
{
    QList<Left> left;
    for (const QString &copy : find(folder)) {
        // Left group- or world-readable by an earlier version, whatever
        // becomes of its key.
        makeOwnerOnly(copy);
        try {
            // A copy that already opens with the new key needs no work.
            if (FileProtection::opensWith(copy, newKey))
                continue;
            bool done = false;
            for (const FileKey &oldKey : oldKeys) {
                // An old key equal to the new one is skipped, because the new key has just failed
                // on this copy.
                if (!(oldKey == newKey) && FileProtection::opensWith(copy, oldKey)) {
                    // The data folder is the working folder, so the re-keyed copy of a file in
                    // "merged" is also built in the data folder.
                    FileProtection::changeKeyOfCopy(copy, folder, oldKey, newKey);
                    done = true;
                    break;
                }
            }
            // No old key opened the copy, so it keeps the key it has.
            if (!done)
                left.append({copy, QStringLiteral("it does not open with the old key")});
        } catch (const std::exception &e) {
            // One copy's failure is recorded with its cause, and the remaining copies are still
            // processed.
            left.append({copy, DbError::describe(e)});
        }
    }
    return left;
}

void KeptCopies::offerRemoval(QWidget *parent, const QList<Left> &left)
{
    if (left.isEmpty())
        return;
    QStringList lines;
    for (const Left &copy : left)
        lines << QStringLiteral("%1: %2.").arg(QDir::toNativeSeparators(copy.path), copy.cause);
    Dialogs &dialogs = Dialogs::instance();
    const auto answer = dialogs.message(
        parent,
        QStringLiteral("The DataBase now has its new key, but these copies of it that the program keeps "
                       "could not be given the same key and keep the one they had:\r\n\r\n%1\r\n\r\n"
                       "Remove them now?")
            .arg(lines.join(QStringLiteral("\r\n"))),
        Dialogs::defaultTitle(), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Any answer other than Yes, including closing the box, keeps every copy.
    if (answer != QMessageBox::Yes)
        return;
    QStringList kept;
    for (const Left &copy : left) {
        QFile file(copy.path);
        // Each failed removal is collected with Qt's error text, so the user learns which copies
        // are still there.
        if (!file.remove())
            kept << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(copy.path), file.errorString());
    }
    if (!kept.isEmpty())
        dialogs.inform(parent, QStringLiteral("These copies could not be removed:\r\n\r\n")
                                   + kept.join(QStringLiteral("\r\n")),
                       QMessageBox::Warning);
}
