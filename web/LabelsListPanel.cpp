/*
 * Keeps a list box of label texts in step with the FrmFillFldsLbls table through a client-side
 * recordset. read() opens the recordset sorted by Description, fills the list from its second
 * column and emits labelsRead. Add and Delete change the recordset and then call read() again, so
 * the list is always rebuilt and never patched. Nothing is edited until read() has run, and
 * close() drops the recordset so later edits are ignored.
 */
#include "LabelsListPanel.h"

#include "db/DbError.h"
#include "db/Recordset.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

LabelsListPanel::LabelsListPanel(QWidget *window)
    : QFrame(window)
{
    setFrameShape(QFrame::Panel);
    setAutoFillBackground(true);
    // Sized to the window at construction; every child below is placed from this width and height.
    setGeometry(window->rect());
    auto *caption = new QLabel(QStringLiteral("Labels List"), this);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    caption->setGeometry(10, 8, 120, 22);

    // A text box with its list always open below it.
    labelEntry = new QLineEdit(this);
    labelEntry->setAccessibleName(QStringLiteral("Label"));
    labelEntry->setGeometry(10, 40, width() - 20, 22);
    items = new QListWidget(this);
    items->setAccessibleName(QStringLiteral("Labels List"));
    items->setGeometry(10, 64, width() - 20, height() - 110);
    // Picking a row copies its text into the box, so the entry shows the label Delete will act on.
    connect(items, &QListWidget::currentTextChanged, labelEntry, &QLineEdit::setText);

    const struct
    {
        Command command;
        const char *name;
        QStyle::StandardPixmap icon;
        // Distance of the button's left edge from the panel's right edge: Add sits at width-64,
        // Delete at width-34.
        int right;
    } commands[] = {{Add, "Add", QStyle::SP_FileIcon, 64}, {Delete, "Delete", QStyle::SP_TrashIcon, 34}};
    for (const auto &c : commands) {
        auto *button = new QToolButton(this);
        button->setToolTip(QString::fromLatin1(c.name));
        button->setAccessibleName(QString::fromLatin1(c.name));
        button->setIcon(style()->standardIcon(c.icon));
        button->setAutoRaise(true);
        button->setGeometry(width() - c.right, 6, 26, 26);
        connect(button, &QToolButton::clicked, this, [this, command = c.command] { edit(command); });
        // Indexed by the command value, so buttons[Add] and buttons[Delete] are the entries the
        // tab order below uses.
        buttons[size_t(c.command)] = button;
    }
    exitButton = new QPushButton(QStringLiteral("Exit"), this);
    exitButton->setGeometry(width() - 90, height() - 38, 80, 28);
    connect(exitButton, &QPushButton::clicked, this, &QWidget::hide);
    // Typing first, then the list, Add, Delete, Exit.
    setTabOrder(labelEntry, items);
    setTabOrder(items, buttons[Add]);
    setTabOrder(buttons[Add], buttons[Delete]);
    setTabOrder(buttons[Delete], exitButton);
    // Starts hidden; open() shows it.
    hide();
}

LabelsListPanel::~LabelsListPanel() = default;

void LabelsListPanel::open()
{
    setGeometry(parentWidget()->rect());
    show();
    raise();
    labelEntry->setFocus(Qt::OtherFocusReason);
}

void LabelsListPanel::read(Connection &connection)
{
    connection_ = &connection;
    // A fresh recordset replaces the previous one on each read, so after Add or Delete the list
    // and the recordset come from the same query.
    labels_ = std::make_unique<Recordset>();
    labels_->setCursorLocation(Recordset::Cursor::Client);
    labels_->open(QStringLiteral("Select * from FrmFillFldsLbls"), connection);
    // List rows follow this sort order, which is what lets deleteLabel map list row n to absolute
    // position n+1.
    labels_->setSort(QStringLiteral("Description"));
    items->clear();
    QStringList labels;
    // The recordCount guard keeps moveFirst off an empty table; column 1 holds the label text.
    if (labels_->recordCount() > 0) {
        for (labels_->moveFirst(); !labels_->eof(); labels_->moveNext())
            labels << labels_->value(1).toString();
    }
    items->addItems(labels);
    emit labelsRead(labels);
}

void LabelsListPanel::close()
{
    labels_.reset();
    connection_ = nullptr;
}

void LabelsListPanel::edit(int command)
{
    // Does nothing before read() or after close().
    if (!labels_ || !connection_)
        return;
    try {
        if (command == Add)
            addLabel();
        else
            deleteLabel();
    } catch (const std::exception &e) {
        Dialogs::instance().inform(window(), DbError::describe(e));
        // Reading again brings the list back in line with the table after a change that failed
        // part way; a second failure is swallowed so the person sees one message.
        try {
            read(*connection_);
        } catch (const std::exception &) {
            // The same cause again: it has just been told.
        }
    }
}

void LabelsListPanel::addLabel()
{
    const QString text = labelEntry->text();
    if (text.isEmpty()) {
        Dialogs::instance().inform(window(), QStringLiteral("Enter Value and Click New"));
        return;
    }
    labels_->addNew();
    labels_->setValue(1, text);
    labels_->update();
    QCoreApplication::processEvents();
    // Reading again, rather than appending, puts the new label in its sorted place.
    read(*connection_);
}

void LabelsListPanel::deleteLabel()
{
    const int row = items->currentRow();
    if (row < 0 || items->selectedItems().isEmpty()) {
        Dialogs::instance().inform(window(), QStringLiteral("Select Item and Click Delete"));
        return;
    }
    // Absolute positions count from 1: the third row (row 2) is record 3 of the Description-sorted
    // recordset.
    labels_->setAbsolutePosition(row + 1);
    const QString item = items->item(row)->text();
    const auto answer = Dialogs::instance().message(
        window(), QStringLiteral("Delete ") + item + QStringLiteral(" from the List?"), Dialogs::defaultTitle(),
        QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // Cleared before the delete, because the box holds the text of the row being removed.
    labelEntry->clear();
    labels_->deleteCurrent();
    read(*connection_);
}
