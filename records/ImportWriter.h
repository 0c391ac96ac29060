#pragma once

#include "ImportedRecords.h"

class Connection;

// Adds imported records to the database as one transaction: the records,
// the categories they name that the Categories list lacks, their
// attachments as stored documents and their expiry dates as reminders. A
// failure (DbError) or a cancel (ImportCancelled) leaves the file as it was.
namespace ImportWriter {

void write(Connection &connection, const ImportedRecords &in, const ImportProgress &progress);

// The reminder text of an expiry: "Expires: " and the record's description.
QString expiryDescription(const QString &description);

} // namespace ImportWriter
