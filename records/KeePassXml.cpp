/*
 * Reads a KeePassXC or KeePass 2 XML export in one pass with a streaming XML reader and turns it
 * into ImportedRecords. Reader::read walks the root element's Meta and Root children. Meta's
 * Binaries fill a table of attachment bytes keyed by ID, while Root's groups recurse and keep the
 * current group path on a stack that each entry takes as its Category. Entries that refer to a
 * binary by ID are kept as pending and joined with the table only after the whole file is read, so
 * it does not matter whether Meta comes before or after Root. Every failure throws a runtime_error
 * naming the reader's current line.
 */
#include "KeePassXml.h"

#include "GzipStream.h"
#include "db/Connection.h"

#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>

#include <stdexcept>

namespace {

// The entry strings that have a place, and the column each fills.
const QHash<QString, QString> &placedStrings()
{
    // Keys compare case-sensitively, so a string keyed "title" is not placed and is counted as
    // having no place.
    static const QHash<QString, QString> map = {
        {QStringLiteral("Title"), QStringLiteral("Description")},
        {QStringLiteral("UserName"), QStringLiteral("UserID")},
        {QStringLiteral("Password"), QStringLiteral("Pwd")},
        {QStringLiteral("URL"), QStringLiteral("Link")},
        {QStringLiteral("Notes"), QStringLiteral("Note")}};
    return map;
}

// Groups nest this deep at most: far more than anyone files logins in, and
// few enough that the reader's recursion stays small.
constexpr int MaxGroupDepth = 1000;

// One Reader reads one file: read() moves out_ away, so it is meant to be called once.
class Reader
{
public:
    // progress_ keeps a reference to `progress`, so the caller's function must outlive the Reader.
    Reader(QIODevice &file, const ImportProgress &progress) : xml_(&file), progress_(progress) {}

    ImportedRecords read()
    {
        // readNextStartElement passes over the prolog, comments and any document type declaration,
        // so the first start element must be KeePassFile.
        if (!xml_.readNextStartElement() || xml_.name() != QLatin1String("KeePassFile"))
            fail(QStringLiteral("it is not a KeePassXC XML export"));
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("Meta"))
                meta();
            else if (xml_.name() == QLatin1String("Root"))
                root();
            else
                xml_.skipCurrentElement();
        }
        // The loop above also stops at malformed XML, and this check tells that case apart from a
        // normal end of the document.
        if (xml_.hasError())
            fail(xml_.errorString());
        // This runs last because a reference may be met before the Meta element that holds its
        // bytes.
        resolveAttachments();
        return std::move(out_);
    }

