#pragma once

#include <QObject>

#include <optional>

class QToolButton;
class RecordCommands;
class RecordForm;
class RecordsGrid;
struct MainContext;

// The category filter button beside the Category box: checked, `records`
// shows only the records whose Category contains a text; unchecked, all
// records again, standing on the record the user will expect (the one
// current before filtering, the one a quick search found inside the filter,
// or the one current now).
class CategoryFilter : public QObject
{
    Q_OBJECT
public:
    CategoryFilter(MainContext &ctx, RecordForm &form, RecordsGrid &grid, RecordCommands &commands,
                   QObject *parent = nullptr);

    bool isChecked() const;
    // A program change runs the same steps as a click.
    void setChecked(bool checked);

    // Navigation and the quick search forget where the filter was switched
    // on; a quick search inside the filter remembers what it found.
    void forgetPlace();
    void noteFound(qint64 id);

    // The box is off during new-record entry and while the advanced search
    // window is open, so two filters never stack.
    void setNewRecordLock(bool locked);
    void setAdvancedSearchLock(bool locked);

    QToolButton *filterButton = nullptr;

private:
    void toggled(bool checked);
    void filterOn();
    void filterOff();
    QString categoryText() const;
    void updateEnabled();

    MainContext &ctx_;
    RecordForm &form_;
    RecordsGrid &grid_;
    RecordCommands &commands_;
    std::optional<int> savedFilterPosition_;
    std::optional<qint64> savedFoundID_;
    bool newRecordLock_ = false;
    bool advancedSearchLock_ = false;
};
