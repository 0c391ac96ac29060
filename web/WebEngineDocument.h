#pragma once

#include "HtmlDocument.h"

#include <QPointer>
#include <QVariant>

class QWebEnginePage;

// A document of a Qt WebEngine page: every operation is a snippet of
// DomScripts run in an isolated world, waited for with the event loop running.
class WebEngineDocument : public HtmlDocument
{
    Q_OBJECT
public:
    // With ownsPage the page goes with the document (a windowless document);
    // otherwise the document follows a window's page and fails once it is gone.
    WebEngineDocument(QWebEnginePage *page, bool ownsPage, QObject *parent = nullptr);
    ~WebEngineDocument() override;

    QString readyState() override;
    QString locationHref() override;
    int formCount() override;
    int controlCount(int form) override;
    QString controlType(int form, int control) override;
    QString controlName(int form, int control) override;
    QString controlValue(int form, int control) override;
    void setControlValue(int form, int control, const QString &value) override;
    void submitForm(int form) override;
    int elementCount(const QString &tag) override;
    HtmlElement element(const QString &tag, int index) override;
    void clear() override;
    void open() override;
    void write(const QString &html) override;
    void close() override;
    void setContextMenuAllowed(bool allowed) override;

    // How long one operation may wait for the page's answer.
    static constexpr int answerTimeoutMs = 15000;

private:
    QVariant run(const QString &script);

    QPointer<QWebEnginePage> page_;
    bool ownsPage_;
    // Between the start of a navigation and its end the page still holds
    // the previous document, which must not count as the new one complete.
    bool navigating_ = false;
};
