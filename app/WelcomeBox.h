#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class PaintedSurface;

// The welcome box shown once, when the program has just written a new database.
class WelcomeBox : public QDialog
{
    Q_OBJECT
public:
    // databasePath: the file just created, named in full so the user knows
    // where the records live.
    explicit WelcomeBox(const QString &databasePath = QString(), QWidget *parent = nullptr);

    QPlainTextEdit *welcomeMessage;
    QLabel *databaseLabel;
    QLabel *databasePathLabel;
    PaintedSurface *buttonStrip;
    QLabel *versionLabel;
    QLabel *versionShadow;
    QPushButton *okButton;
    QLabel *linkLabel;

    static QString welcomeText();
    static QString makerAddress();

private:
    void paintStrip();
};
