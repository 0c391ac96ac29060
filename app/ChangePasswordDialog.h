#pragma once

#include <QDialog>

class QLineEdit;

// The change-password dialog: the current password, and the new one typed
// twice. OK is handled by the caller (okClicked).
class ChangePasswordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ChangePasswordDialog(QWidget *parent = nullptr);

    QLineEdit *currentPasswordBox; // current password
    QLineEdit *newPasswordBox; // new password
    QLineEdit *confirmPasswordBox; // the new password again

signals:
    void okClicked();
};
