#pragma once

#include <QString>
#include <QStringList>

// The copies of the database a sync service leaves beside it when both
// computers changed it before they synced:
//   Syncthing  "Larkspen.sync-conflict-20261213-101500-ABCDEFG.mdb"
//   Nextcloud  "Larkspen (conflicted copy 2026-12-13 101500).mdb"
//   Dropbox    "Larkspen (conflicted copy).mdb", "Larkspen (Laptop's conflicted copy 2026-12-13).mdb"
namespace ConflictCopies {

// Whether `fileName` is a conflict copy of the database named `databaseName`.
bool isConflictCopy(const QString &fileName, const QString &databaseName = QStringLiteral("Larkspen.mdb"));

// The conflict copies of `databaseName` in `folder`, full paths, oldest first.
QStringList find(const QString &folder, const QString &databaseName = QStringLiteral("Larkspen.mdb"));

// Moves a merged copy into the folder "merged" beside it (made owner-only
// when missing), under a name not taken there yet, and makes it owner-only;
// never deletes it.
// Returns the new path; throws std::runtime_error when it cannot be moved.
QString moveToMerged(const QString &copy);

} // namespace ConflictCopies
