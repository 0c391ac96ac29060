#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

struct AppState;
class DatabaseFile;

// Rebuilds an older database on the current schema. "Larkspen.mdb" is only
// read: a new database is built beside it under a working name and receives
// the old rows, and only when it is complete, checked and on disk does the
// old file get the name "LarkspenWas.mdb" as well (a hard link) and the new
// one take the database's place, by rename; the kept copy is then made
// owner-only. Any failure leaves "Larkspen.mdb" (and a previous
// "LarkspenWas.mdb") as they were, and no working file behind.
// Plain file work: it runs off the user-interface thread.
class DatabaseUpgrade
{
public:
    // The step that failed and the cause, in words for the user.
    class Failure : public std::runtime_error
    {
    public:
        Failure(QString step, QString cause);
        QString step;
        QString cause;
    };

    explicit DatabaseUpgrade(const AppState &app) : app_(app) {}

    // Returns what the new database has no place for and what therefore
    // stays only in "LarkspenWas.mdb": "Notes.Mood", "table Gone". Throws
    // Failure.
    QStringList UpgradeDataBase();

    // An old column under the name this version gives it.
    static QString RenameOldFields(const QString &column);

    // The working files of an upgrade, removed before and after one.
    static QStringList workingFiles();

private:
    // Empties the new database but for the default rows of the two lists.
    static void EmptyTemplateTables(DatabaseFile &fresh);
    QStringList copyRows(const QString &oldFile, const QString &fresh) const;
    void checkNewDatabase(const QString &oldFile, const QString &fresh) const;
    void removeWorkingFiles() const;

    const AppState &app_;
};
