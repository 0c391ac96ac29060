#pragma once

#include "FileKey.h"

#include <QString>

class Connection;
struct sqlite3;

// Merges another copy of the database (a sync service's conflict copy, a
// copy from another computer) into the open file, row by row through the
// change stamps (see ChangeStamps), whose versions tell what changed on
// which side since the last version the two copies had in common:
// - a row only the other copy has is added under a new ID; a document
//   follows its record and is left out when its record is gone here;
// - a row changed on one side only takes that side's version;
// - a row changed on both sides takes the later change, and the earlier one
//   is kept as a row of its own with " (conflict)" after its Description
//   (title of a forms-fill set), so nothing is lost silently;
// - a deletion applies to the version it ended and those before it; against
//   a change made on the other side, the later of the two stands; a record
//   that still has documents here is kept;
// - a category is not added again when one of that name exists.
// Times later than the merge's own (past ClockAllowanceMs) count as made at
// the merge, so a clock set wrong does not win every comparison.
// The other file is opened read-only and never written; the open file takes
// the whole merge in one transaction, or nothing of it.
namespace DatabaseMerge {

constexpr qint64 ClockAllowanceMs = 10 * 60 * 1000;

struct Outcome {
    int added = 0;
    int updated = 0;
    int conflicts = 0;
    int deleted = 0;
    // Change and deletion times found later than the merge's own.
    int future = 0;
};

// Throws DbError: what opening `sourcePath` reports (FileNotFound,
// NotADatabase, Damaged), InvalidArgument for the open file itself, or the
// engine's error that rolled the merge back.
Outcome mergeInto(Connection &target, const QString &sourcePath, const FileKey &sourceKey);

// The same from a handle already open on the other copy: the file this run
// opened, still readable through its handle after another copy took its name.
Outcome mergeFrom(Connection &target, sqlite3 *source);

} // namespace DatabaseMerge
