#pragma once

#include <QObject>

class QProgressBar;
class QToolButton;
struct MainContext;

// Beside the record form's Pwd box: the button (and Ctrl+G) that opens the
// password generator and puts its password into Pwd on OK, and a bar under
// the box with the strength of what Pwd holds, as it is typed.
class PasswordTools : public QObject
{
    Q_OBJECT
public:
    explicit PasswordTools(MainContext &ctx, QObject *parent = nullptr);

    void openGenerator();

    QToolButton *generateButton = nullptr;
    QProgressBar *strengthBar = nullptr;

private:
    void showStrength();

    MainContext &ctx_;
};
