#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// The start-up password prompt. The check itself is the caller's: a wrong
// password is shown by reject() being replaced with markWrong().
class PasswordPrompt : public QDialog
{
    Q_OBJECT
public:
    explicit PasswordPrompt(QWidget *parent = nullptr);

    QLineEdit *passwordBox;
    // "Wrong password" under the box, shown once a password was refused.
    QLabel *wrongLabel;
    // Empties the box, colours it dark red, says so in words and gives the
    // box the focus again.
    void markWrong();
    // Escape (and closing the window) answers like the Cancel button: the
    // prompt must never just disappear and leave the program running
    // with no window.
    void reject() override;

signals:
    void okClicked(const QString &typed);
    void cancelClicked();
};
