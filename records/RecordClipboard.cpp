#include "RecordClipboard.h"

#include "db/Recordset.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"
#include "ui/SecretClipboard.h"
#include "ui/TextBox.h"


QString RecordClipboard::text(const MainContext &ctx)
{
    // ID to Link, Address to Company, then the note; never the login boxes.
    static const int order[] = {0, 1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 7};
    QString text;
    if (!ctx.rs || !ctx.rs->isOpen())
        return text;
    for (int index : order) {
        const TextBox *box = ctx.TextField[size_t(index)];
        if (!box || box->isEmpty())
            continue;
        text += ctx.rs->fieldName(index) + QStringLiteral(": ") + box->text() + QStringLiteral("\r\n");
    }
    return text;
}

void RecordClipboard::copy(const MainContext &ctx)
{
    SecretClipboard::instance().put(text(ctx));
    Dialogs::instance().inform(ctx.window, QStringLiteral("Current Record Copied to Clipboard"));
}
