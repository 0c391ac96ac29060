#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Makes passwords and passphrases from an evenly spread random source
// (libsodium's randombytes_uniform: no modulo bias).
namespace PasswordGenerator {

struct Options
{
    bool passphrase = false;
    int length = 20; // characters of a password
    bool upper = true;
    bool lower = true;
    bool digits = true;
    bool symbols = true;
    bool avoidLookAlike = false; // no 0/O, 1/l/I, 5/S, 8/B, |, `
    int words = 5; // words of a passphrase
};

// A number in [0, bound), each as likely as the others.
using Uniform = std::function<quint32(quint32 bound)>;
Uniform systemRandom();

// The characters a password may take with these options.
QString alphabet(const Options &options);
// Every chosen set appears at least once (when the length allows it);
// throws std::invalid_argument when no set is chosen.
QString password(const Options &options, const Uniform &uniform);
QString passphrase(int words, const QStringList &wordList, const Uniform &uniform);
// Debian's word list (/usr/share/dict/words): its lower-case words of 3 to 8
// plain letters; empty when it is not installed.
QStringList systemWordList();

} // namespace PasswordGenerator
