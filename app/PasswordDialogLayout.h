#pragma once

class QDialog;
class QPushButton;
class QWidget;

// The shared shape of the two password windows: a frame above a right-aligned
// row of "OK" (the default button) and "Cancel", whose object names tests
// look the buttons up by.
struct PasswordDialogLayout
{
    QPushButton *ok;
    QPushButton *cancel;

    static PasswordDialogLayout build(QDialog *dialog, QWidget *frame, int minimumWidth);
};
