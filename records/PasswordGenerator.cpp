/*
 * Builds character sets from Options and draws every character or word through a Uniform source,
 * which the program fills from libsodium and a caller may replace. password() draws from the
 * joined sets and redraws until each chosen set appears. passphrase() joins words picked from a
 * list with hyphens, and systemWordList() supplies that list.
 */
#include "PasswordGenerator.h"

#include <QFile>
#include <QRegularExpression>

#include <sodium.h>
#include <stdexcept>

namespace PasswordGenerator {

namespace {

const QString upperSet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString lowerSet = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString digitSet = QStringLiteral("0123456789");
const QString symbolSet = QStringLiteral("!#$%&()*+,-./:;<=>?@[]^_{|}~`");
// With avoidLookAlike on these are taken out of every set: upper case loses O, I, S and B (22
// left), lower case loses l (25), digits lose 0, 1, 5 and 8 (6), and symbols lose | and ` (27).
const QString lookAlike = QStringLiteral("0O1lI5S8B|`");

QString without(QString set, bool avoid)
{
    if (avoid)
        for (QChar c : lookAlike)
            set.remove(c);
    return set;
}

// Sets come in a fixed order and only when chosen, and alphabet() and password() both use this, so
// their characters agree.
QList<QString> chosenSets(const Options &o)
{
    QList<QString> sets;
    if (o.upper)
        sets << without(upperSet, o.avoidLookAlike);
    if (o.lower)
        sets << without(lowerSet, o.avoidLookAlike);
    if (o.digits)
        sets << without(digitSet, o.avoidLookAlike);
    if (o.symbols)
        sets << without(symbolSet, o.avoidLookAlike);
    return sets;
}

} // namespace

Uniform systemRandom()
{
    return [](quint32 bound) { return quint32(randombytes_uniform(bound)); };
}

QString alphabet(const Options &options)
{
    return chosenSets(options).join(QString());
}

QString password(const Options &options, const Uniform &uniform)
{
    const QList<QString> sets = chosenSets(options);
    const QString all = sets.join(QString());
    if (all.isEmpty())
        throw std::invalid_argument("Choose at least one kind of character.");
    // Clamped to 1–1024 whatever the options hold.
    const int length = std::clamp(options.length, 1, 1024);
    // Drawn again until every chosen set shows: each such password is as likely as any other.
    for (;;) {
        QString result;
        for (int i = 0; i < length; ++i)
            result += all.at(int(uniform(quint32(all.size()))));
        // When the length is less than the number of sets, e.g. 3 characters with 4 sets, no draw
        // could hold every set, so any draw is taken.
        const bool complete = length < sets.size() || std::all_of(sets.cbegin(), sets.cend(), [&](const QString &set) {
            return std::any_of(result.cbegin(), result.cend(), [&](QChar c) { return set.contains(c); });
        });
        if (complete)
            return result;
    }
}

QString passphrase(int words, const QStringList &wordList, const Uniform &uniform)
{
    if (wordList.isEmpty())
        throw std::invalid_argument("No word list is installed (/usr/share/dict/words).");
    QStringList chosen;
    // The count is clamped to 1–64; words may repeat because each pick is independent.
    for (int i = 0; i < std::clamp(words, 1, 64); ++i)
        chosen << wordList.at(int(uniform(quint32(wordList.size()))));
    return chosen.join(QLatin1Char('-'));
}

QStringList systemWordList()
{
    QFile file(QStringLiteral("/usr/share/dict/words"));
    QStringList words;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return words;
    static const QRegularExpression plain(QStringLiteral("^[a-z]{3,8}$"));
    // Lines are trimmed and read as Latin-1; only 3 to 8 lower-case ASCII letters pass, so
    // capitalised, apostrophe and accented entries are dropped.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString word = QString::fromLatin1(line.trimmed());
        if (plain.match(word).hasMatch())
            words << word;
    }
    // Keeps the first of each repeated word.
    words.removeDuplicates();
    return words;
}

} // namespace PasswordGenerator
