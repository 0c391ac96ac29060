#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

class CategoryFilter;
class SearchWindow;
class RecordCommands;
class RecordForm;
struct MainContext;

// The advanced search: filters `records` by one condition chosen in the window
// `SearchWindow`, and undoes it with Restore, back on the record that was
// current before. The window is modeless and stays on top, so the user
// browses the result in the main window; while it exists the category
// filter is off.
class AdvancedSearch : public QObject
{
    Q_OBJECT
public:
    AdvancedSearch(MainContext &ctx, RecordForm &form, RecordCommands &commands,
                   CategoryFilter &filter, QObject *parent = nullptr);

    // The toolbar's "Advanced Search", once its checks passed: fills the
    // window's lists and shows it, loading it first when needed.
    void open();
    // Activates the open search window with the keys going to its Search
    // Text, for a user who opened it from the keyboard.
    void focusSearchText();
    void search();
    void restore();

    SearchWindow *dialog() const;

private:
    void load();
    void unloaded();
    // The filter for the window's choices; nothing when no record can match.
    std::optional<QString> filterText() const;

    MainContext &ctx_;
    RecordForm &form_;
    RecordCommands &commands_;
    CategoryFilter &filter_;
    QPointer<SearchWindow> dialog_;
    std::optional<int> savedSearchPosition_;
};
