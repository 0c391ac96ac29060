/*
 * Builds the advanced search tool window and passes its buttons on; the listeners of its signals
 * do the searching. The field, operator and text rows sit in a grid with the all-fields box and a
 * row of buttons below. Search and Restore are forwarded as searchClicked and restoreClicked.
 * Cancel closes the window, while Esc emits restoreClicked through reject. fillFields must run
 * before the field list has any entries. Ticking the all-fields box disables both choosers.
 */
#include "SearchWindow.h"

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

SearchWindow::SearchWindow(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormFind"));
    setWindowTitle(QStringLiteral("Search"));

    fieldLabel = new QLabel(QStringLiteral("Search by"), this);
    fieldChooser = new QComboBox(this);
    fieldChooser->setObjectName(QStringLiteral("ComboField"));
    operatorLabel = new QLabel(QStringLiteral("Criteria"), this);
    operatorChooser = new QComboBox(this);
    operatorChooser->setObjectName(QStringLiteral("ComboOperator"));
    // The order counts: index 0 is "=" and index 1 is "contains", which fillFields and fieldChosen
    // select by index.
    operatorChooser->addItems({QStringLiteral("="), QStringLiteral("contains"),
                             QStringLiteral("greater"), QStringLiteral("greater or equal"),
                             QStringLiteral("less"), QStringLiteral("less or equal")});
    textLabel = new QLabel(QStringLiteral("Search Text"), this);
    searchBox = new QLineEdit(this);
    searchBox->setObjectName(QStringLiteral("TextSearch"));

    searchButton = new QPushButton(QStringLiteral("Search"), this);
    searchButton->setObjectName(QStringLiteral("cmdOk"));
    // With the other two buttons not auto-default, Enter anywhere in the window runs Search, even
    // when Restore or Cancel has the focus.
    searchButton->setDefault(true);
    restoreButton = new QPushButton(QStringLiteral("Restore"), this);
    restoreButton->setObjectName(QStringLiteral("CommandRestore"));
    restoreButton->setAutoDefault(false);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cmdExit"));
    cancelButton->setAutoDefault(false);

    allFieldsBox = new QCheckBox(QStringLiteral("Search all Fields"), this);
    allFieldsBox->setObjectName(QStringLiteral("CheckBiDirctSearch"));
    allFieldsBox->setToolTip(QStringLiteral("Search All Fields Except RecID and Date"));

    searchIcon = new QLabel(this);
    searchIcon->setObjectName(QStringLiteral("Image1_3"));
    searchIcon->setToolTip(QStringLiteral("Advanced Search"));
    searchIcon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(24, 24));

    auto *grid = new QGridLayout(this);
    grid->addWidget(fieldLabel, 0, 0);
    grid->addWidget(fieldChooser, 0, 1);
    grid->addWidget(operatorLabel, 1, 0);
    grid->addWidget(operatorChooser, 1, 1);
    grid->addWidget(textLabel, 2, 0);
    grid->addWidget(searchBox, 2, 1);
    grid->addWidget(allFieldsBox, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(searchIcon);
    buttons->addStretch();
    buttons->addWidget(searchButton);
    buttons->addWidget(restoreButton);
    buttons->addWidget(cancelButton);
    grid->addLayout(buttons, 4, 0, 1, 2);
    // The window takes its layout's size and cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // Each label becomes the buddy of its control and gives the control its accessible caption.
    for (auto [label, control] : {std::pair<QLabel *, QWidget *>{fieldLabel, fieldChooser},
                                  {operatorLabel, operatorChooser}, {textLabel, searchBox}}) {
        label->setBuddy(control);
        setAccessibleCaption(control, label->text());
    }

    // Clicks are forwarded as the window's own signals.
    connect(searchButton, &QPushButton::clicked, this, &SearchWindow::searchClicked);
    connect(restoreButton, &QPushButton::clicked, this, &SearchWindow::restoreClicked);
    connect(cancelButton, &QPushButton::clicked, this, &SearchWindow::close);
    // activated fires only on a choice by the user, so the programmatic selection in fillFields
    // leaves the operator alone.
    connect(fieldChooser, &QComboBox::activated, this, &SearchWindow::fieldChosen);
    connect(allFieldsBox, &QCheckBox::toggled, this, &SearchWindow::allFieldsToggled);
}

void SearchWindow::fillFields(const QStringList &names)
{
    QStringList sorted = names;
    // Sorted without regard to case, so "RecID" falls among the field names alphabetically.
    sorted.sort(Qt::CaseInsensitive);
    fieldChooser->clear();
    fieldChooser->addItems(sorted);
    // A non-editable combo box selects the matching item. Without a "Description" entry, the first
    // item after sorting stays selected.
    fieldChooser->setCurrentText(QStringLiteral("Description"));
    // Index 1 is "contains".
    operatorChooser->setCurrentIndex(1);
}

void SearchWindow::reject()
{
    // QDialog::reject is not called, so Esc leaves the window open and only signals Restore.
    emit restoreClicked();
}

void SearchWindow::closeEvent(QCloseEvent *event)
{
    // QDialog's own close handling goes through reject(), which here would emit restoreClicked and
    // keep the window shown. Accepting directly lets Cancel close the window without a Restore.
    event->accept();
}

void SearchWindow::fieldChosen(int index)
{
    // A record is looked up by its key exactly, so offer "=" at once.
    if (fieldChooser->itemText(index) == QLatin1String("RecID"))
        operatorChooser->setCurrentIndex(0);
}

void SearchWindow::allFieldsToggled(bool checked)
{
    // The search text stays enabled, since it is still used for the all-fields search.
    fieldChooser->setEnabled(!checked);
    operatorChooser->setEnabled(!checked);
}
