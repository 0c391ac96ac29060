#include "CsvExport.h"

#include "CsvFormat.h"
#include "SpreadsheetText.h"
#include "db/Recordset.h"

#include <QIODevice>

#include <stdexcept>

namespace {

void put(QIODevice &out, const QByteArray &bytes)
{
    if (out.write(bytes) != bytes.size())
        throw std::runtime_error(("Cannot write the file: " + out.errorString()).toStdString());
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

} // namespace

const QStringList &CsvExport::loginFields()
{
    static const QStringList fields = {QStringLiteral("UserID"), QStringLiteral("Pwd")};
    return fields;
}

int CsvExport::write(QIODevice &out, Recordset &records, const QStringList &fields, const QString &mainField)
{
    QList<int> columns;
    QStringList header;
    for (const QString &name : fields) {
        columns << records.fields(name).position(); // throws for a field records lacks
        header << records.fieldName(columns.last());
    }
    const int main = mainField.isEmpty() ? -1 : records.fields(mainField).position();
    put(out, CsvFormat::row(header));

    int written = 0;
    QStringList row;
    const int count = records.recordCount();
    for (int r = 0; r < count; ++r) {
        if (main >= 0 && records.valueAt(r, main).toString().isEmpty())
            continue;
        row.clear();
        // Every value is guarded by its text, whatever the file stores it
        // as (a copy merged in may hold a text as bytes); a number (the ID)
        // reads back as the same number.
        for (int column : columns) {
            const QVariant value = records.valueAt(r, column);
            row << (isNumber(value) ? value.toString() : SpreadsheetText::guarded(value.toString()));
        }
        put(out, CsvFormat::row(row));
        ++written;
    }
    return written;
}
