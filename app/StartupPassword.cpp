#include "StartupPassword.h"

#include <sodium.h>

#include <QByteArray>
#include <stdexcept>

namespace {

const QByteArray hashPrefix = QByteArrayLiteral("$argon2");

bool sodiumReady()
{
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
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()),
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
    if (!sodiumReady())
        return false;
    const QByteArray utf8 = typed.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(),
                                    quint64(utf8.size())) == 0;
}
