/*
 * Builds the password-change form. Three masked line edits sit in a grid with their captions, and
 * an icon spans their rows. Below them are a red reminder and a wrapped warning.
 * PasswordDialogLayout::build then adds the OK and Cancel buttons. OK only emits okClicked, so the
 * caller reads the three public boxes and decides whether to accept. Cancel rejects the dialog
 * directly.
 */
#include "ChangePasswordDialog.h"

#include "PasswordDialogLayout.h"
#include "ui/AccessibleCaption.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <tuple>

ChangePasswordDialog::ChangePasswordDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , currentPasswordBox(new QLineEdit)
    , newPasswordBox(new QLineEdit)
    , confirmPasswordBox(new QLineEdit)
{
    setWindowTitle(QStringLiteral("Change Password"));
    for (QLineEdit *box : {currentPasswordBox, newPasswordBox, confirmPasswordBox}) {
        box->setEchoMode(QLineEdit::Password);
        // Each box accepts at most 100 characters of typed or pasted text.
        box->setMaxLength(100);
    }

    auto *frame = new QGroupBox(QStringLiteral("Change DataBase Password"));
    auto *grid = new QGridLayout(frame);
    auto *picture = new QLabel;
    picture->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(32, 32));
    // Each tuple gives a grid row, the caption text and the box placed in column 1 of that row.
    for (auto [row, caption, box] : {std::tuple{0, "Curr. Password", currentPasswordBox},
                                     std::tuple{1, "New Password", newPasswordBox},
                                     std::tuple{2, "Confirm New", confirmPasswordBox}}) {
        auto *label = new QLabel(QString::fromLatin1(caption));
        // The buddy ties each caption to its box.
        label->setBuddy(box);
        setAccessibleCaption(box, label->text());
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row, 1);
    }
    // The picture goes in column 2 and spans rows 0 to 2, beside all three boxes.
    grid->addWidget(picture, 0, 2, 3, 1);
    auto *remember = new QLabel(QStringLiteral("Make sure you remember the New Password"));
    QPalette red = remember->palette();
    red.setColor(QPalette::WindowText, QColor(128, 0, 0));
    remember->setPalette(red);
    // The reminder (row 3) and the note (row 4) each span all three columns.
    grid->addWidget(remember, 3, 0, 1, 3);
    auto *note = new QLabel(QStringLiteral(
        "Write Down your Password. If you forget it, you will not be able to open your Data "
        "Base. Also make a New Backup. A forgotten Password cannot be recovered: it is the key of "
        "the DataBase file."));
    note->setWordWrap(true);
    grid->addWidget(note, 4, 0, 1, 3);

    // build returns the OK and Cancel buttons it creates, and they are wired here.
    const auto buttons = PasswordDialogLayout::build(this, frame, 380);
    connect(buttons.ok, &QPushButton::clicked, this, &ChangePasswordDialog::okClicked);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
}
