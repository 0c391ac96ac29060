#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class PaintedSurface;

// The welcome box shown once, when the program has just written a new database.
class Form5 : public QDialog
{
    Q_OBJECT
public:
    explicit Form5(QWidget *parent = nullptr);

    QPlainTextEdit *Text1;
    PaintedSurface *PictureButtonsBack;
    QLabel *LabelButtom;
    QLabel *LabelButtom1;
    QPushButton *Command1;
    QLabel *linkLabel;

    static QString welcomeText();
    static QString makerAddress();

private:
    void paintStrip();
};
