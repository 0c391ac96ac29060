/*
 * Builds, from fixed seeds, the database files the crash runs start from. These are a current file
 * with records, photos and documents, an older-layout file with the same content, a
 * password-protected copy, and a merge source with changed and added records. The content goes
 * into baseline_ as what a check may expect, including the merge's changes. prepare copies the
 * file a kind needs into an iteration's folders.
 */
#include "Fixtures.h"

#include "OlderLayout.h"
#include "app/DurableFile.h"
#include "app/FileProtection.h"
#include "app/StartupPassword.h"
#include "db/Connection.h"
#include "db/DbPassword.h"
#include "db/Recordset.h"
#include "db/Schema.h"
#include "db/WholeFile.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRandomGenerator>

#include <stdexcept>

namespace Crash {

namespace {

// Records get IDs 1 to 12.
constexpr int RecordCount = 12;
// Records the other copy of a merge adds, each with a long note.
constexpr int MergedAdditions = 300;
// Documents of these sizes belong to the first records. The largest is read
// ahead on a thread of its own when the upgrade copies it from its cell.
constexpr qint64 DocumentSizes[] = {64 * 1024, 300 * 1000, 1024 * 1024, 3 * 1024 * 1024 + 7};

QString sqlText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString sqlBytes(const QByteArray &bytes)
{
    // A hex blob literal: the bytes 01 AB give X'01ab'.
    return QStringLiteral("X'%1'").arg(QString::fromLatin1(bytes.toHex()));
}

QByteArray randomBytes(QRandomGenerator &random, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(random.bounded(256));
    return bytes;
}

} // namespace

QString randomText(QRandomGenerator &random, int length)
{
    // The letters include a space, non-ASCII letters and a single quote. The result is length + 2
    // characters long.
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz éüß'");
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text += letters[int(random.bounded(letters.size()))];
    // Blanks at the ends would be the only thing a text box could change.
    return QLatin1Char('<') + text + QLatin1Char('>');
}

QByteArray noisePicture(int width, int height, const char *format, quint32 seed)
{
    // The same seed, size and format give the same image. Alpha is forced to opaque, and the
    // encoder quality is 90.
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return buffer.data();
}

Fixtures::Fixtures(const QString &folder)
    : current_(folder + QStringLiteral("/current.mdb"))
    , older_(folder + QStringLiteral("/older.mdb"))
    , protected_(folder + QStringLiteral("/protected.mdb"))
    , mergeSource_(folder + QStringLiteral("/merge source.mdb"))
{
    // One generator with a fixed seed feeds the records first and then the documents, so the
    // baseline is the same on every run.
    QRandomGenerator random(20111);
    for (qint64 id = 1; id <= RecordCount; ++id) {
        baseline_.records[id] = {
            QStringLiteral("Record %1 Müller").arg(id),
            QStringLiteral("first line %1\r\nsecond line").arg(id),
            randomText(random, int(random.bounded(100, 4000))),
            QStringLiteral("https://site%1.example/login").arg(id),
        };
    }
    // Only records 1 and 2 get a photo; each picture is seeded with its record ID.
    for (qint64 id : {1, 2}) {
        photoBytes_[id] = noisePicture(160, 120, "JPG", quint32(id));
        baseline_.photos[id] = digest(photoBytes_[id]);
    }
    // Documents take IDs 1 to 4, in the order of DocumentSizes.
    qint64 documentId = 1;
    for (qint64 size : DocumentSizes) {
        documentBytes_[documentId] = randomBytes(random, size);
        baseline_.documents[documentId] = digest(documentBytes_[documentId]);
        ++documentId;
    }
    // buildCurrent must come first, because the protected and merge-source files are copies of it.
    buildCurrent();
    buildOlder();
    buildProtected();
    buildMergeSource();
}

void Fixtures::buildMergeSource()
{
    // One transaction on a copy of current changes the comment of each record whose ID divides by
    // 3 (3, 6, 9, 12). It also adds 300 records without IDs, each described by mergedPrefix and a
    // number.
    DurableFile::copy(current_, mergeSource_);
    Connection connection;
    connection.open(mergeSource_, DbPassword::current());
    QStringList sql{QStringLiteral("BEGIN")};
    for (auto it = baseline_.records.cbegin(); it != baseline_.records.cend(); ++it) {
        if (it.key() % 3 != 0)
            continue;
        RecordValue changed = *it;
        changed.comment = QStringLiteral("changed on the laptop %1").arg(it.key());
        // The changed values go into the baseline, so a check can tell whether the merge reached
        // the file.
        baseline_.mergedChanges[it.key()] = changed;
        sql << QStringLiteral("UPDATE Notes SET Comment = %1 WHERE ID = %2").arg(sqlText(changed.comment)).arg(it.key());
    }
    QRandomGenerator random(4242);
    for (int k = 0; k < MergedAdditions; ++k)
        sql << QStringLiteral("INSERT INTO Notes (Description, Note) VALUES (%1, %2)")
                   .arg(sqlText(mergedPrefix() + QString::number(k)), sqlText(randomText(random, 2000)));
    sql << QStringLiteral("COMMIT");
    connection.execute(sql.join(QStringLiteral(";\n")));
    baseline_.mergedAdditions = MergedAdditions;
}

void Fixtures::buildProtected()
{
    // Re-keys a copy of current from the current key to one made from the first password, and
    // stores that password as the start-up password.
    DurableFile::copy(current_, protected_);
    FileProtection::changeKey(protected_, DbPassword::current(), FileProtection::newKey(firstPassword()),
                              StartupPassword::stored(firstPassword()));
}

void Fixtures::buildCurrent()
{
    const QString key = DbPassword::current();
    Schema::createEmptyDatabase(current_, key);
    Connection connection;
    connection.open(current_, key);
    // The text fields go in by SQL, with explicit IDs 1 to 12.
    for (auto it = baseline_.records.cbegin(); it != baseline_.records.cend(); ++it)
        connection.execute(QStringLiteral("INSERT INTO Notes (ID, Description, Comment, Note, Link) "
                                  "VALUES (%1, %2, %3, %4, %5)")
                       .arg(it.key())
                       .arg(sqlText(it->description), sqlText(it->comment), sqlText(it->note),
                            sqlText(it->link)));
    // Long values go in through the recordsets, as the program stores them.
    Recordset notes;
    notes.open(QStringLiteral("Select * from Notes"), connection);
    // Each photo's row is found by ID and written as a blob, with its type and size set alongside.
    for (auto it = photoBytes_.cbegin(); it != photoBytes_.cend(); ++it) {
        notes.moveFirst();
        notes.find(QStringLiteral("ID=%1").arg(it.key()));
        QBuffer source;
        source.setData(*it);
        source.open(QIODevice::ReadOnly);
        notes.writeBlobFrom(notes.fieldIndex(QStringLiteral("Photo")), source, it->size());
        notes.setValue(QStringLiteral("PhotoType"), QStringLiteral("jpg"));
        notes.setValue(QStringLiteral("PhotoSize"), it->size());
        notes.update();
    }
    Recordset documents;
    documents.open(QStringLiteral("Select * from Documents"), connection);
    // Documents are added without IDs. RecID ties document n to record n, and its name is
    // documentn.bin.
    for (auto it = documentBytes_.cbegin(); it != documentBytes_.cend(); ++it) {
        documents.addNew();
        documents.setValue(QStringLiteral("RecID"), it.key());
        documents.setValue(QStringLiteral("Name"), QStringLiteral("document%1.bin").arg(it.key()));
        QBuffer source;
        source.setData(*it);
        source.open(QIODevice::ReadOnly);
        documents.writeBlobFrom(documents.fieldIndex(QStringLiteral("Data")), source, it->size());
        documents.setValue(QStringLiteral("DocSize"), it->size());
        documents.update();
        // The older file gives its documents the same keys.
        if (documents.value(QStringLiteral("ID")).toLongLong() != it.key())
            throw std::runtime_error("the documents did not get the expected keys");
    }
}

void Fixtures::buildOlder()
{
    const QString key = DbPassword::current();
    // Same records and documents, but photos and documents go inline as hex literals. Records
    // without a photo get NULL in all three photo columns.
    OlderLayout::createFileBeforeLongValues(older_, key);
    QStringList sql;
    for (auto it = baseline_.records.cbegin(); it != baseline_.records.cend(); ++it) {
        // value() gives an empty array for records 3 to 12, which have no photo.
        const QByteArray photo = photoBytes_.value(it.key());
        sql << QStringLiteral("INSERT INTO Notes (ID, Description, Comment, Note, Link, Photo, "
                              "PhotoType, PhotoSize) VALUES (%1, %2, %3, %4, %5, %6, %7, %8)")
                   .arg(it.key())
                   .arg(sqlText(it->description), sqlText(it->comment), sqlText(it->note),
                        sqlText(it->link), photo.isEmpty() ? QStringLiteral("NULL") : sqlBytes(photo),
                        photo.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("'jpg'"),
                        photo.isEmpty() ? QStringLiteral("NULL") : QString::number(photo.size()));
    }
    for (auto it = documentBytes_.cbegin(); it != documentBytes_.cend(); ++it)
        sql << QStringLiteral("INSERT INTO Documents (ID, RecID, Name, DocSize, Data) VALUES "
                              "(%1, %1, 'document%1.bin', %2, %3)")
                   .arg(it.key())
                   .arg(it->size())
                   .arg(sqlBytes(*it));
    // Stamps the options row as version 2009.1 and clears ReadOnlyProbe.
    sql << QStringLiteral("UPDATE Options SET versionStamp = '2009.1', ReadOnlyProbe = NULL");
    DatabaseFile file;
    file.open(older_, key);
    file.execute(sql.join(QStringLiteral(";\n")));
    // The rows go in under Link, and the column is then renamed FileLink.
    file.renameColumn(QStringLiteral("Notes"), QStringLiteral("Link"), QStringLiteral("FileLink"));
}

void Fixtures::prepare(Kind kind, const Folders &folders) const
{
    for (const QString &folder : {folders.data(), folders.inputs(), folders.backups()})
        QDir().mkpath(folder);
    // Upgrade starts from the older file, PasswordChange from the protected one, and every other
    // kind from current. Each is copied in as Larkspen.mdb.
    const QString &start = kind == Kind::Upgrade ? older_ : kind == Kind::PasswordChange ? protected_ : current_;
    DurableFile::copy(start, folders.data() + QStringLiteral("/Larkspen.mdb"));
    // A backup replaces the one made before; that one must stay whole until
    // the new one is complete.
    if (kind == Kind::Backup)
        DurableFile::copy(current_, folders.backup());
    // The merge source goes at the path the child gives to the merge prompt.
    if (kind == Kind::Merge)
        DurableFile::copy(mergeSource_, folders.mergeSource());
}

} // namespace Crash
