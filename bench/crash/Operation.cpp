/*
 * Maps operation kinds to the names a child gets on its command line and back, splits a child's
 * report line into a word and its fields, and gives the hex SHA-256 used to compare stored bytes.
 */
#include "Operation.h"

#include <QCryptographicHash>

namespace Crash {

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::RecordSave: return "record_save";
    case Kind::DocumentStore: return "document_store";
    case Kind::DocumentDelete: return "document_delete";
    case Kind::PictureStore: return "picture_store";
    case Kind::Compaction: return "compaction";
    case Kind::Backup: return "backup";
    case Kind::Upgrade: return "upgrade";
    case Kind::PasswordSet: return "password_set";
    case Kind::PasswordChange: return "password_change";
    case Kind::Merge: return "merge";
    }
    return "";
}

std::optional<Kind> kindFromName(const QString &name)
{
    for (Kind kind : allKinds)
        if (name == QLatin1String(kindName(kind)))
            return kind;
    return std::nullopt;
}

Report Report::parse(const QByteArray &line)
{
    // Splitting on single blanks turns an empty line into one empty part, so takeFirst has an
    // element and the word comes out empty.
    QList<QByteArray> parts = line.trimmed().split(' ');
    Report report;
    report.word = parts.takeFirst();
    report.fields = parts;
    return report;
}

QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace Crash
