/*
 * Builds the shared body of the password dialogs: the given frame above a right-aligned OK/Cancel
 * row, with a fixed dialog size at least minimumWidth wide, and returns the two buttons so the
 * caller can connect them.
 */
#include "PasswordDialogLayout.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

PasswordDialogLayout PasswordDialogLayout::build(QDialog *dialog, QWidget *frame, int minimumWidth)
{
    auto *ok = new QPushButton(QStringLiteral("OK"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    ok->setObjectName(QStringLiteral("Command1"));
    cancel->setObjectName(QStringLiteral("Command2"));
    // OK is the default button, so Enter presses it; Cancel is never auto-default, so moving the
    // focus to it does not make Enter cancel.
    ok->setDefault(true);
    ok->setAutoDefault(true);
    cancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // The vertical layout is installed on the dialog, and the frame and buttons become the
    // dialog's children.
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    // Example: a size hint of 300×120 with minimumWidth 360 gives a fixed 360×120; a wider hint is
    // kept as it is.
    dialog->setFixedSize(dialog->sizeHint().expandedTo(QSize(minimumWidth, 0)));
    return {ok, cancel};
}
