#pragma once

#include <QObject>
#include <functional>

class QTableView;
class RecordsetModel;
struct MainContext;

// The records list (ctx.recordsView): all records of ctx.records with a
// chosen set of columns; its current row and the recordset's are one.
class RecordsGrid : public QObject
{
    Q_OBJECT
public:
    explicit RecordsGrid(MainContext &ctx, QObject *parent = nullptr);

    // Binds the grid to the current `records` (after it is replaced).
    void bind();
    // Column widths, locks and hidden columns; a missing column throws.
    void setUpColumns();

    QTableView *view() const;

    std::function<void()> onPlaceRecordsGrid;    // place the grid
    std::function<bool()> isNewRecordMode;
    std::function<void()> onRowSelected;     // hide categoryChooser, showCurrentRow
    std::function<void(int column)> onCellEdited; // a cell of the current row was edited

private:
    void followRecordset();
    void selectionMoved();

    MainContext &ctx_;
    RecordsetModel *model_;
    bool syncing_ = false;
};
