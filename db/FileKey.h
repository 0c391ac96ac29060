#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// The key a database file is opened with: either a password the cipher
// derives the page key from itself (the database key of the settings), or
// a page key derived here from the start-up password (see derive()).
//
// The bytes live in memory the system keeps out of swap, behind guard
// pages, and are wiped when the last copy of the key goes. Copies share
// one buffer.
class FileKey
{
public:
    // The size of a file's salt: the first bytes of every encrypted file.
    static constexpr int SaltSize = 16;

    // No key: a plain, unencrypted file.
    FileKey();
    // A password the cipher derives the page key from, with the file's salt.
    // Its UTF-8 bytes are made straight in locked memory.
    FileKey(const QString &password); // NOLINT: a password is a key
    FileKey(const char *password) : FileKey(QString::fromUtf8(password)) {} // NOLINT
    // A key already in the cipher's raw form ("x'…'").
    static FileKey raw(const QByteArray &text);

    // The page key for `password` and the file salt `salt`, derived with
    // Argon2id. The result names the salt too, so a file created with it
    // (a compacted copy, a re-keyed copy) gets that salt and opens again
    // with the same password. Throws std::runtime_error when memory is short.
    static FileKey derive(const QString &password, const QByteArray &salt);
    // Fresh random bytes for a new protected file.
    static QByteArray newSalt();
    // The salt of the file at path, or empty when it holds none.
    static QByteArray saltOf(const QString &path);

    bool isEmpty() const { return size() == 0; }
    // In the cipher's raw form: derived here, or given so.
    bool isRaw() const;
    // The key as the cipher takes it (PRAGMA key, ATTACH … KEY).
    const char *data() const;
    int size() const;
    QByteArray bytes() const { return QByteArray::fromRawData(data(), size()); }

    bool operator==(const FileKey &other) const;

private:
    struct Secret;
    static FileKey fromBytes(const char *bytes, qsizetype size);

    std::shared_ptr<Secret> secret_;
};
