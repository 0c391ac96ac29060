#include "ImportedRecords.h"

const QStringList &ImportedRecord::textColumns()
{
    static const QStringList columns = {
        QStringLiteral("Description"), QStringLiteral("Category"),  QStringLiteral("Date"),
        QStringLiteral("Comment"),     QStringLiteral("FileID"),    QStringLiteral("Link"),
        QStringLiteral("Note"),        QStringLiteral("Address"),   QStringLiteral("Phone"),
        QStringLiteral("Email"),       QStringLiteral("Company"),   QStringLiteral("UserID"),
        QStringLiteral("Pwd"),         QStringLiteral("SubCategory"), QStringLiteral("BitRate"),
        QStringLiteral("Option"),      QStringLiteral("UserIDStoredFld"),
        QStringLiteral("PwdStoredFld")};
    return columns;
}

int ImportedRecord::columnIndex(const QString &name)
{
    const QStringList &columns = textColumns();
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void ImportedRecords::noPlace(const QString &field)
{
    for (auto &[name, count] : unplaced) {
        if (name == field) {
            ++count;
            return;
        }
    }
    unplaced.append({field, 1});
}

QString ImportedRecords::summary() const
{
    const qsizetype n = records.size();
    QString text = n == 1 ? QStringLiteral("1 record imported")
                          : QStringLiteral("%1 records imported").arg(n);
    if (unplaced.isEmpty())
        return text + QLatin1Char('.');
    QStringList fields;
    for (const auto &[name, count] : unplaced)
        fields << (count == 1 ? QStringLiteral("%1 (in 1 record)").arg(name)
                              : QStringLiteral("%1 (in %2 records)").arg(name).arg(count));
    return text
           + (unplaced.size() == 1 ? QStringLiteral("; 1 field had no place: ")
                                   : QStringLiteral("; %1 fields had no place: ").arg(unplaced.size()))
           + fields.join(QStringLiteral(", ")) + QLatin1Char('.');
}
