#include "FileKey.h"

#include <QFile>
#include <QStringEncoder>

#include <sodium.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace {

constexpr int PageKeySize = 32;

// Argon2id at three passes over 128 MiB: about half a second of one core
// once per run, which a guesser pays for every password tried, and the
// memory makes guessing on graphics cards no cheaper. Files name no
// settings of their own, so these stay as long as files made with them.
constexpr unsigned long long Passes = 3;
constexpr size_t Memory = size_t(128) << 20;

void requireSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("The password library could not start.");
}

} // namespace

// Bytes in locked memory, wiped on release.
struct FileKey::Secret
{
    explicit Secret(size_t n) : size(n)
    {
        requireSodium();
        bytes = static_cast<char *>(sodium_malloc(n ? n : 1));
        if (!bytes)
            throw std::bad_alloc();
    }
    ~Secret() { sodium_free(bytes); } // wipes before it frees
    Secret(const Secret &) = delete;
    Secret &operator=(const Secret &) = delete;

    char *bytes = nullptr;
    size_t size = 0;
};

FileKey::FileKey() = default;

FileKey::FileKey(const QString &password)
{
    if (password.isEmpty())
        return;
    auto utf8 = std::make_shared<Secret>(size_t(QStringEncoder(QStringEncoder::Utf8).requiredSpace(password.size())));
    QStringEncoder encoder(QStringEncoder::Utf8);
    utf8->size = size_t(encoder.appendToBuffer(utf8->bytes, password) - utf8->bytes);
    secret_ = std::move(utf8);
}

FileKey FileKey::raw(const QByteArray &text)
{
    return fromBytes(text.constData(), text.size());
}

FileKey FileKey::fromBytes(const char *bytes, qsizetype size)
{
    FileKey key;
    if (size > 0) {
        key.secret_ = std::make_shared<Secret>(size_t(size));
        std::memcpy(key.secret_->bytes, bytes, size_t(size));
    }
    return key;
}

FileKey FileKey::derive(const QString &password, const QByteArray &salt)
{
    requireSodium();
    if (salt.size() != SaltSize)
        throw std::invalid_argument("A file salt has 16 bytes.");
    static_assert(SaltSize == crypto_pwhash_SALTBYTES);
    // The password's bytes are made in locked memory too.
    const FileKey utf8(password);
    Secret pageKey(PageKeySize);
    const int rc = crypto_pwhash(reinterpret_cast<unsigned char *>(pageKey.bytes), PageKeySize, utf8.data(),
                                 quint64(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                                 Passes, Memory, crypto_pwhash_ALG_ARGON2ID13);
    if (rc != 0)
        throw std::runtime_error("Not enough memory to derive the database key from the password.");

    // The cipher's raw form with its salt: x'<key in hex><salt in hex>'.
    const size_t hexKey = 2 * PageKeySize, hexSalt = 2 * SaltSize;
    auto text = std::make_shared<Secret>(3 + hexKey + hexSalt);
    char *out = text->bytes;
    out[0] = 'x';
    out[1] = '\'';
    // sodium_bin2hex writes a closing zero, so each part is written before the next.
    sodium_bin2hex(out + 2, hexKey + 1, reinterpret_cast<const unsigned char *>(pageKey.bytes), PageKeySize);
    sodium_bin2hex(out + 2 + hexKey, hexSalt + 1, reinterpret_cast<const unsigned char *>(salt.constData()),
                   SaltSize);
    out[2 + hexKey + hexSalt] = '\'';
    FileKey key;
    key.secret_ = std::move(text);
    return key;
}

QByteArray FileKey::newSalt()
{
    requireSodium();
    QByteArray salt(SaltSize, Qt::Uninitialized);
    randombytes_buf(salt.data(), SaltSize);
    return salt;
}

QByteArray FileKey::saltOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray salt = file.read(SaltSize);
    return salt.size() == SaltSize ? salt : QByteArray();
}

bool FileKey::isRaw() const
{
    return size() > 3 && data()[0] == 'x' && data()[1] == '\'' && data()[size() - 1] == '\'';
}

const char *FileKey::data() const
{
    return secret_ ? secret_->bytes : "";
}

int FileKey::size() const
{
    return secret_ ? int(secret_->size) : 0;
}

bool FileKey::operator==(const FileKey &other) const
{
    return size() == other.size() && (size() == 0 || sodium_memcmp(data(), other.data(), size_t(size())) == 0);
}