private:
    [[noreturn]] void fail(const QString &why)
    {
        throw std::runtime_error(QStringLiteral("The file cannot be read: %1 (line %2).")
                                     .arg(why)
                                     .arg(xml_.lineNumber())
                                     .toStdString());
    }

    // Each child of Binaries is one binary keyed by its ID attribute; a later duplicate ID
    // replaces the earlier one, as QHash::insert does.
    void meta()
    {
        while (xml_.readNextStartElement()) {
            if (xml_.name() != QLatin1String("Binaries")) {
                xml_.skipCurrentElement();
                continue;
            }
            while (xml_.readNextStartElement()) {
                const QString id = xml_.attributes().value(QLatin1String("ID")).toString();
                binaries_.insert(id, attachmentBytes());
            }
        }
    }

    // Only Group children are read, each at depth 0, so a file with several top-level groups gives
    // entries from all of them.
    void root()
    {
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("Group"))
                group(0);
            else
                xml_.skipCurrentElement(); // deleted objects
        }
    }

    // The database's own root group (depth 0) gives no part of the path.
    void group(int depth)
    {
        // The root group is depth 0, so groups down to depth 999 are read; the next level fails
        // before recursing further.
        if (depth == MaxGroupDepth)
            fail(QStringLiteral("its groups are nested more than %L1 deep").arg(MaxGroupDepth));
        bool named = false;
        while (xml_.readNextStartElement()) {
            const auto name = xml_.name();
            // The path holds only the names read so far, so an entry that comes before its group's
            // Name element gets the parent's path.
            if (name == QLatin1String("Name") && depth > 0) {
                path_.append(xml_.readElementText());
                named = true;
            } else if (name == QLatin1String("Entry")) {
                entry();
            } else if (name == QLatin1String("Group")) {
                group(depth + 1);
            } else {
                xml_.skipCurrentElement();
            }
        }
        // Pops only the name this group pushed, which leaves the parent's path in place for its
        // later siblings.
        if (named)
            path_.removeLast();
    }

    void entry()
    {
        ImportedRecord record;
        // Group names join with '/': Banking, then Online below it, gives "Banking/Online";
        // entries directly in the root group get an empty Category.
        record.set(QStringLiteral("Category"), path_.join(QLatin1Char('/')));
        QStringList unplaced;
        QList<std::pair<QString, QString>> references; // attachment name, binary ID
        while (xml_.readNextStartElement()) {
            const auto name = xml_.name();
            if (name == QLatin1String("String")) {
                const auto [key, value] = keyAndValue();
                const QString column = placedStrings().value(key);
                // A placed key fills its column even with an empty value; any other key is counted
                // only when it carries a value.
                if (!column.isEmpty())
                    record.set(column, value);
                else if (!value.isEmpty())
                    unplaced << key;
            } else if (name == QLatin1String("Binary")) {
                binary(record, references);
            } else if (name == QLatin1String("Times")) {
                record.expires = expiry();
            } else if (name == QLatin1String("Tags")) {
                if (!xml_.readElementText().isEmpty())
                    unplaced << QStringLiteral("Tags");
            } else if (name == QLatin1String("History")) {
                // History is counted when it holds at least one child element; an empty History
                // element is not counted.
                bool any = false;
                while (xml_.readNextStartElement()) {
                    any = true;
                    xml_.skipCurrentElement();
                }
                if (any)
                    unplaced << QStringLiteral("History");
            } else {
                xml_.skipCurrentElement();
            }
        }
        // Each name in this list adds one to that field's count in out_.unplaced.
        for (const QString &field : unplaced)
            out_.noPlace(field);
        // The index is taken before the append below, so it is the position this record will have.
        for (const auto &[attachment, id] : references)
            pending_.append({int(out_.records.size()), attachment, id});
        out_.records.append(std::move(record));
        // Progress is asked every 256 records, e.g. at 256 and at 512, with the count so far; a
        // false answer stops the whole import.
        if (out_.records.size() % 256 == 0 && progress_ && !progress_(int(out_.records.size())))
            throw ImportCancelled();
    }

    // A missing Key or Value comes back empty; when one repeats, the last one wins.
    std::pair<QString, QString> keyAndValue()
    {
        QString key, value;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("Key"))
                key = xml_.readElementText();
            else if (xml_.name() == QLatin1String("Value"))
                value = xml_.readElementText();
            else
                xml_.skipCurrentElement();
        }
        return {key, value};
    }

    // An attachment refers to Meta's binaries, or holds its bytes itself.
    void binary(ImportedRecord &record, QList<std::pair<QString, QString>> &references)
    {
        QString key;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("Key")) {
                key = xml_.readElementText();
            } else if (xml_.name() == QLatin1String("Value")) {
                const QString ref = xml_.attributes().value(QLatin1String("Ref")).toString();
                // A Ref attribute defers the bytes to resolveAttachments, so the element's own
                // content is skipped.
                if (!ref.isEmpty()) {
                    references.append({key, ref});
                    xml_.skipCurrentElement();
                } else {
                    // Inline bytes are read and size-checked right here; the name is set
                    // afterwards because attachmentBytes leaves it empty.
                    ImportedRecord::Attachment a = attachmentBytes();
                    a.name = key;
                    record.attachments.append(std::move(a));
                }
            } else {
                xml_.skipCurrentElement();
            }
        }
    }

    // The bytes of the element at hand, as the file holds them (gzip-packed
    // when it says Compressed): they are unpacked only as they are stored.
    // Their unpacked size is found here, so one that no document can hold
    // is refused before anything is stored.
    ImportedRecord::Attachment attachmentBytes()
    {
        ImportedRecord::Attachment a;
        // Only the exact text True marks the bytes as gzip-packed.
        a.packed = xml_.attributes().value(QLatin1String("Compressed")) == QLatin1String("True");
        a.bytes = QByteArray::fromBase64(xml_.readElementText().toLatin1());
        try {
            // The document limit is passed to GzipStream::unpackedSize, and any runtime_error from
            // it becomes a fail() that carries the line number.
            a.size = a.packed ? GzipStream::unpackedSize(a.bytes, Connection::maxLongBinarySize()) : a.bytes.size();
        } catch (const std::runtime_error &e) {
            fail(QString::fromUtf8(e.what()));
        }
        // A negative size is refused with the same message as one over the limit.
        if (a.size < 0 || a.size > Connection::maxLongBinarySize())
            fail(QStringLiteral("an attachment unpacks to more than %L1 bytes, the most a stored document holds")
                     .arg(Connection::maxLongBinarySize()));
        return a;
    }

    QDateTime expiry()
    {
        QDateTime at;
        bool expires = false;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("ExpiryTime"))
                at = QDateTime::fromString(xml_.readElementText(), Qt::ISODate);
            else if (xml_.name() == QLatin1String("Expires"))
                expires = xml_.readElementText().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
            else
                xml_.skipCurrentElement();
        }
        // The date counts only when Expires is "true" in any letter case; an ExpiryTime that does
        // not parse as an ISO date gives an invalid QDateTime, which means no reminder.
        return expires ? at : QDateTime();
    }

    void resolveAttachments()
    {
        // Each reference gets its own Attachment copied from the table and named by the entry's
        // Key, so one binary can serve several entries.
        for (const Pending &p : pending_) {
            const auto found = binaries_.constFind(p.id);
            // A Ref whose ID no Binaries child supplied stops the import and names the missing
            // attachment.
            if (found == binaries_.constEnd())
                throw std::runtime_error(QStringLiteral("The file cannot be read: the attachment "
                                                        "\"%1\" is missing from it.")
                                             .arg(p.name)
                                             .toStdString());
            ImportedRecord::Attachment a = *found;
            a.name = p.name;
            out_.records[p.record].attachments.append(std::move(a));
        }
    }

    // record is an index into out_.records, which only grows while reading, so it stays valid
    // until resolveAttachments uses it.
    struct Pending
    {
        int record;
        QString name;
        QString id;
    };

    // The XML reader pulls directly from the device, so the file is never held as one whole
    // string.
    QXmlStreamReader xml_;
    const ImportProgress &progress_;
    ImportedRecords out_;
    QStringList path_;
    // Binaries from Meta keyed by their ID attribute; they are only looked up once the file has
    // been read.
    QHash<QString, ImportedRecord::Attachment> binaries_;
    // References to those binaries, in the order their entries were read.
    QList<Pending> pending_;
};

} // namespace

// Skips a UTF-8 byte-order mark and then leading white space; any file whose next byte is '<' is
// accepted, and read() reports it when it turns out not to be an export.
bool KeePassXml::recognises(const QByteArray &head)
{
    QByteArrayView text(head);
    if (text.startsWith("\xef\xbb\xbf"))
        text = text.sliced(3);
    return text.trimmed().startsWith('<');
}

ImportedRecords KeePassXml::read(QIODevice &file, const ImportProgress &progress)
{
    // The Reader here is a temporary, so the reference it keeps to `progress` stays valid for the
    // whole read.
    return Reader(file, progress).read();
}
