#include "CsvImport.h"

#include "CsvFormat.h"
#include "SpreadsheetText.h"

#include <QHash>

#include <stdexcept>

namespace {

// What a column does with its values.
enum : int { Unplaced = -1, Ignored = -2, GroupPath = -3 };

QString key(const QString &header)
{
    return header.trimmed().toLower();
}

// The names KeePassXC's CSV gives its columns, with their places.
const QHash<QString, QString> &keePassColumns()
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("title"), QStringLiteral("Description")},
        {QStringLiteral("username"), QStringLiteral("UserID")},
        {QStringLiteral("password"), QStringLiteral("Pwd")},
        {QStringLiteral("url"), QStringLiteral("Link")},
        {QStringLiteral("notes"), QStringLiteral("Note")}};
    return map;
}

} // namespace

ImportedRecords CsvImport::read(const QByteArray &file, const ImportProgress &progress)
{
    CsvFormat::Reader csv(file);
    QStringList header;
    if (!csv.next(header) || (header.size() == 1 && header[0].trimmed().isEmpty()))
        throw std::runtime_error("The file cannot be read: it has no header row naming its fields.");

    QSet<QString> names;
    for (const QString &h : header)
        names.insert(key(h));
    // KeePassXC's file: values of its own fields are taken as they stand.
    const bool keePass = names.contains(QStringLiteral("group")) && names.contains(QStringLiteral("title"));
    const QSet<QString> metadata = {QStringLiteral("icon"), QStringLiteral("last modified"),
                                    QStringLiteral("created")};

    QList<int> place; // column index in the record, or one of the codes above
    QSet<int> taken;
    for (const QString &h : header) {
        const QString k = key(h);
        int column = ImportedRecord::columnIndex(k);
        if (keePass && keePassColumns().contains(k))
            column = ImportedRecord::columnIndex(keePassColumns().value(k));
        if (k == QLatin1String("id") || k == QLatin1String("record no.") || (keePass && metadata.contains(k)))
            column = Ignored;
        else if (keePass && k == QLatin1String("group"))
            column = GroupPath;
        else if (column >= 0 && taken.contains(column))
            column = Unplaced; // a second column for the same field
        if (column >= 0)
            taken.insert(column);
        place << column;
    }
    const int category = ImportedRecord::columnIndex(QStringLiteral("Category"));

    ImportedRecords out;
    QStringList row;
    while (csv.next(row)) {
        if (row.size() == 1 && row[0].isEmpty())
            continue; // a blank line
        ImportedRecord record;
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QString &cell = row[i];
            const int to = i < place.size() ? place[i] : Unplaced;
            if (to >= 0) {
                record.texts[size_t(to)] = keePass ? cell : SpreadsheetText::unguarded(cell);
            } else if (to == GroupPath) {
                // The first group is the database's root.
                const qsizetype slash = cell.indexOf(QLatin1Char('/'));
                record.texts[size_t(category)] = slash < 0 ? QString() : cell.mid(slash + 1);
            } else if (to == Unplaced && !cell.isEmpty()) {
                out.noPlace(i < header.size() && !header[i].trimmed().isEmpty()
                                ? header[i].trimmed()
                                : QStringLiteral("column %1").arg(i + 1));
            }
        }
        out.records.append(std::move(record));
        if (out.records.size() % 256 == 0 && progress && !progress(int(out.records.size())))
            throw ImportCancelled();
    }
    return out;
}
