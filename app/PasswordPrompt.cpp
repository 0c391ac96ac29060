#include "PasswordPrompt.h"

#include "PasswordDialogLayout.h"
#include "ui/AccessibleCaption.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

PasswordPrompt::PasswordPrompt(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , Text1(new QLineEdit)
{
    setWindowTitle(QStringLiteral("LarkspenVorel Password"));
    Text1->setEchoMode(QLineEdit::Password);
    Text1->setMaxLength(100);
    QFont bold = Text1->font();
    bold.setBold(true);
    Text1->setFont(bold);

    auto *frame = new QGroupBox(QStringLiteral("Please Enter Your Password"));
    setAccessibleCaption(Text1, QStringLiteral("Password"));
    auto *picture = new QLabel;
    picture->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(32, 32));
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->addWidget(picture);
    frameLayout->addWidget(Text1, 1);

    const auto buttons = PasswordDialogLayout::build(this, frame, 360);
    connect(buttons.ok, &QPushButton::clicked, this, [this] { emit okClicked(Text1->text()); });
    connect(buttons.cancel, &QPushButton::clicked, this, &PasswordPrompt::cancelClicked);
}

void PasswordPrompt::markWrong()
{
    Text1->clear();
    QPalette p = Text1->palette();
    p.setColor(QPalette::Base, QColor(128, 0, 0));
    p.setColor(QPalette::Text, QColor(227, 227, 251));
    Text1->setPalette(p);
    Text1->setFocus();
}

void PasswordPrompt::reject()
{
    emit cancelClicked();
}
