#pragma once

#include <QDialog>

class QLineEdit;

// The change-password dialog. OK is handled by the caller (okClicked).
class Form4 : public QDialog
{
    Q_OBJECT
public:
    explicit Form4(QWidget *parent = nullptr);

    QLineEdit *Text1; // current password
    QLineEdit *Text2; // new password

signals:
    void okClicked();
};
