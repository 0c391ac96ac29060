/*
 * Wraps zxcvbn's estimate of the guesses a password needs and sorts it into five bands, each a
 * power of ten.
 */
#include "PasswordStrength.h"

#include <zxcvbn.h>

#include <cmath>

namespace PasswordStrength {

double guessesLog2(const QString &password)
{
    // Empty text scores 0 bits without calling zxcvbn.
    if (password.isEmpty())
        return 0;
    const QByteArray utf8 = password.toUtf8();
    return ZxcvbnMatch(utf8.constData(), nullptr, nullptr);
}

int level(double log2Guesses)
{
    // The usual bands: 10^3, 10^6, 10^8 and 10^10 guesses.
    const double decimal = log2Guesses * std::log10(2.0);
    // For example, 20 bits is 10^6.02, which is level 2, and 40 bits is 10^12.04, which is level
    // 4.
    return decimal < 3 ? 0 : decimal < 6 ? 1 : decimal < 8 ? 2 : decimal < 10 ? 3 : 4;
}

QString describe(double log2Guesses)
{
    static const char *const names[] = {"very weak", "weak", "fair", "strong", "very strong"};
    // Rounded down: 40 bits is shown as about 10^12.
    const int exponent = int(std::floor(log2Guesses * std::log10(2.0)));
    return QStringLiteral("about 10^%1 guesses: %2").arg(exponent).arg(QLatin1String(names[level(log2Guesses)]));
}

} // namespace PasswordStrength
