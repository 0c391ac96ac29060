#pragma once

#include <QString>

// The key every copy of the program's database is encrypted with.
//
// It is read from the user's settings (INI format, user scope): organisation
// "Kelbrook Crafts", application "LarkspenVorel", key "Database/Password";
// on Linux that is ~/.config/Kelbrook Crafts/LarkspenVorel.ini, section
// [Database], entry Password=. When the entry is absent the built-in
// default applies, so existing databases keep opening. Changing the entry
// only tells the program which key to use; it does not re-key a file.
namespace DbPassword {

// The twelve-digit default the program always shipped with.
QString defaultValue();

// The setting's value, or defaultValue() when it is not set.
QString current();

} // namespace DbPassword
