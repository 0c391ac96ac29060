#pragma once

#include "PasswordGenerator.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QSpinBox;

// Makes a password or passphrase from the chosen length and characters,
// shows its strength, and gives it to the caller on OK. The last choices
// are kept in the settings.
class PasswordGeneratorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PasswordGeneratorDialog(QWidget *parent = nullptr,
                                     PasswordGenerator::Uniform uniform = PasswordGenerator::systemRandom());

    QString password() const;
    PasswordGenerator::Options options() const;

    QRadioButton *charactersButton;
    QRadioButton *passphraseButton;
    QSpinBox *lengthBox;
    QCheckBox *upperBox;
    QCheckBox *lowerBox;
    QCheckBox *digitsBox;
    QCheckBox *symbolsBox;
    QCheckBox *lookAlikeBox;
    QSpinBox *wordsBox;
    QLineEdit *result;
    QProgressBar *strengthBar;
    QLabel *strengthText;

    void generate();

private:
    void restoreChoices();
    void keepChoices() const;

    PasswordGenerator::Uniform uniform_;
    QStringList words_;
};
