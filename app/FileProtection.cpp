/*
 * Builds the keys that open the database file and re-keys a file by compacting it into a working
 * copy beside it, writing into that copy, checking that it opens with the new key and renaming it
 * over the original. keyFor reads the salt from the file itself, while newKey either derives a key
 * with a fresh salt or, for an empty password, uses the settings' database key. opensWith
 * separates a wrong key (false) from every other failure (rethrown). rekey always clears leftover
 * working files first, and on any exception clears them again and rethrows, so the original stays
 * as it was.
 */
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

#include <functional>

namespace {

// The working copy's file name; workingFiles derives from it every name the engine may leave
// beside it, and rekey removes all of them.
const QString WorkName = QStringLiteral("LarkspenK.mdb");

// Opens the copy with the new key, because compaction has already given it that key, and writes
// storedPassword into field 2 of the first Options row.
void writeStoredPassword(const QString &path, const FileKey &key, const QVariant &storedPassword)
{
    Connection connection;
    connection.open(path, key);
    Recordset options;
    options.open(QStringLiteral("Select * from Options"), connection);
    // An empty Options table gets a new row, so the stored password always has a row to go into.
    if (options.recordCount() > 0)
        options.moveFirst();
    else
        options.addNew();
    options.setValue(2, storedPassword);
    options.update();
}

// Builds the re-keyed copy of `file` under the working name in
// `workFolder`, lets `finish` write into it, checks it and renames it over
// `file`.
void rekey(const QString &file, const QDir &workFolder, const FileKey &oldKey, const FileKey &newKey,
           const std::function<void(const QString &work)> &finish)
{
    const QString work = workFolder.filePath(WorkName);
    const auto removeWork = [&workFolder] {
        for (const QString &name : FileProtection::workingFiles())
            QFile::remove(workFolder.filePath(name));
    };
    // Leftovers of an interrupted earlier run are removed before compaction creates the working
    // copy under the same name.
    removeWork();
    try {
        // Compaction's copy: complete, every page and row checked, on disk.
        WholeFile::compactDatabase(file, oldKey, work, newKey, true);
        // changeKeyOfCopy passes an empty function, so nothing is written and the copy's content
        // stays as compacted.
        if (finish)
            finish(work);
        // Checked after finish, so the copy that is verified is the one that will be renamed. A
        // wrong key gives NotADatabase, and the original file is left unchanged.
        if (!FileProtection::opensWith(work, newKey))
            throw DbError(DbError::NotADatabase, QStringLiteral("The re-keyed copy does not open with its key."));
        // The rename is the last step; until it runs, the original file has not been touched.
        DurableFile::replace(work, file);
    } catch (...) {
        // The cleanup runs for every exception type; the same exception then reaches the caller.
        removeWork();
        throw;
    }
}

} // namespace

QStringList FileProtection::workingFiles()
{
    return WholeFile::workingFileNames(WorkName);
}

FileKey FileProtection::keyFor(const QString &database, const QString &password)
{
    const QByteArray salt = FileKey::saltOf(database);
    // An empty salt means the file is shorter than the place where the salt is stored.
    if (salt.isEmpty())
        throw DbError(DbError::NotADatabase, QStringLiteral("'%1' is too short to be a database.").arg(database));
    return FileKey::derive(password, salt);
}

FileKey FileProtection::newKey(const QString &password)
{
    // No start-up password: the file is keyed with the settings' key, so no salt is made.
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
        // Only NotADatabase means "another key"; other errors, such as a damaged file, reach the
        // caller.
        if (e.number() == DbError::NotADatabase)
            return false;
        throw;
    }
}

void FileProtection::changeKey(const QString &database, const FileKey &oldKey, const FileKey &newKey,
                               const QVariant &storedPassword)
{
    // The working copy is built in the database's own folder, so the final replace is a rename
    // within that folder.
    rekey(database, QFileInfo(database).dir(), oldKey, newKey,
          [&](const QString &work) { writeStoredPassword(work, newKey, storedPassword); });
}

void FileProtection::changeKeyOfCopy(const QString &copy, const QString &workFolder, const FileKey &oldKey,
                                     const FileKey &newKey)
{
    // No finish step: the copy is only re-keyed, and it is built in the folder the caller chooses.
    rekey(copy, QDir(workFolder), oldKey, newKey, {});
}
