#include "FileProtection.h"

#include "DurableFile.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/DbPassword.h"
#include "db/Recordset.h"
#include "db/Schema.h"
#include "db/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString WorkName = QStringLiteral("LarkspenK.mdb");

void writeStoredPassword(const QString &path, const FileKey &key, const QVariant &storedPassword)
{
    Connection connection;
    connection.open(path, key);
    Recordset options;
    options.open(QStringLiteral("Select * from Options"), connection);
    if (options.recordCount() > 0)
        options.moveFirst();
    else
        options.addNew();
    options.setValue(2, storedPassword);
    options.update();
}

} // namespace

QStringList FileProtection::workingFiles()
{
    return WholeFile::workingFileNames(WorkName);
}

FileKey FileProtection::keyFor(const QString &database, const QString &password)
{
    const QByteArray salt = FileKey::saltOf(database);
    if (salt.isEmpty())
        throw DbError(DbError::NotADatabase, QStringLiteral("'%1' is too short to be a database.").arg(database));
    return FileKey::derive(password, salt);
}

FileKey FileProtection::newKey(const QString &password)
{
    if (password.isEmpty())
        return FileKey(DbPassword::current());
    return FileKey::derive(password, FileKey::newSalt());
}

bool FileProtection::opensWith(const QString &database, const FileKey &key)
{
    try {
        Schema::verifyDatabase(database, key);
        return true;
    } catch (const DbError &e) {
        if (e.number() == DbError::NotADatabase)
            return false;
        throw;
    }
}

void FileProtection::changeKey(const QString &database, const FileKey &oldKey, const FileKey &newKey,
                               const QVariant &storedPassword)
{
    const QDir folder = QFileInfo(database).dir();
    const QString work = folder.filePath(WorkName);
    const auto removeWork = [&folder] {
        for (const QString &name : workingFiles())
            QFile::remove(folder.filePath(name));
    };
    removeWork();
    try {
        // Compaction's copy: complete, every page and row checked, on disk.
        WholeFile::compactDatabase(database, oldKey, work, newKey, true);
        writeStoredPassword(work, newKey, storedPassword);
        if (!opensWith(work, newKey))
            throw DbError(DbError::NotADatabase, QStringLiteral("The re-keyed copy does not open with its key."));
        DurableFile::replace(work, database);
    } catch (...) {
        removeWork();
        throw;
    }
}
