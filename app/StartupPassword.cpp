/*
 * Turns a start-up password into a stored value and checks typed text against it, using
 * libsodium's Argon2 password hashing. An empty password is stored as a null value, and isSet
 * treats null or empty text as no password, which only empty text matches. Stored values that
 * start with the hash prefix are verified with crypto_pwhash_str_verify; any other stored value is
 * compared as plain text.
 */
#include "StartupPassword.h"

#include "db/FileKey.h"

#include <sodium.h>

#include <QByteArray>
#include <stdexcept>

namespace {

const QByteArray hashPrefix = QByteArrayLiteral("$argon2");

bool sodiumReady()
{
    // sodium_init runs once, on first use; later calls reuse its result.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

QVariant StartupPassword::stored(const QString &password)
{
    if (password.isEmpty())
        return QVariant();
    if (!sodiumReady())
        throw std::runtime_error("The password library could not start.");
    const FileKey utf8(password); // the typed bytes, in locked memory
    char out[crypto_pwhash_STRBYTES];
    // The output string holds the algorithm, its parameters and the salt, so checking it later
    // needs nothing else.
    if (crypto_pwhash_str(out, utf8.data(), quint64(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("Not enough memory to protect the password.");
    return QString::fromLatin1(out);
}

bool StartupPassword::isSet(const QVariant &storedValue)
{
    return !storedValue.isNull() && !storedValue.toString().isEmpty();
}

bool StartupPassword::matches(const QVariant &storedValue, const QString &typed)
{
    if (!isSet(storedValue))
        return typed.isEmpty();
    const QByteArray stored = storedValue.toString().toUtf8();
    if (!stored.startsWith(hashPrefix))
        return storedValue.toString() == typed; // written by an older version
    // If the library cannot start, a hashed password never matches.
    if (!sodiumReady())
        return false;
    const FileKey utf8(typed); // the typed bytes, in locked memory
    return crypto_pwhash_str_verify(stored.constData(), utf8.data(),
                                    quint64(utf8.size())) == 0;
}
