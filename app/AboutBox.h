#pragma once

#include <QDialog>

class QLabel;

// The small window with the program's name, version and maker.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);

    QString nameText() const;
    QString versionText() const;
    QString makerText() const;

private:
    QLabel *name_;
    QLabel *version_;
    QLabel *maker_;
};
