/*
 * Implements each HtmlDocument operation by handing a DomScripts snippet to the engine's
 * evaluate() and unpacking the reply through run(). Because run() turns failed or empty answers
 * into BrowserError, most methods only convert the value, while findLoginForm(), element() and
 * pin() read fields out of a returned map. The token, origin and href of a DocumentPin come from
 * one answer and go back into the pinned fill, submit and send snippets. findLoginForm() alone
 * keeps state, in closedPartsRevealed_.
 */
#include "ScriptedDocument.h"

#include "BrowserError.h"
#include "DomScripts.h"

// An "e" key wins even when "v" is also present. A reply holding neither throws NoAnswer, so
// callers never see an empty QVariant from a silent snippet.
QVariant ScriptedDocument::run(const QString &script)
{
    const QVariantMap result = evaluate(script);
    if (result.contains(QStringLiteral("e")))
        throw BrowserError(BrowserError::ScriptFailed, result.value(QStringLiteral("e")).toString());
    if (!result.contains(QStringLiteral("v")))
        throw BrowserError(BrowserError::NoAnswer,
                           QStringLiteral("The page did not answer (it may be changing)."));
    return result.value(QStringLiteral("v"));
}

QString ScriptedDocument::readyState()
{
    const QString state = run(DomScripts::readyState()).toString();
    // During navigation a "complete" from the old document is reported as "loading"; every other
    // state, and "complete" outside navigation, passes through unchanged.
    return navigating() && state == QLatin1String("complete") ? QStringLiteral("loading") : state;
}

QString ScriptedDocument::locationHref()
{
    return run(DomScripts::locationHref()).toString();
}

int ScriptedDocument::formCount()
{
    // toInt() yields 0 for an answer that is not a number, so such an answer reads as no forms or
    // no controls.
    return run(DomScripts::formCount()).toInt();
}

int ScriptedDocument::controlCount(int form)
{
    return run(DomScripts::controlCount(form)).toInt();
}

QString ScriptedDocument::controlType(int form, int control)
{
    return run(DomScripts::controlProperty(form, control, QStringLiteral("type"))).toString();
}

QString ScriptedDocument::controlName(int form, int control)
{
    return run(DomScripts::controlProperty(form, control, QStringLiteral("name"))).toString();
}

QString ScriptedDocument::controlValue(int form, int control)
{
    return run(DomScripts::controlProperty(form, control, QStringLiteral("value"))).toString();
}

void ScriptedDocument::setControlValue(int form, int control, const QString &value)
{
    run(DomScripts::setControlValue(form, control, value));
}

void ScriptedDocument::submitForm(int form)
{
    run(DomScripts::submitForm(form));
}

QString ScriptedDocument::formAction(int form)
{
    return run(DomScripts::formAction(form)).toString();
}

namespace {

// Missing keys become empty strings, so an answer lacking token, origin or href gives an empty pin
// field rather than an error.
DocumentPin pinFrom(const QVariantMap &v)
{
    return {v.value(QStringLiteral("token")).toString(), v.value(QStringLiteral("origin")).toString(),
            v.value(QStringLiteral("href")).toString()};
}

} // namespace

