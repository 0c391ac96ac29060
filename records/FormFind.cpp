/*
 * Builds the search dialog as a fixed-size tool window that stays on top, with labelled field,
 * operator and text inputs, an all-fields check box and three buttons. The dialog does no
 * searching: Search and Restore only raise searchClicked and restoreClicked. Esc goes through
 * reject and raises restoreClicked without hiding the dialog. Cancel closes it through close(),
 * which the closeEvent override keeps apart from reject. fillFields loads the field names, and the
 * two small slots adjust the operator and the enabled state as the user makes choices.
 */
#include "FormFind.h"

#include "ui/AccessibleCaption.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

// CustomizeWindowHint with only WindowTitleHint gives a title bar with no system buttons, so Esc
// and Cancel are the ways out.
FormFind::FormFind(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormFind"));
    setWindowTitle(QStringLiteral("Search"));

    fieldLabel = new QLabel(QStringLiteral("Search by"), this);
    ComboField = new QComboBox(this);
    ComboField->setObjectName(QStringLiteral("ComboField"));
    operatorLabel = new QLabel(QStringLiteral("Criteria"), this);
    ComboOperator = new QComboBox(this);
    ComboOperator->setObjectName(QStringLiteral("ComboOperator"));
    // The order matters: fillFields picks index 1 ("contains") and fieldChosen picks index 0
    // ("=").
    ComboOperator->addItems({QStringLiteral("="), QStringLiteral("contains"),
                             QStringLiteral("greater"), QStringLiteral("greater or equal"),
                             QStringLiteral("less"), QStringLiteral("less or equal")});
    textLabel = new QLabel(QStringLiteral("Search Text"), this);
    TextSearch = new QLineEdit(this);
    TextSearch->setObjectName(QStringLiteral("TextSearch"));

    cmdOk = new QPushButton(QStringLiteral("Search"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    // Enter runs Search; the other buttons have autoDefault off so that Enter does not go to them
    // when they have focus.
    cmdOk->setDefault(true);
    CommandRestore = new QPushButton(QStringLiteral("Restore"), this);
    CommandRestore->setObjectName(QStringLiteral("CommandRestore"));
    CommandRestore->setAutoDefault(false);
    cmdExit = new QPushButton(QStringLiteral("Cancel"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setAutoDefault(false);

    CheckBiDirctSearch = new QCheckBox(QStringLiteral("Search all Fields"), this);
    CheckBiDirctSearch->setObjectName(QStringLiteral("CheckBiDirctSearch"));
    CheckBiDirctSearch->setToolTip(QStringLiteral("Search All Fields Except RecID and Date"));

    Image1_3 = new QLabel(this);
    Image1_3->setObjectName(QStringLiteral("Image1_3"));
    Image1_3->setToolTip(QStringLiteral("Advanced Search"));
    Image1_3->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(24, 24));

    auto *grid = new QGridLayout(this);
    grid->addWidget(fieldLabel, 0, 0);
    grid->addWidget(ComboField, 0, 1);
    grid->addWidget(operatorLabel, 1, 0);
    grid->addWidget(ComboOperator, 1, 1);
    grid->addWidget(textLabel, 2, 0);
    grid->addWidget(TextSearch, 2, 1);
    grid->addWidget(CheckBiDirctSearch, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Image1_3);
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(CommandRestore);
    buttons->addWidget(cmdExit);
    grid->addLayout(buttons, 4, 0, 1, 2);
    // SetFixedSize makes the dialog follow the layout's size hint and stops the user from resizing
    // it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // Each label is made the buddy of its control for mnemonic focus, and its text becomes the
    // control's accessible caption.
    for (auto [label, control] : {std::pair<QLabel *, QWidget *>{fieldLabel, ComboField},
                                  {operatorLabel, ComboOperator}, {textLabel, TextSearch}}) {
        label->setBuddy(control);
        setAccessibleCaption(control, label->text());
    }

    connect(cmdOk, &QPushButton::clicked, this, &FormFind::searchClicked);
    connect(CommandRestore, &QPushButton::clicked, this, &FormFind::restoreClicked);
    // close() goes through closeEvent, whose override does not call reject, so Cancel does not
    // emit restoreClicked.
    connect(cmdExit, &QPushButton::clicked, this, &FormFind::close);
    // activated fires only on a user choice, so the setCurrentText in fillFields does not set the
    // operator to "=".
    connect(ComboField, &QComboBox::activated, this, &FormFind::fieldChosen);
    connect(CheckBiDirctSearch, &QCheckBox::toggled, this, &FormFind::allFieldsToggled);
}

void FormFind::fillFields(const QStringList &names)
{
    // The names are sorted case-insensitively, and the combo is cleared first so that a second
    // call does not add duplicates.
    QStringList sorted = names;
    sorted.sort(Qt::CaseInsensitive);
    ComboField->clear();
    ComboField->addItems(sorted);
    // If no item reads Description, the current field stays on the first sorted name.
    ComboField->setCurrentText(QStringLiteral("Description"));
    ComboOperator->setCurrentIndex(1);
}

// QDialog::reject is not called, so Esc leaves the dialog open and lets the receiver of
// restoreClicked decide what happens.
void FormFind::reject()
{
    emit restoreClicked();
}

void FormFind::closeEvent(QCloseEvent *event)
{
    // Accepting here without calling QDialog::closeEvent skips the reject() it would make.
    event->accept();
}

void FormFind::fieldChosen(int index)
{
    // A record is looked up by its key exactly, so offer "=" at once.
    if (ComboField->itemText(index) == QLatin1String("RecID"))
        ComboOperator->setCurrentIndex(0);
}

// A search across all fields ignores the field and operator choices, so both are disabled while
// the box is checked.
void FormFind::allFieldsToggled(bool checked)
{
    ComboField->setEnabled(!checked);
    ComboOperator->setEnabled(!checked);
}
