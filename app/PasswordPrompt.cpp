/*
 * Builds the password dialog: a bold masked line edit and a hidden "wrong password" label inside a
 * framed group with an icon, above the shared OK/Cancel row. The dialog never judges or closes
 * itself: OK emits okClicked with the text, and Cancel, Escape and closing emit cancelClicked. The
 * owner answers with markWrong or by closing it.
 */
#include "PasswordPrompt.h"

#include "PasswordDialogLayout.h"
#include "ui/AccessibleCaption.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

PasswordPrompt::PasswordPrompt(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , passwordBox(new QLineEdit)
    , wrongLabel(new QLabel(QStringLiteral("Wrong password: type it again.")))
{
    setWindowTitle(QStringLiteral("LarkspenVorel Password"));
    passwordBox->setEchoMode(QLineEdit::Password);
    // Input is cut off at 100 characters.
    passwordBox->setMaxLength(100);
    QFont bold = passwordBox->font();
    bold.setBold(true);
    passwordBox->setFont(bold);

    auto *frame = new QGroupBox(QStringLiteral("Please Enter Your Password"));
    setAccessibleCaption(passwordBox, QStringLiteral("Password"));
    auto *picture = new QLabel;
    picture->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(32, 32));
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->addWidget(picture);
    auto *column = new QVBoxLayout;
    column->addWidget(passwordBox);
    column->addWidget(wrongLabel);
    // The label stays hidden until markWrong shows it.
    wrongLabel->hide();
    frameLayout->addLayout(column, 1);

    const auto buttons = PasswordDialogLayout::build(this, frame, 360);
    // The typed text goes out with the signal, and the dialog stays open until its owner decides.
    connect(buttons.ok, &QPushButton::clicked, this, [this] { emit okClicked(passwordBox->text()); });
    connect(buttons.cancel, &QPushButton::clicked, this, &PasswordPrompt::cancelClicked);
}

void PasswordPrompt::markWrong()
{
    passwordBox->clear();
    QPalette p = passwordBox->palette();
    // A dark red background with light text makes the refusal visible beside the label's wording.
    p.setColor(QPalette::Base, QColor(128, 0, 0));
    p.setColor(QPalette::Text, QColor(227, 227, 251));
    passwordBox->setPalette(p);
    wrongLabel->show();
    passwordBox->setFocus();
}

void PasswordPrompt::reject()
{
    // QDialog::reject is not called, so the dialog stays open and the cancelClicked handler
    // decides what happens.
    emit cancelClicked();
}
