#pragma once

#include <QObject>
#include <functional>

class RecordForm;
class RecordsGrid;
struct MainContext;

// The toolbar commands (save, new, delete, advanced search, sort, refresh,
// help), the navigation buttons, new-record mode and reloading the records.
class RecordCommands : public QObject
{
    Q_OBJECT
public:
    enum Toolbar { Save = 0, NewNote = 1, Delete = 2, AdvancedSearch = 3, Sort = 4, Refresh = 5, Help = 6 };
    enum Move { First = 0, Previous = 1, Next = 2, Last = 3 };

    RecordCommands(MainContext &ctx, RecordForm &form, RecordsGrid &grid, QObject *parent = nullptr);

    void toolbarClick(int index);
    void navigate(int index);
    void save();
    void newRecord();
    void deleteRecord();
    void openAdvancedSearch();
    void sort();
    void reloadRecords();
    void leaveNewRecordMode();

    // Supplied by the window.
    std::function<void()> onRefresh;            // reload the whole main window
    std::function<void()> onHelp;               // show or hide the help page
    std::function<void()> onAdvancedSearch;     // fill and show the search window
    std::function<bool()> isFilterChecked;      // the category filter box
    std::function<void()> onUncheckFilter;
    std::function<void()> filterDocumentsToRecord;
    std::function<int()> documentCount;         // rows of the documents list
    std::function<int()> documentsListRecId;    // RecID of its current row, -1 when none
    std::function<void()> onShowPictureView;    // view tab 0
    std::function<void(bool)> setNewRecordChrome; // disable/enable what new-record mode locks
    std::function<void()> onNavigated;          // forget the quick search's place
    std::function<bool()> fileReplaced;         // the save waits for the new file

private:
    void step(const std::function<void()> &body);
    bool idBoxEmpty() const;
    void refreshAndLeave();

    MainContext &ctx_;
    RecordForm &form_;
    RecordsGrid &grid_;
};
