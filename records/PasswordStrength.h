#pragma once

#include <QString>

// How hard a password is to guess, as zxcvbn estimates it: the base-2
// logarithm of the guesses an attacker needs. Computed here only, never
// sent or written anywhere.
namespace PasswordStrength {

double guessesLog2(const QString &password);
// 0 (very weak) to 4 (very strong), by the guesses it takes.
int level(double log2Guesses);
// "about 10^12 guesses: strong", for the person.
QString describe(double log2Guesses);

} // namespace PasswordStrength
