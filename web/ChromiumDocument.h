#pragma once

#include "ScriptedDocument.h"

#include <QPointer>

class ChromiumPage;

// A document of a Chromium page: every snippet runs in an isolated world of
// the page's current document, waited for with the event loop running.
class ChromiumDocument : public ScriptedDocument
{
    Q_OBJECT
public:
    // With ownsPage the page goes with the document (a windowless document);
    // otherwise the document follows a window's page and fails once it is gone.
    ChromiumDocument(ChromiumPage *page, bool ownsPage, QObject *parent = nullptr);
    ~ChromiumDocument() override;

    bool revealClosedParts() override;
    // A line drawn over the page's lower left corner for a few seconds.
    void showStatusBubble(const QString &text);

protected:
    QVariantMap evaluate(const QString &script) override;
    bool navigating() const override;

private:
    QPointer<ChromiumPage> page_;
    bool ownsPage_;
};
