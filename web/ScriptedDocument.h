#pragma once

#include "HtmlDocument.h"

#include <QVariant>

// A document whose every operation is a snippet of DomScripts: the engines
// differ only in how a snippet reaches the page and how long a page counts
// as still loading.
class ScriptedDocument : public HtmlDocument
{
    Q_OBJECT
public:
    using HtmlDocument::HtmlDocument;

    QString readyState() override;
    QString locationHref() override;
    int formCount() override;
    int controlCount(int form) override;
    QString controlType(int form, int control) override;
    QString controlName(int form, int control) override;
    QString controlValue(int form, int control) override;
    void setControlValue(int form, int control, const QString &value) override;
    void submitForm(int form) override;
    QString formAction(int form) override;
    LoginForm findLoginForm() override;
    DocumentPin pin() override;
    FillResult fillLoginForm(const DocumentPin &pin, const QString &user, const QString &password) override;
    SubmitResult submitLoginForm(const DocumentPin &pin, const QString &action) override;
    bool openSignIn(const DocumentPin &pin) override;
    bool setControlValue(const DocumentPin &pin, int form, int control, const QString &value) override;
    bool sendForm(const DocumentPin &pin, int form, const QString &action) override;
    int elementCount(const QString &tag) override;
    HtmlElement element(const QString &tag, int index) override;
    void clear() override;
    void open() override;
    void write(const QString &html) override;
    void close() override;
    void setContextMenuAllowed(bool allowed) override;

    // How long one operation may wait for the page's answer.
    static constexpr int answerTimeoutMs = 15000;

protected:
    // Runs the snippet in a world of its own and returns its answer,
    // {v: value} or {e: description}; throws BrowserError when there is none.
    virtual QVariantMap evaluate(const QString &script) = 0;
    // Between the start of a navigation and its end the page still holds
    // the previous document, which must not count as the new one complete.
    virtual bool navigating() const = 0;

private:
    QVariant run(const QString &script);

    // The document and count of suspected closed parts the engine was last
    // asked to reveal: asked again only when either changes.
    QString closedPartsRevealed_;
};
