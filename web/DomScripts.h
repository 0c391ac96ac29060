#pragma once

#include <QString>
#include <QVariantList>

// The JavaScript behind every document operation. Each snippet runs in an
// isolated world (the page's own scripts cannot see or replace what it
// uses) and answers {v: value} or {e: description}.
namespace DomScripts {

QString readyState();
QString locationHref();
QString formCount();
QString controlCount(int form);
QString controlProperty(int form, int control, const QString &property);
QString setControlValue(int form, int control, const QString &value);
QString submitForm(int form);
QString elementCount(const QString &tag);
QString element(const QString &tag, int index);
QString clear();
QString open();
QString write(const QString &html);
QString close();
QString contextMenu(bool allowed);

} // namespace DomScripts
