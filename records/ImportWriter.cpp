/*
 * Writes every imported record in one RowAppender pass: its text values into Notes, new category
 * names into Categories, attachments into Documents under the new note's id, and expiry dates into
 * Reminders. Categories already present are loaded first and compared in lower case. Progress is
 * reported every 256 records and once at the end, and a false answer throws before commit, which
 * happens only after the last record.
 */
#include "ImportWriter.h"

#include "GzipStream.h"
#include "attachments/Documents.h"
#include "db/Recordset.h"
#include "db/RowAppender.h"
#include "ui/Clock.h"

#include <QSet>

namespace {

QVariant textOrNull(const QString &text)
{
    // Empty text is stored as null, not as an empty string.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// A time of day as the reminders keep it: "07:30 PM".
QString reminderTime(const QTime &t)
{
    // Worked hours: 0 gives 12 AM, 12 gives 12 PM, 13 gives 01 PM.
    const int hour = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QLatin1String("AM") : QLatin1String("PM"));
}

} // namespace

QString ImportWriter::expiryDescription(const QString &description)
{
    return QStringLiteral("Expires: ") + description;
}

void ImportWriter::write(Connection &connection, const ImportedRecords &in, const ImportProgress &progress)
{
    QSet<QString> categories;
    {
        Recordset known;
        known.open(QStringLiteral("Select Description from Categories"), connection);
        // Names are kept in lower case so "Work" and "work" count as one category.
        for (int row = 0; row < known.recordCount(); ++row)
            categories.insert(known.valueAt(row, 0).toString().toLower());
    }

    RowAppender append(connection);
    const QStringList &columns = ImportedRecord::textColumns();
    const int category = ImportedRecord::columnIndex(QStringLiteral("Category"));
    const int description = ImportedRecord::columnIndex(QStringLiteral("Description"));
    const QStringList document = {QStringLiteral("RecID"), QStringLiteral("Name"),
                                  QStringLiteral("DocSize"), QStringLiteral("Data")};
    const QStringList reminder = {QStringLiteral("Description"), QStringLiteral("Date"),
                                  QStringLiteral("Time")};
    QVariantList values;
    values.reserve(columns.size());
    int done = 0;
    for (const ImportedRecord &record : in.records) {
        values.clear();
        // record.texts follows the order of textColumns, which names the Notes columns passed
        // below.
        for (const QString &text : record.texts)
            values << textOrNull(text);
        // The returned id links this note's documents through RecID.
        const qint64 id = append.append(QStringLiteral("Notes"), columns, values);

        const QString name = record.texts[size_t(category)];
        if (!name.isEmpty() && !categories.contains(name.toLower())) {
            append.append(QStringLiteral("Categories"), {QStringLiteral("Description")}, {name});
            // The new name is remembered so a later record naming it does not add it again.
            categories.insert(name.toLower());
        }
        for (const ImportedRecord::Attachment &a : record.attachments) {
            if (!a.packed) {
                // An unpacked attachment is stored as it is, with its byte count as DocSize.
                append.append(QStringLiteral("Documents"), document,
                              {id, Documents::plainFileName(a.name), qint64(a.bytes.size()), a.bytes});
                continue;
            }
            // Unpacked straight into the document's pieces.
            GzipStream unpacked(a.bytes);
            // A packed attachment is stored with its declared size, and its bytes are pulled
            // through unpacked.read as the appender asks for them; unpacked lives until this
            // append returns.
            append.append(QStringLiteral("Documents"), document,
                          {id, Documents::plainFileName(a.name), a.size,
                           RowAppender::streamed(a.size, [&](char *into, qint64 max) {
                               return unpacked.read(into, max);
                           })});
        }
        if (record.expires.isValid()) {
            // The expiry is turned into local time before it is split into the reminder's date and
            // time strings.
            const QDateTime local = record.expires.toLocalTime();
            append.append(QStringLiteral("Reminders"), reminder,
                          {expiryDescription(record.texts[size_t(description)]),
                           Clock::shortDate(local.date()), reminderTime(local.time())});
        }
        // A false answer from progress throws ImportCancelled, so nothing reaches commit.
        if (++done % 256 == 0 && progress && !progress(done))
            throw ImportCancelled();
    }
    // The final call reports the full count, even when it is not a multiple of 256.
    if (progress && !progress(done))
        throw ImportCancelled();
    append.commit();
}
