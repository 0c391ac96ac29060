/*
 * Keeps the fixed list of text columns an imported record carries and finds a column by name. It
 * tallies import fields that have no column, using an index map so each name has one entry, and
 * builds the closing summary from the record count and the first ten unplaced fields.
 */
#include "ImportedRecords.h"

#include <algorithm>

const QStringList &ImportedRecord::textColumns()
{
    // This order sets each value's position in ImportedRecord::texts and the column order written
    // to Notes.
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
    // A name that is not a text column gives -1.
    return -1;
}

qsizetype ImportedRecords::noPlace(const QString &field)
{
    // unplacedAt_ maps a field name to its index in unplaced, so a repeated field goes through
    // noPlaceAt instead of adding a second entry.
    const auto known = unplacedAt_.constFind(field);
    if (known != unplacedAt_.cend()) {
        noPlaceAt(*known);
        return *known;
    }
    unplacedAt_.insert(field, unplaced.size());
    // A new field starts at count 1 and goes at the end, so unplaced keeps the order in which
    // fields were first seen.
    unplaced.append({field, 1});
    return unplaced.size() - 1;
}

QString ImportedRecords::summary() const
{
    const qsizetype n = records.size();
    QString text = n == 1 ? QStringLiteral("1 record imported")
                          : QStringLiteral("%L1 records imported").arg(n);
    if (unplaced.isEmpty())
        return text + QLatin1Char('.');
    // A message box of two hundred thousand names helps nobody.
    constexpr qsizetype Named = 10;
    QStringList fields;
    // With 12 unplaced fields, the first 10 are named, followed by " and 2 more".
    for (const auto &[name, count] : unplaced.first(std::min(unplaced.size(), Named)))
        fields << (count == 1 ? QStringLiteral("%1 (in 1 record)").arg(name)
                              : QStringLiteral("%1 (in %L2 records)").arg(name).arg(count));
    QString list = fields.join(QStringLiteral(", "));
    if (unplaced.size() > Named)
        list += QStringLiteral(" and %L1 more").arg(unplaced.size() - Named);
    return text
           + (unplaced.size() == 1 ? QStringLiteral("; 1 field had no place: ")
                                   : QStringLiteral("; %L1 fields had no place: ").arg(unplaced.size()))
           + list + QLatin1Char('.');
}
