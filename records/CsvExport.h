#pragma once

#include <QStringList>

class QIODevice;
class Recordset;

// The records as a CSV file (see CsvFormat): a header row of the field
// names, then one row per record of the recordset as it is filtered and
// sorted. Values a spreadsheet would change are guarded (SpreadsheetText).
namespace CsvExport {

// The fields the export can hold that the HTML page does not: the login.
const QStringList &loginFields();

// Writes the fields named (in that order) of every record, or only of those
// whose `mainField` holds data when it is given; returns how many records
// were written. Throws DbError or std::runtime_error.
int write(QIODevice &out, Recordset &records, const QStringList &fields, const QString &mainField = {});

} // namespace CsvExport
