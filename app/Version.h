#pragma once

#include <QString>

// The program's name, version and maker as shown to the user.
namespace Version {

constexpr int major = 2011;
constexpr int minor = 1;
constexpr int revision = 1;

inline QString productName() { return QStringLiteral("Larkspen Vorel"); }
inline QString makerName() { return QStringLiteral("Kelbrook Crafts"); }
inline QString text() { return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(revision); }

} // namespace Version
