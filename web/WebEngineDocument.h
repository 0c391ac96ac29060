#pragma once

#include "ScriptedDocument.h"

#include <QPointer>

class QWebEnginePage;

// A document of a Qt WebEngine page: every snippet runs in the application's
// isolated world, waited for with the event loop running.
class WebEngineDocument : public ScriptedDocument
{
    Q_OBJECT
public:
    // With ownsPage the page goes with the document (a windowless document);
    // otherwise the document follows a window's page and fails once it is gone.
    WebEngineDocument(QWebEnginePage *page, bool ownsPage, QObject *parent = nullptr);
    ~WebEngineDocument() override;

protected:
    QVariantMap evaluate(const QString &script) override;
    bool navigating() const override { return navigating_; }

private:
    QPointer<QWebEnginePage> page_;
    bool ownsPage_;
    bool navigating_ = false;
};
