#pragma once

#include "LoginForm.h"

#include <QMap>
#include <QObject>
#include <QString>

// One element of a page, as read at the moment it was fetched.
struct HtmlElement
{
    QString tagName;
    QString outerHtml;
    QString text;
    QMap<QString, QString> attributes;
};

// An HTML document: the page a browser window shows, or one loaded without a
// window. Every call reads or changes the live page and waits for the answer
// while the event loop runs, so other handlers may run inside a call. Forms
// and their controls are addressed by index in document order, from 0; a
// form's controls are its elements (inputs, buttons, selects, text areas).
// Every failure throws BrowserError.
class HtmlDocument : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // "uninitialized", "loading", "interactive" or "complete".
    virtual QString readyState() = 0;
    virtual QString locationHref() = 0;

    virtual int formCount() = 0;
    virtual int controlCount(int form) = 0;
    // The control's type in lower case: "text", "password", "submit", ...
    virtual QString controlType(int form, int control) = 0;
    virtual QString controlName(int form, int control) = 0;
    virtual QString controlValue(int form, int control) = 0;
    virtual void setControlValue(int form, int control, const QString &value) = 0;
    virtual void submitForm(int form) = 0;
    // Where the form's submission goes, as its first submit control sends it.
    virtual QString formAction(int form) = 0;

    // The login form, found by the fill rule; the document is pinned.
    virtual LoginForm findLoginForm() = 0;
    virtual DocumentPin pin() = 0;
    // The writes and submits below do nothing and return false when the page
    // no longer shows the pinned document. They write as typed text arrives
    // (the page's input and change events run) and submit as a person does
    // (the first submit control after the fields, else requestSubmit).
    struct FillResult
    {
        bool written = false;
        bool arrived = false; // the fields hold the values afterwards
    };
    virtual FillResult fillLoginForm(const DocumentPin &pin, const QString &user,
                                     const QString &password) = 0;
    enum SubmitResult {
        NotSent, // another document, or the form no longer sends to `action`
        ButtonDisabled, // the page keeps its button disabled for now
        Sent,
    };
    // Only while the login form still sends to `action`.
    virtual SubmitResult submitLoginForm(const DocumentPin &pin, const QString &action) = 0;
    // Clicks the page's one control that says sign in, on the pinned document.
    virtual bool openSignIn(const DocumentPin &pin) = 0;
    // Hands the login rule the closed shadow roots of the page, where the
    // engine can reach them; false when it cannot or found none.
    virtual bool revealClosedParts() { return false; }
    virtual bool setControlValue(const DocumentPin &pin, int form, int control, const QString &value) = 0;
    virtual bool sendForm(const DocumentPin &pin, int form, const QString &action) = 0;

    virtual int elementCount(const QString &tag) = 0;
    virtual HtmlElement element(const QString &tag, int index) = 0;

    // Replacing the whole content.
    virtual void clear() = 0;
    virtual void open() = 0;
    virtual void write(const QString &html) = 0;
    virtual void close() = 0;

    // The answer to the page's context-menu requests: true lets the menu show.
    virtual void setContextMenuAllowed(bool allowed) = 0;
};
