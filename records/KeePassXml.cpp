#include "KeePassXml.h"

#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>

#include <stdexcept>

#include <zlib.h>

namespace {

// The entry strings that have a place, and the column each fills.
const QHash<QString, QString> &placedStrings()
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("Title"), QStringLiteral("Description")},
        {QStringLiteral("UserName"), QStringLiteral("UserID")},
        {QStringLiteral("Password"), QStringLiteral("Pwd")},
        {QStringLiteral("URL"), QStringLiteral("Link")},
        {QStringLiteral("Notes"), QStringLiteral("Note")}};
    return map;
}

QByteArray gunzip(const QByteArray &packed)
{
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        throw std::runtime_error("cannot unpack an attachment");
    QByteArray out;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    zs.avail_in = uInt(packed.size());
    char buffer[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("an attachment is damaged");
    return out;
}

class Reader
{
public:
    Reader(QIODevice &file, const ImportProgress &progress) : xml_(&file), progress_(progress) {}

    ImportedRecords read()
    {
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
        if (xml_.hasError())
            fail(xml_.errorString());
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

    void meta()
    {
        while (xml_.readNextStartElement()) {
            if (xml_.name() != QLatin1String("Binaries")) {
                xml_.skipCurrentElement();
                continue;
            }
            while (xml_.readNextStartElement()) {
                const QString id = xml_.attributes().value(QLatin1String("ID")).toString();
                const bool compressed = xml_.attributes().value(QLatin1String("Compressed")) == QLatin1String("True");
                QByteArray bytes = QByteArray::fromBase64(xml_.readElementText().toLatin1());
                binaries_.insert(id, compressed ? gunzip(bytes) : bytes);
            }
        }
    }

    void root()
    {
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("Group"))
                group(true);
            else
                xml_.skipCurrentElement(); // deleted objects
        }
    }

    // The database's own root group gives no part of the path.
    void group(bool isRoot)
    {
        bool named = false;
        while (xml_.readNextStartElement()) {
            const auto name = xml_.name();
            if (name == QLatin1String("Name") && !isRoot) {
                path_.append(xml_.readElementText());
                named = true;
            } else if (name == QLatin1String("Entry")) {
                entry();
            } else if (name == QLatin1String("Group")) {
                group(false);
            } else {
                xml_.skipCurrentElement();
            }
        }
        if (named)
            path_.removeLast();
    }

    void entry()
    {
        ImportedRecord record;
        record.set(QStringLiteral("Category"), path_.join(QLatin1Char('/')));
        QStringList unplaced;
        QList<std::pair<QString, QString>> references; // attachment name, binary ID
        while (xml_.readNextStartElement()) {
            const auto name = xml_.name();
            if (name == QLatin1String("String")) {
                const auto [key, value] = keyAndValue();
                const QString column = placedStrings().value(key);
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
        for (const QString &field : unplaced)
            out_.noPlace(field);
        for (const auto &[attachment, id] : references)
            pending_.append({int(out_.records.size()), attachment, id});
        out_.records.append(std::move(record));
        if (out_.records.size() % 256 == 0 && progress_ && !progress_(int(out_.records.size())))
            throw ImportCancelled();
    }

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
                const bool compressed = xml_.attributes().value(QLatin1String("Compressed")) == QLatin1String("True");
                const QByteArray inline_ = QByteArray::fromBase64(xml_.readElementText().toLatin1());
                if (!ref.isEmpty())
                    references.append({key, ref});
                else
                    record.attachments.append({key, compressed ? gunzip(inline_) : inline_});
            } else {
                xml_.skipCurrentElement();
            }
        }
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
        return expires ? at : QDateTime();
    }

    void resolveAttachments()
    {
        for (const Pending &p : pending_) {
            const auto found = binaries_.constFind(p.id);
            if (found == binaries_.constEnd())
                throw std::runtime_error(QStringLiteral("The file cannot be read: the attachment "
                                                        "\"%1\" is missing from it.")
                                             .arg(p.name)
                                             .toStdString());
            out_.records[p.record].attachments.append({p.name, *found});
        }
    }

    struct Pending
    {
        int record;
        QString name;
        QString id;
    };

    QXmlStreamReader xml_;
    const ImportProgress &progress_;
    ImportedRecords out_;
    QStringList path_;
    QHash<QString, QByteArray> binaries_;
    QList<Pending> pending_;
};

} // namespace

bool KeePassXml::recognises(const QByteArray &head)
{
    return head.contains("<KeePassFile");
}

ImportedRecords KeePassXml::read(QIODevice &file, const ImportProgress &progress)
{
    return Reader(file, progress).read();
}
