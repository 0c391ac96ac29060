#pragma once

#include <QString>
#include <QVariantList>

struct DocumentPin;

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
QString formAction(int form);

// The login form: found by the rule of LoginFormScript and kept in the
// page's isolated world; the writes and the submit that follow do nothing
// and answer false unless the page still shows the pinned document.
QString pinDocument();
QString findLoginForm();
QString fillLoginForm(const DocumentPin &pin, const QString &user, const QString &password);
QString submitLoginForm(const DocumentPin &pin, const QString &action);
// Clicks the page's one control that says sign in, on the pinned document.
QString openSignIn(const DocumentPin &pin);
QString setControlValue(const DocumentPin &pin, int form, int control, const QString &value);
QString sendForm(const DocumentPin &pin, int form, const QString &action);
QString elementCount(const QString &tag);
QString element(const QString &tag, int index);
QString clear();
QString open();
QString write(const QString &html);
QString close();
QString contextMenu(bool allowed);
// A status line drawn over the page for a few seconds, for windows that
// have no status bar of the program's.
QString statusBubble(const QString &text);

} // namespace DomScripts