LoginForm ScriptedDocument::findLoginForm()
{
    QVariantMap v = run(DomScripts::findLoginForm()).toMap();
    // Closed shadow roots the engine can hand over: look again with them.
    const QString closed = v.value(QStringLiteral("token")).toString() + QLatin1Char(':')
                           + v.value(QStringLiteral("closed")).toString();
    // The key joins token and count, e.g. "t1:2". A second call with "t1:2" skips the reveal,
    // while a new document token or a changed count tries again. The search is repeated only when
    // revealClosedParts() reports success; otherwise v keeps the first answer.
    if (v.value(QStringLiteral("kind")) == QLatin1String("none") && v.value(QStringLiteral("closed")).toInt() > 0
        && closed != closedPartsRevealed_) {
        closedPartsRevealed_ = closed;
        if (revealClosedParts())
            v = run(DomScripts::findLoginForm()).toMap();
    }
    LoginForm form;
    const QString kind = v.value(QStringLiteral("kind")).toString();
    // Any kind other than "login" or "user", including a missing one, becomes None.
    form.kind = kind == QLatin1String("login") ? LoginForm::Login
                : kind == QLatin1String("user") ? LoginForm::UserNameOnly
                                                : LoginForm::None;
    form.pin = pinFrom(v);
    form.action = v.value(QStringLiteral("action")).toString();
    form.hasUserName = v.value(QStringLiteral("user")).toBool();
    form.hasPassword = v.value(QStringLiteral("password")).toBool();
    // Missing numbers read as 0 and missing flags as false, so a sparse answer describes a page
    // with no signs of activity.
    form.page.quietMs = v.value(QStringLiteral("quiet")).toInt();
    form.page.personTyped = v.value(QStringLiteral("typed")).toBool();
    form.page.otherOriginFrames = v.value(QStringLiteral("frames")).toInt();
    form.page.closedParts = v.value(QStringLiteral("closed")).toInt();
    form.page.hasSignInControl = v.value(QStringLiteral("signIn")).toBool();
    form.page.signInTarget = v.value(QStringLiteral("signInHref")).toString();
    return form;
}

DocumentPin ScriptedDocument::pin()
{
    return pinFrom(run(DomScripts::pinDocument()).toMap());
}

HtmlDocument::FillResult ScriptedDocument::fillLoginForm(const DocumentPin &pin, const QString &user,
                                                         const QString &password)
{
    const QVariantMap v = run(DomScripts::fillLoginForm(pin, user, password)).toMap();
    return {v.value(QStringLiteral("written")).toBool(), v.value(QStringLiteral("arrived")).toBool()};
}

HtmlDocument::SubmitResult ScriptedDocument::submitLoginForm(const DocumentPin &pin, const QString &action)
{
    const QString result = run(DomScripts::submitLoginForm(pin, action)).toString();
    // "sent" gives Sent, "waiting" gives ButtonDisabled, and any other answer, including an empty
    // one, gives NotSent.
    return result == QLatin1String("sent")      ? Sent
           : result == QLatin1String("waiting") ? ButtonDisabled
                                                : NotSent;
}

bool ScriptedDocument::openSignIn(const DocumentPin &pin)
{
    return run(DomScripts::openSignIn(pin)).toBool();
}

bool ScriptedDocument::setControlValue(const DocumentPin &pin, int form, int control, const QString &value)
{
    // The pinned overloads return the snippet's boolean answer, unlike the plain setControlValue()
    // above, which discards it.
    return run(DomScripts::setControlValue(pin, form, control, value)).toBool();
}

bool ScriptedDocument::sendForm(const DocumentPin &pin, int form, const QString &action)
{
    return run(DomScripts::sendForm(pin, form, action)).toBool();
}

int ScriptedDocument::elementCount(const QString &tag)
{
    return run(DomScripts::elementCount(tag)).toInt();
}

HtmlElement ScriptedDocument::element(const QString &tag, int index)
{
    const QVariantMap v = run(DomScripts::element(tag, index)).toMap();
    HtmlElement e;
    e.tagName = v.value(QStringLiteral("tag")).toString();
    e.outerHtml = v.value(QStringLiteral("html")).toString();
    e.text = v.value(QStringLiteral("text")).toString();
    // Attribute values are converted to strings one by one, so a non-text value arrives as
    // whatever QVariant::toString() makes of it.
    const QVariantMap attributes = v.value(QStringLiteral("attributes")).toMap();
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        e.attributes.insert(it.key(), it.value().toString());
    return e;
}

void ScriptedDocument::clear()
{
    // These page-writing calls discard the answer, but run() still throws when the snippet fails
    // or gives no answer.
    run(DomScripts::clear());
}

void ScriptedDocument::open()
{
    run(DomScripts::open());
}

void ScriptedDocument::write(const QString &html)
{
    run(DomScripts::write(html));
}

void ScriptedDocument::close()
{
    run(DomScripts::close());
}

void ScriptedDocument::setContextMenuAllowed(bool allowed)
{
    run(DomScripts::contextMenu(allowed));
}
