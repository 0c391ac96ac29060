/*
 * Builds the generator form, restores the last choices from the program's settings file, and makes
 * a new password whenever a choice changes. OK stores the choices and Cancel leaves them as they
 * were. Every control feeds options(), which generate() turns into a password or passphrase and a
 * strength reading; an error from the generator is shown in the strength label in place of a
 * password.
 */
#include "PasswordGeneratorDialog.h"

#include "PasswordStrength.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString group = QStringLiteral("PasswordGenerator/");

// The program's settings file, where its other settings are kept.
QSettings programSettings()
{
    // Each call opens the same INI file in the user's scope, and each caller gets its own
    // QSettings object.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelbrook Crafts"),
                     QStringLiteral("LarkspenVorel"));
}

} // namespace

PasswordGeneratorDialog::PasswordGeneratorDialog(QWidget *parent, PasswordGenerator::Uniform uniform)
    : QDialog(parent)
    , uniform_(std::move(uniform))
{
    setWindowTitle(QStringLiteral("Generate Password"));
    charactersButton = new QRadioButton(QStringLiteral("&Characters"));
    passphraseButton = new QRadioButton(QStringLiteral("Pass&phrase of words"));
    lengthBox = new QSpinBox;
    // The spin box holds values to 4–128, a narrower range than the 1–1024 that password() allows,
    // and it clamps restored values into that range.
    lengthBox->setRange(4, 128);
    upperBox = new QCheckBox(QStringLiteral("&Upper case A-Z"));
    lowerBox = new QCheckBox(QStringLiteral("&Lower case a-z"));
    digitsBox = new QCheckBox(QStringLiteral("&Digits 0-9"));
    symbolsBox = new QCheckBox(QStringLiteral("&Symbols !#$%..."));
    lookAlikeBox = new QCheckBox(QStringLiteral("&Avoid look-alike characters (0 O 1 l I ...)"));
    wordsBox = new QSpinBox;
    // 3–20 words, which lies inside the 1–64 that passphrase() allows.
    wordsBox->setRange(3, 20);
    result = new QLineEdit;
    result->setReadOnly(true);
    QFont fixed(QStringLiteral("monospace"));
    fixed.setStyleHint(QFont::Monospace);
    result->setFont(fixed);
    strengthBar = new QProgressBar;
    // The range 0–4 matches PasswordStrength::level.
    strengthBar->setRange(0, 4);
    strengthBar->setTextVisible(false);
    strengthText = new QLabel;

    auto *form = new QFormLayout;
    form->addRow(charactersButton);
    form->addRow(QStringLiteral("Le&ngth"), lengthBox);
    for (QCheckBox *box : {upperBox, lowerBox, digitsBox, symbolsBox, lookAlikeBox})
        form->addRow(box);
    form->addRow(passphraseButton);
    form->addRow(QStringLiteral("&Words"), wordsBox);
    auto *again = new QPushButton(QStringLiteral("&Generate again"));
    auto *resultRow = new QHBoxLayout;
    resultRow->addWidget(result, 1);
    resultRow->addWidget(again);
    form->addRow(QStringLiteral("Password"), resultRow);
    form->addRow(strengthBar);
    form->addRow(strengthText);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Choices are restored before any signal is connected, so they do not call generate(); the
    // single call at the end makes the first password.
    restoreChoices();
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        keepChoices();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(again, &QPushButton::clicked, this, &PasswordGeneratorDialog::generate);
    for (QCheckBox *box : {upperBox, lowerBox, digitsBox, symbolsBox, lookAlikeBox})
        connect(box, &QCheckBox::toggled, this, &PasswordGeneratorDialog::generate);
    // Switching mode toggles both buttons, so generate() runs once for each of them.
    for (QRadioButton *button : {charactersButton, passphraseButton})
        connect(button, &QRadioButton::toggled, this, &PasswordGeneratorDialog::generate);
    connect(lengthBox, &QSpinBox::valueChanged, this, &PasswordGeneratorDialog::generate);
    connect(wordsBox, &QSpinBox::valueChanged, this, &PasswordGeneratorDialog::generate);
    generate();
}

