#include "DbPassword.h"

#include <QSettings>

QString DbPassword::defaultValue()
{
    return QStringLiteral("306413064730");
}

QString DbPassword::current()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                       QStringLiteral("Kelbrook Crafts"), QStringLiteral("LarkspenVorel"));
    const QVariant value = settings.value(QStringLiteral("Database/Password"));
    // An entry that is present but empty would mean an unencrypted file;
    // that is never what the program wants, so it falls back as well.
    const QString text = value.toString();
    return text.isEmpty() ? defaultValue() : text;
}
