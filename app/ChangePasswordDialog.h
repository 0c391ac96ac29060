#pragma once

#include <QDialog>

class QLineEdit;

// The change-password dialog. OK is handled by the caller (okClicked).
class ChangePasswordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ChangePasswordDialog(QWidget *parent = nullptr);

    QLineEdit *currentPasswordBox; // current password
    QLineEdit *newPasswordBox; // new password

signals:
    void okClicked();
};
