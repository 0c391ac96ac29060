/*
 * Builds and runs the Categories view and the category drop-down. The constructor creates the
 * caption, list and Add/Delete buttons in ctx.categoriesPanel and wires them. loadCategories()
 * replaces ctx_.categoryList with a new recordset sorted by Description, then refills both lists
 * from it. Selecting a list line moves that recordset to the matching row, which is the row
 * deleteSelected() removes. Add and Delete change the table and refill the lists; on a DbError,
 * failed() reports it and reloads everything. A choice in the drop-down reaches the record's
 * Category box only while the drop-down lies over that box.
 */
#include "Categories.h"
#include "ui/AccessibleCaption.h"

#include "RecordForm.h"
#include "SkipOnError.h"
#include "db/DbError.h"
#include "ui/CaptionBox.h"
#include "ui/Dialogs.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"
#include "ui/Twips.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>


Categories::Categories(MainContext &ctx, RecordForm &form, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , form_(form)
{
    QWidget *panel = ctx_.categoriesPanel;
    const QFont arial(QStringLiteral("Arial"), 9);

    viewCaption = new CaptionBox(QStringLiteral("Categories"), panel);
    viewCaption->setObjectName(QStringLiteral("TextLabelFieldCat7"));

    listView = new QListWidget(panel);
    setAccessibleCaption(listView, viewCaption->text());
    listView->setObjectName(QStringLiteral("ListCat"));
    listView->setFont(arial);

    const std::pair<const char *, QStyle::StandardPixmap> buttons[] = {
        {"Add", QStyle::SP_FileDialogNewFolder}, {"Delete", QStyle::SP_TrashIcon}};
    // Runs over editButtons' two slots, matching the two entries of buttons, so the object names
    // are ImageCat0 (Add) and ImageCat1 (Delete).
    for (size_t i = 0; i < editButtons.size(); ++i) {
        auto *button = new QToolButton(panel);
        button->setObjectName(QStringLiteral("ImageCat%1").arg(i));
        button->setToolTip(QString::fromLatin1(buttons[i].first));
        button->setIcon(button->style()->standardIcon(buttons[i].second));
        button->setAutoRaise(true);
        // Each button is 300 twips square.
        button->resize(Twips::toPixels(300), Twips::toPixels(300));
        editButtons[i] = button;
    }
    // As they sit: the buttons above the list come first.
    QWidget::setTabOrder(editButtons[0], editButtons[1]);
    QWidget::setTabOrder(editButtons[1], listView);

    connect(listView, &QListWidget::currentRowChanged, this, &Categories::lineSelected);
    connect(editButtons[0], &QToolButton::clicked, this, &Categories::add);
    connect(editButtons[1], &QToolButton::clicked, this, &Categories::deleteSelected);
    QComboBox *combo = form_.categoryChooser;
    connect(combo, &QComboBox::currentTextChanged, this, &Categories::choose);
    // currentTextChanged does not fire when the same entry is picked again; activated covers that
    // case, so a re-pick still copies the text.
    connect(combo, &QComboBox::activated, this, [this, combo] { choose(combo->currentText()); });
}

void Categories::loadCategories()
{
    // A fresh client-side recordset replaces any earlier one. Each later step runs in its own
    // skipOnError call, and the lists are filled before moveFirst.
    skipOnError([&] {
        ctx_.categoryList = std::make_unique<Recordset>();
        ctx_.categoryList->setCursorLocation(Recordset::Cursor::Client);
    });
    skipOnError([&] { ctx_.categoryList->open(QStringLiteral("Select * from Categories"), ctx_.connection); });
    skipOnError([&] { ctx_.categoryList->setSort(QStringLiteral("Description")); });
    skipOnError([&] { fillCategoryLists(); });
    skipOnError([&] { ctx_.categoryList->moveFirst(); });
}

void Categories::fillCategoryLists()
{
    QComboBox *combo = form_.categoryChooser;
    // Refilling must not pass for a choice: the drop-down may be lying over
    // the Category box, and its text stays as the user left it.
    const QSignalBlocker quiet(combo);
    // The shown text is taken before clear() and put back afterwards, so the refill does not
    // replace what the user sees.
    const QString shown = combo->currentText();
    combo->clear();
    listView->clear();
    Recordset *categories = ctx_.categoryList.get();
    if (categories && categories->isOpen()) {
        // Row i becomes line i in both lists, matching recordset position i + 1, which
        // lineSelected relies on. Column 1 holds the name, the same column add() writes.
        for (int row = 0; row < categories->recordCount(); ++row) {
            const QString name = categories->valueAt(row, 1).toString();
            combo->addItem(name);
            // The list lines carry three trailing spaces; their text is never read back, only
            // their row.
            listView->addItem(name + QStringLiteral("   "));
        }
    }
    combo->setCurrentText(shown);
}

void Categories::layoutView()
{
    QWidget *panel = ctx_.categoriesPanel;
    const QRect caption = Twips::rect(100, 100, 1200, 300);
    viewCaption->setGeometry(caption);
    // The list starts 50 twips below the caption's bottom edge and stops 100 twips above the
    // panel's bottom.
    const int listTop = caption.bottom() + 1 + Twips::toPixels(50);
    listView->setGeometry(caption.left(), listTop, panel->width() - Twips::toPixels(300),
                         panel->height() - listTop - Twips::toPixels(100));
    QToolButton *add = editButtons[0];
    QToolButton *del = editButtons[1];
    const int top = Twips::toPixels(50);
    // Delete is right-aligned to the list's width and Add sits 50 twips to its left, both 50 twips
    // from the top. Raising them draws them over any control they overlap.
    del->move(listView->width() - del->width(), top);
    add->move(del->x() - Twips::toPixels(50) - add->width(), top);
    del->raise();
    add->raise();
}

void Categories::lineSelected(int row)
{
    Recordset *categories = ctx_.categoryList.get();
    // A row of -1 arrives when the list is cleared or has no current line; that, or an empty or
    // closed recordset, leaves the position alone.
    if (row < 0 || listView->count() == 0 || !categories || !categories->isOpen() || categories->recordCount() == 0)
        return;
    skipOnError([&] { categories->setAbsolutePosition(row + 1); });
}

void Categories::add()
{
    const QString name = Dialogs::instance().input(ctx_.window, QStringLiteral("Enter Category Name"),
                                                   QStringLiteral("New Category"), QString());
    // An empty name adds nothing.
    if (name.isEmpty())
        return;
    Recordset *categories = ctx_.categoryList.get();
    if (!categories)
        return;
    try {
        categories->addNew();
        categories->setValue(1, name);
        categories->update();
        // The lists are refilled after update() so the new name appears in both.
        fillCategoryLists();
    } catch (const DbError &e) {
        failed(e.description());
    }
}

void Categories::deleteSelected()
{
    Recordset *categories = ctx_.categoryList.get();
    if (!categories || !categories->isOpen() || categories->recordCount() == 0 || listView->count() == 0)
        return;
    // A line must be both current and selected, so a current line that was deselected deletes
    // nothing.
    const QListWidgetItem *line = listView->currentItem();
    if (!line || !line->isSelected())
        return;
    const auto answer = Dialogs::instance().message(
        ctx_.window, QStringLiteral("Delete Selected Category?"), Dialogs::defaultTitle(),
        QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    try {
        // Removes the recordset's current record, which lineSelected last moved to the chosen
        // line.
        categories->deleteCurrent();
        fillCategoryLists();
    } catch (const DbError &e) {
        failed(e.description());
    }
}

void Categories::failed(const QString &description)
{
    Dialogs::instance().inform(ctx_.window, description);
    // Reloading rebuilds the recordset and both lists from the table after a failed add or delete.
    loadCategories();
}

void Categories::choose(const QString &text)
{
    const QComboBox *combo = form_.categoryChooser;
    TextBox *category = ctx_.fieldBox[RecordField::Category];
    // The text is copied only while the drop-down is visible and at the Category box's x, that is,
    // laid over it.
    if (!combo->isHidden() && combo->x() == category->x())
        category->setText(text);
}
