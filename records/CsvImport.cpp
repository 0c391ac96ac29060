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

[[noreturn]] void refuseHeader()
{
    QStringList own = ImportedRecord::textColumns().first(13);
    own.prepend(QStringLiteral("ID"));
    throw std::runtime_error(
        QStringLiteral("The file cannot be read: its first line does not name the fields of the records. "
                       "Expected a header row such as this program's CSV export writes (%1, …) or "
                       "KeePassXC's CSV export (Group, Title, Username, Password, URL, Notes, …).")
            .arg(own.join(QStringLiteral(", ")))
            .toStdString());
}

} // namespace

ImportedRecords CsvImport::read(const QByteArray &file, const ImportProgress &progress)
{
    // No text field keeps a NUL (it would cut the text short on screen): a
    // file holding one is no text file, or not UTF-8 (UTF-16, say).
    const qsizetype nul = file.indexOf('\0');
    if (nul >= 0)
        throw std::runtime_error(QStringLiteral("The file cannot be read: line %1 holds a NUL character, which "
                                                "is not part of any text. Is it a text file in UTF-8?")
                                     .arg(file.left(nul).count('\n') + 1)
                                     .toStdString());
    CsvFormat::Reader csv(file);
    QStringList header;
    if (!csv.next(header))
        refuseHeader();

    QStringList keys;
    keys.reserve(header.size());
    for (const QString &h : header)
        keys << key(h);
    // KeePassXC's file: values of its own fields are taken as they stand.
    const bool keePass = keys.contains(QStringLiteral("group")) && keys.contains(QStringLiteral("title"));
    const QSet<QString> metadata = {QStringLiteral("icon"), QStringLiteral("last modified"),
                                    QStringLiteral("created")};

    QList<int> place; // column index in the record, or one of the codes above
    QSet<int> taken;
    for (const QString &k : keys) {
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
    // Any other first line (a comment, a record, another kind of file)
    // names no field: its rows would become empty records.
    if (taken.isEmpty() && !place.contains(GroupPath))
        refuseHeader();
    const int category = ImportedRecord::columnIndex(QStringLiteral("Category"));

    ImportedRecords out;
    // Where each column without a place is counted, once it held a value.
    QList<qsizetype> counted(place.size(), -1);
    QStringList row;
    // Asked after every row and within long ones, so that Cancel is seen
    // at once whatever the file's shape.
    const auto goOn = [&] {
        if (progress && !progress(int(out.records.size())))
            throw ImportCancelled();
    };
    while (csv.next(row)) {
        if (row.size() == 1 && row[0].isEmpty())
            continue; // a blank line
        ImportedRecord record;
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i % 4096 == 4095)
                goOn();
            const QString &cell = row[i];
            const int to = i < place.size() ? place[i] : Unplaced;
            if (to >= 0) {
                record.texts[size_t(to)] = keePass ? cell : SpreadsheetText::unguarded(cell);
            } else if (to == GroupPath) {
                // The first group is the database's root.
                const qsizetype slash = cell.indexOf(QLatin1Char('/'));
                record.texts[size_t(category)] = slash < 0 ? QString() : cell.mid(slash + 1);
            } else if (to == Unplaced && !cell.isEmpty()) {
                if (i < counted.size() && counted[i] >= 0)
                    out.noPlaceAt(counted[i]);
                else {
                    const qsizetype at = out.noPlace(i < header.size() && !header[i].trimmed().isEmpty()
                                                         ? header[i].trimmed()
                                                         : QStringLiteral("column %1").arg(i + 1));
                    if (i < counted.size())
                        counted[i] = at;
                }
            }
        }
        out.records.append(std::move(record));
        goOn();
    }
    return out;
}
