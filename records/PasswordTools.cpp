/*
 * Adds a generate button and a thin strength bar to the content panel, placed in twips, and ties
 * both to the Password field box. openGenerator writes an accepted password into that box and
 * emits its edited signal. showStrength runs again on every change to the box.
 */
#include "PasswordTools.h"

#include "PasswordGeneratorDialog.h"
#include "PasswordStrength.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"

#include <QProgressBar>
#include <QShortcut>
#include <QToolButton>

PasswordTools::PasswordTools(MainContext &ctx, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
{
    QWidget *panel = ctx.contentPanel;
    const QKeySequence key(Qt::CTRL | Qt::Key_G);
    generateButton = new QToolButton(panel);
    generateButton->setObjectName(QStringLiteral("ImageGeneratePwd"));
    generateButton->setAccessibleName(QStringLiteral("Generate Password"));
    generateButton->setToolTip(QStringLiteral("Generate Password (%1)").arg(key.toString(QKeySequence::NativeText)));
    generateButton->setText(QStringLiteral("*"));
    generateButton->setAutoRaise(true);
    generateButton->setFocusPolicy(Qt::TabFocus);
    generateButton->setGeometry(Twips::rect(9150, 4850, 300, 300));
    connect(generateButton, &QToolButton::clicked, this, &PasswordTools::openGenerator);
    // A QShortcut on the main window works by default wherever the focus is inside that window.
    auto *shortcut = new QShortcut(key, ctx.window);
    connect(shortcut, &QShortcut::activated, this, &PasswordTools::openGenerator);

    // A thin bar right under the box: no text, the estimate is its tool tip.
    strengthBar = new QProgressBar(panel);
    strengthBar->setObjectName(QStringLiteral("PwdStrength"));
    // The range 0–5 leaves 0 for an empty box, so a very weak password still fills one step.
    strengthBar->setRange(0, 5); // empty, then the five strength levels
    strengthBar->setTextVisible(false);
    strengthBar->setGeometry(Twips::rect(9600, 4832, 2000, 45));
    // Raised above the panel's other widgets, which could otherwise cover the thin bar.
    strengthBar->raise();
    TextBox *password = ctx.fieldBox[RecordField::Password];
    connect(password, &TextBox::changed, this, &PasswordTools::showStrength);
    // Called once here so the bar matches whatever the box already holds.
    showStrength();
}

void PasswordTools::openGenerator()
{
    TextBox *password = ctx_.fieldBox[RecordField::Password];
    // A disabled or locked box gets no dialog at all.
    if (!password->isEnabled() || password->isLocked())
        return;
    PasswordGeneratorDialog dialog(ctx_.window);
    // Cancel, or an empty result, leaves the box untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.password().isEmpty())
        return;
    password->setFocus();
    password->setText(dialog.password());
    // As if typed: the record form's own handling of an edit runs.
    emit password->edited();
}

void PasswordTools::showStrength()
{
    const QString text = ctx_.fieldBox[RecordField::Password]->text();
    const double bits = PasswordStrength::guessesLog2(text);
    // An empty box shows 0; any other text shows its level plus one, e.g. a fair password shows 3.
    strengthBar->setValue(text.isEmpty() ? 0 : PasswordStrength::level(bits) + 1);
    const QString estimate = text.isEmpty() ? QString() : QStringLiteral("Password strength: ") + PasswordStrength::describe(bits);
    strengthBar->setToolTip(estimate);
    strengthBar->setAccessibleDescription(estimate);
}
