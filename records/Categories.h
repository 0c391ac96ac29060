#pragma once

#include <QObject>
#include <array>

class QLineEdit;
class QListWidget;
class QToolButton;
class RecordForm;
struct MainContext;

// The category names of the Categories table, offered in the drop-down
// `categoryChooser` over the record's Category box and in the Categories view
// (list `listView` with "Add" and "Delete"). Both lists hold the names in
// the order of `categoryList`: list line i is recordset position i + 1.
class Categories : public QObject
{
    Q_OBJECT
public:
    // Builds the view's controls inside ctx.categoriesPanel.
    Categories(MainContext &ctx, RecordForm &form, QObject *parent = nullptr);

    // (Re)opens `categoryList` sorted by name and refills both lists.
    void loadCategories();
    void fillCategoryLists();
    // Lays out the view's controls in the panel; run each time it is shown.
    void layoutView();
    void add();
    void deleteSelected();

    QLineEdit *viewCaption = nullptr;
    QListWidget *listView = nullptr;
    std::array<QToolButton *, 2> editButtons{}; // Add, Delete

private:
    void lineSelected(int row);
    void choose(const QString &text);
    void failed(const QString &description);

    MainContext &ctx_;
    RecordForm &form_;
};
