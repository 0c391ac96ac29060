#pragma once

// The operations the crash bench cuts short, and the lines a child sends
// its parent about them.

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace Crash {

// PasswordSet protects a file with a start-up password; PasswordChange
// changes the password of a protected file or removes it. Both re-key the file.
// Merge merges another copy of the database (Utilities > Merge DataBase…).
enum class Kind {
    RecordSave,
    DocumentStore,
    DocumentDelete,
    PictureStore,
    Compaction,
    Backup,
    Upgrade,
    PasswordSet,
    PasswordChange,
    Merge
};
constexpr std::array<Kind, 10> allKinds = {Kind::RecordSave,  Kind::DocumentStore, Kind::DocumentDelete,
                                           Kind::PictureStore, Kind::Compaction,   Kind::Backup,
                                           Kind::Upgrade,      Kind::PasswordSet,  Kind::PasswordChange,
                                           Kind::Merge};

inline bool changesKey(Kind kind) { return kind == Kind::PasswordSet || kind == Kind::PasswordChange; }

// The start-up password a protected fixture has, and the one it is changed to.
inline QString firstPassword() { return QStringLiteral("Crash test 1 – ünïcode"); }
inline QString secondPassword() { return QStringLiteral("crash test 2"); }

// "record_save", "document_store", …
const char *kindName(Kind kind);
std::optional<Kind> kindFromName(const QString &name);

// The folders of one iteration: the program's folder, the files the child
// stores from, and the folder its backups go to.
struct Folders
{
    QString root;
    QString data() const { return root + QStringLiteral("/data"); }
    QString inputs() const { return root + QStringLiteral("/inputs"); }
    QString backups() const { return root + QStringLiteral("/backups"); }
    QString backup() const { return backups() + QStringLiteral("/Larkspen.mdb"); }
    QString mergeSource() const { return inputs() + QStringLiteral("/merge source.mdb"); }
};

// One line from the child: a word and its fields. Texts travel as base64 of
// their UTF-8, so any value (line breaks, blanks) fits on one line.
struct Report
{
    QByteArray word;
    QList<QByteArray> fields;

    QString text(int i) const { return QString::fromUtf8(QByteArray::fromBase64(fields.value(i))); }
    qint64 number(int i) const { return fields.value(i).toLongLong(); }

    static Report parse(const QByteArray &line);
    static QByteArray encode(const QString &text) { return text.toUtf8().toBase64(); }
};

// A record's checked columns.
struct RecordValue
{
    QString description;
    QString comment;
    QString note;
    QString link;
    bool operator==(const RecordValue &) const = default;
};

// Hex SHA-256 of bytes.
QByteArray digest(const QByteArray &bytes);

} // namespace Crash