PasswordGenerator::Options PasswordGeneratorDialog::options() const
{
    PasswordGenerator::Options o;
    o.passphrase = passphraseButton->isChecked();
    o.length = lengthBox->value();
    o.upper = upperBox->isChecked();
    o.lower = lowerBox->isChecked();
    o.digits = digitsBox->isChecked();
    o.symbols = symbolsBox->isChecked();
    o.avoidLookAlike = lookAlikeBox->isChecked();
    o.words = wordsBox->value();
    return o;
}

QString PasswordGeneratorDialog::password() const
{
    return result->text();
}

void PasswordGeneratorDialog::generate()
{
    const PasswordGenerator::Options o = options();
    // The character options are disabled in passphrase mode, and the word count is disabled in
    // character mode.
    for (QWidget *w : std::initializer_list<QWidget *>{lengthBox, upperBox, lowerBox, digitsBox, symbolsBox, lookAlikeBox})
        w->setEnabled(!o.passphrase);
    wordsBox->setEnabled(o.passphrase);
    QString made;
    try {
        if (o.passphrase) {
            // The word list is read on first use and kept; while it stays empty it is read again
            // on each passphrase.
            if (words_.isEmpty())
                words_ = PasswordGenerator::systemWordList();
            made = PasswordGenerator::passphrase(o.words, words_, uniform_);
        } else {
            made = PasswordGenerator::password(o, uniform_);
        }
    } catch (const std::exception &e) {
        result->clear();
        strengthBar->setValue(0);
        strengthText->setText(QString::fromUtf8(e.what()));
        return;
    }
    result->setText(made);
    const double bits = PasswordStrength::guessesLog2(made);
    strengthBar->setValue(PasswordStrength::level(bits));
    strengthText->setText(QStringLiteral("Strength: ") + PasswordStrength::describe(bits));
}

void PasswordGeneratorDialog::restoreChoices()
{
    const QSettings settings = programSettings();
    const PasswordGenerator::Options defaults;
    // The radio buttons' signals are held back while one of them is checked from the settings.
    const QSignalBlocker a(charactersButton), b(passphraseButton);
    (settings.value(group + QStringLiteral("Passphrase"), defaults.passphrase).toBool() ? passphraseButton
                                                                                        : charactersButton)
        ->setChecked(true);
    // Missing keys fall back to Options' defaults, e.g. Length 20 and Words 5.
    lengthBox->setValue(settings.value(group + QStringLiteral("Length"), defaults.length).toInt());
    upperBox->setChecked(settings.value(group + QStringLiteral("Upper"), defaults.upper).toBool());
    lowerBox->setChecked(settings.value(group + QStringLiteral("Lower"), defaults.lower).toBool());
    digitsBox->setChecked(settings.value(group + QStringLiteral("Digits"), defaults.digits).toBool());
    symbolsBox->setChecked(settings.value(group + QStringLiteral("Symbols"), defaults.symbols).toBool());
    lookAlikeBox->setChecked(settings.value(group + QStringLiteral("AvoidLookAlike"), defaults.avoidLookAlike).toBool());
    wordsBox->setValue(settings.value(group + QStringLiteral("Words"), defaults.words).toInt());
}

void PasswordGeneratorDialog::keepChoices() const
{
    // Called only from OK, before accept(), so Cancel never changes the stored choices.
    QSettings settings = programSettings();
    const PasswordGenerator::Options o = options();
    settings.setValue(group + QStringLiteral("Passphrase"), o.passphrase);
    settings.setValue(group + QStringLiteral("Length"), o.length);
    settings.setValue(group + QStringLiteral("Upper"), o.upper);
    settings.setValue(group + QStringLiteral("Lower"), o.lower);
    settings.setValue(group + QStringLiteral("Digits"), o.digits);
    settings.setValue(group + QStringLiteral("Symbols"), o.symbols);
    settings.setValue(group + QStringLiteral("AvoidLookAlike"), o.avoidLookAlike);
    settings.setValue(group + QStringLiteral("Words"), o.words);
}
