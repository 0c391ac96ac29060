#pragma once

#include "FileKey.h"

#include <QString>

class Connection;
struct sqlite3;

// Merges another copy of the database (a sync service's conflict copy, a
// copy from another computer) into the open file, row by row through the
// change stamps (see ChangeStamps):
// - a row only the other copy has is added under a new ID; a document
//   follows its record and is left out when its record is gone here;
// - a row changed on one side only takes that side's version;
// - a row changed on both sides takes the later change, and the earlier one
//   is kept as a row of its own with " (conflict)" after its Description
//   (title of a forms-fill set), so nothing is lost silently;
// - a deletion applies when its tombstone is later than the other side's
//   change; a record that still has documents here is kept;
// - a category is not added again when one of that name exists.
// The other file is opened read-only and never written; the open file takes
// the whole merge in one transaction, or nothing of it.
namespace DatabaseMerge {

struct Outcome {
    int added = 0;
    int updated = 0;
    int conflicts = 0;
    int deleted = 0;
};

// Throws DbError: what opening `sourcePath` reports (FileNotFound,
// NotADatabase, Damaged), InvalidArgument for the open file itself, or the
// engine's error that rolled the merge back.
Outcome mergeInto(Connection &target, const QString &sourcePath, const FileKey &sourceKey);

// The same from a handle already open on the other copy: the file this run
// opened, still readable through its handle after another copy took its name.
Outcome mergeFrom(Connection &target, sqlite3 *source);

} // namespace DatabaseMerge
