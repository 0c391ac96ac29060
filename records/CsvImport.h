#pragma once

#include "ImportedRecords.h"

// A CSV file whose first row names its fields: the program's own export
// (names of record fields, matched in any case), or the CSV KeePassXC
// writes (Group, Title, Username, Password, URL, Notes, TOTP, …), mapped as
// its XML export is. A column that names no field has no place and is
// counted; ID and Record No. are the record's key and number, which every
// imported record gets anew. Entry metadata of KeePassXC's file (Icon, Last
// Modified, Created) is not carried over.
namespace CsvImport {

// Throws std::runtime_error naming what is wrong, or ImportCancelled.
ImportedRecords read(const QByteArray &file, const ImportProgress &progress);

} // namespace CsvImport
