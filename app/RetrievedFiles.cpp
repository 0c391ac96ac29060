/*
 * Finds, checks and deletes the program's temporary files in its folder: files whose names start
 * with 00000, the picture working files, and the help page. removeAll passes the first two kinds
 * through isOpenElsewhere, which compares the file's device and inode with every open descriptor
 * listed under /proc, and deletes only files no process holds open. The help page is removed
 * regardless.
 */
#include "RetrievedFiles.h"

#include "attachments/PictureFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

QStringList RetrievedFiles::retrievedDocuments(const QString &appFolder)
{
    QStringList files;
    const QDir dir(appFolder);
    // Only plain files directly in the folder match, not files in its subfolders.
    for (const QString &name : dir.entryList({QStringLiteral("00000*")}, QDir::Files))
        files << dir.filePath(name);
    return files;
}

QString RetrievedFiles::helpPage(const QString &appFolder)
{
    return appFolder + QStringLiteral("/LarkspenVorelHelp.htm");
}

bool RetrievedFiles::isOpenElsewhere(const QString &path)
{
    struct stat target;
    // A file that cannot be stat'ed counts as not open.
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return false;
    // Every open file of every process shows as a link under /proc/<pid>/fd.
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString pidDir = processes.next();
        bool isPid = false;
        QFileInfo(pidDir).fileName().toInt(&isPid);
        // Entries under /proc whose names are not numbers are not processes and are skipped.
        if (!isPid)
            continue;
        QDirIterator fds(pidDir + QStringLiteral("/fd"), QDir::AllEntries | QDir::System
                                                             | QDir::NoDotAndDotDot);
        while (fds.hasNext()) {
            struct stat open;
            // stat follows the fd link to the file it names, so matching device and inode find the
            // file even when it was opened by another path.
            if (::stat(QFile::encodeName(fds.next()).constData(), &open) == 0
                && open.st_dev == target.st_dev && open.st_ino == target.st_ino)
                return true;
        }
    }
    return false;
}

QStringList RetrievedFiles::removeAll(const QString &appFolder)
{
    QStringList kept;
    for (const QString &file : retrievedDocuments(appFolder) + PictureFiles::workingFiles(appFolder)) {
        // Files still open, or whose removal fails, are returned to the caller.
        if (isOpenElsewhere(file) || !QFile::remove(file))
            kept << file;
    }
    QFile::remove(helpPage(appFolder));
    return kept;
}
