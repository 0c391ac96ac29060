/*
 * Builds a plain-text copy of the current record from the form's boxes and puts it on the
 * clipboard. text walks a fixed field order, skips boxes that are missing or empty, and labels
 * each line with the recordset's field name; copy hands that text to SecretClipboard and tells the
 * user.
 */
#include "RecordClipboard.h"

#include "db/Recordset.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"
#include "ui/SecretClipboard.h"
#include "ui/TextBox.h"


QString RecordClipboard::text(const MainContext &ctx)
{
    // ID to Link, Address to Company, then the note; never the login boxes.
    static const int order[] = {RecordField::Id, RecordField::Description, RecordField::Category, RecordField::Date, RecordField::Comment, RecordField::FileId, RecordField::Link, RecordField::Address, RecordField::Phone, RecordField::Email, RecordField::Company, RecordField::Note};
    QString text;
    // With no open recordset the text is empty, even if the boxes hold typing.
    if (!ctx.records || !ctx.records->isOpen())
        return text;
    for (int index : order) {
        const TextBox *box = ctx.fieldBox[size_t(index)];
        if (!box || box->isEmpty())
            continue;
        text += ctx.records->fieldName(index) + QStringLiteral(": ") + box->text() + QStringLiteral("\r\n");
    }
    return text;
}

void RecordClipboard::copy(const MainContext &ctx)
{
    SecretClipboard::instance().put(text(ctx));
    Dialogs::instance().inform(ctx.window, QStringLiteral("Current Record Copied to Clipboard"));
}
