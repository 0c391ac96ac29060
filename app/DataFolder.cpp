/*
 * Decides where the database and working files live, and makes sure that folder exists. choose
 * applies a fixed order: a folder from the command line first, then the user data folder when the
 * program is installed, then the program's own folder. Each result is normalised the same way.
 * prepare creates missing folders with mode 0700, except the program folder, which it leaves
 * untouched.
 */
#include "DataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace {

QString withoutTrailingSeparator(QString path)
{
    // cleanPath removes "." parts and doubled slashes. A lone "/" is kept, since its size is 1.
    path = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Creates path and its missing parents, each owner-only from the start.
void makeOwnerOnly(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists()) {
        if (!info.isDir())
            throw std::runtime_error("it is a file, not a folder");
        return;
    }
    const QString parent = info.absolutePath();
    // The absolute path of "/" is "/" itself, which ends the recursion at the root.
    if (parent != path)
        makeOwnerOnly(parent);
    // Each folder gets mode 0700 when created. EEXIST is accepted in case another process made the
    // folder after the check above.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error(std::strerror(errno));
}

} // namespace

bool DataFolder::isInstalled(const QString &programFolder)
{
    const QDir bin(programFolder);
    // dirName is the last path part, e.g. "bin" for "/usr/bin".
    if (bin.dirName() != QLatin1String(LARKSPEN_INSTALL_BINDIR))
        return false;
    return QFileInfo::exists(bin.filePath(QStringLiteral(LARKSPEN_DESKTOP_ENTRY_FROM_BINDIR)));
}

QString DataFolder::userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

DataFolder::Choice DataFolder::choose(const QString &programFolder, const QString &chosen,
                                      const QString &userDataFolder)
{
    if (!chosen.isEmpty())
        return {withoutTrailingSeparator(QDir::current().absoluteFilePath(chosen)), Rule::Chosen};
    if (isInstalled(programFolder))
        return {withoutTrailingSeparator(userDataFolder), Rule::UserDataFolder};
    return {withoutTrailingSeparator(programFolder), Rule::ProgramFolder};
}

void DataFolder::prepare(const Choice &choice)
{
    if (choice.rule == Rule::ProgramFolder)
        return;
    // An empty path means QStandardPaths could not name a writable location.
    if (choice.path.isEmpty())
        throw std::runtime_error("the desktop names no data folder for this user");
    makeOwnerOnly(choice.path);
}
