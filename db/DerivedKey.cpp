#include "DerivedKey.h"

#include "Sqlite.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <openssl/evp.h>

namespace {

// The first bytes of an encrypted file are its salt.
constexpr qint64 SaltSize = 16;
constexpr int KeySize = 32;

QMutex lock;
QHash<QByteArray, QByteArray> keys; // salt, password digest and settings → raw key

QString pragmaText(sqlite3 *db, const char *name)
{
    Sqlite::Statement pragma(db, QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
    return pragma.step() ? pragma.column(0).toString() : QString();
}

const EVP_MD *digestNamed(const QString &algorithm)
{
    if (algorithm == QLatin1String("PBKDF2_HMAC_SHA512"))
        return EVP_sha512();
    if (algorithm == QLatin1String("PBKDF2_HMAC_SHA256"))
        return EVP_sha256();
    if (algorithm == QLatin1String("PBKDF2_HMAC_SHA1"))
        return EVP_sha1();
    return nullptr;
}

// The raw key ("x'…'") for `secret` and `salt` with the derivation settings
// `db` would apply; derived once per process. Empty where the settings are
// not known here.
QByteArray derived(sqlite3 *db, const QByteArray &secret, const QByteArray &salt)
{
    const int rounds = pragmaText(db, "cipher_default_kdf_iter").toInt();
    const QString algorithm = pragmaText(db, "cipher_default_kdf_algorithm");
    const EVP_MD *digest = digestNamed(algorithm);
    if (rounds <= 0 || !digest)
        return {};

    const QByteArray id = salt + QCryptographicHash::hash(secret, QCryptographicHash::Sha256)
                          + QByteArray::number(rounds) + algorithm.toLatin1();
    {
        QMutexLocker locked(&lock);
        const auto known = keys.constFind(id);
        if (known != keys.cend())
            return *known;
    }
    unsigned char key[KeySize];
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), rounds, digest, KeySize, key)
        != 1)
        return {};
    const QByteArray raw = "x'" + QByteArray(reinterpret_cast<const char *>(key), KeySize).toHex() + '\'';
    OPENSSL_cleanse(key, sizeof key);
    QMutexLocker locked(&lock);
    keys.insert(id, raw);
    return raw;
}

} // namespace

QByteArray DerivedKey::rawKey(sqlite3 *db, const QString &path, const FileKey &password)
{
    if (password.isEmpty() || password.isRaw())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray salt = file.read(SaltSize);
    if (salt.size() != SaltSize)
        return {};
    return derived(db, password.bytes(), salt);
}

FileKey DerivedKey::forNewFile(sqlite3 *db, const FileKey &password)
{
    if (password.isEmpty() || password.isRaw())
        return password;
    const QByteArray salt = FileKey::newSalt();
    const QByteArray raw = derived(db, password.bytes(), salt);
    if (raw.isEmpty())
        return password;
    // x'<key in hex><salt in hex>': the new file takes that salt.
    return FileKey::raw(raw.chopped(1) + salt.toHex() + '\'');
}
