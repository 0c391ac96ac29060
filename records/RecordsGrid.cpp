/*
 * Keeps the records list and the recordset on the same current row. The constructor builds the
 * hidden QTableView as ctx.recordsView over a RecordsetModel owned by this object. bind points the
 * model at ctx.records and follows that recordset's currentChanged. setUpColumns then applies
 * widths, locks and hidden columns by field name. followRecordset carries recordset moves to the
 * grid and selectionMoved carries user moves to the recordset; syncing_ stops each from echoing
 * the other.
 */
#include "RecordsGrid.h"
#include "ui/AccessibleCaption.h"

#include "ui/RecordsetModel.h"
#include "db/DbError.h"
#include "ui/MainContext.h"
#include "ui/Twips.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

RecordsGrid::RecordsGrid(MainContext &ctx, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
    , model_(new RecordsetModel(this))
{
    auto *grid = new QTableView(ctx_.contentPanel);
    setAccessibleCaption(grid, QStringLiteral("Records"));
    grid->setObjectName(QStringLiteral("DataGrid1"));
    grid->setModel(model_);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setWordWrap(true);
    // Tab goes on to the next control; the arrow keys move between cells.
    grid->setTabKeyNavigation(false);
    // Every row is 285 twips high.
    grid->verticalHeader()->setDefaultSectionSize(Twips::toPixels(285));
    grid->hide();
    ctx_.recordsView = grid;
    connect(grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &RecordsGrid::selectionMoved);
    // Only an edit to the recordset's current row is passed on, since the form shows just that
    // row; an exception from the handler is dropped.
    connect(model_, &RecordsetModel::cellEdited, this, [this](int row, int column) {
        try {
            if (onCellEdited && ctx_.records && row == ctx_.records->currentIndex())
                onCellEdited(column);
        } catch (const std::exception &) {
        }
    });
}

QTableView *RecordsGrid::view() const
{
    return ctx_.recordsView;
}

void RecordsGrid::bind()
{
    // Drops every connection from the old recordset to this object, so a replaced recordset no
    // longer moves the grid.
    if (model_->recordset())
        disconnect(model_->recordset(), nullptr, this, nullptr);
    model_->setRecordset(ctx_.records.get());
    if (ctx_.records)
        connect(ctx_.records.get(), &Recordset::currentChanged, this, &RecordsGrid::followRecordset);
    // Brings the selection to the new recordset's current row at once.
    followRecordset();
}

void RecordsGrid::setUpColumns()
{
    // Placed before the open check, so the grid is placed even when the setup below throws.
    if (onPlaceRecordsGrid)
        onPlaceRecordsGrid();
    QTableView *grid = ctx_.recordsView;
    Recordset *records = ctx_.records.get();
    if (!records || !records->isOpen())
        throw DbError(DbError::ObjectClosed, QStringLiteral("The records are not open."));
    // Looks up a field by name; a missing name throws, which leaves the settings made before it in
    // place.
    auto column = [&](const char *name) {
        const int i = records->fieldIndex(QString::fromLatin1(name));
        if (i < 0)
            throw DbError(DbError::UnknownField,
                          QStringLiteral("Item cannot be found in the collection: %1.")
                              .arg(QString::fromLatin1(name)));
        return i;
    };
    auto hide = [&](std::initializer_list<const char *> names) {
        for (const char *name : names)
            grid->setColumnHidden(column(name), true);
    };
    // Shows the named columns again and makes each 3000 twips wide.
    auto wide = [&](std::initializer_list<const char *> names) {
        for (const char *name : names) {
            const int i = column(name);
            grid->setColumnHidden(i, false);
            grid->setColumnWidth(i, Twips::toPixels(3000));
        }
    };
    // Rebinding resets the columns, so every setting is applied again.
    for (int i = 0; i < model_->columnCount(); ++i)
        grid->setColumnHidden(i, false);
    const int id = column("ID");
    grid->setColumnWidth(id, Twips::toPixels(700));
    // ID is 700 twips wide and locked in the model.
    model_->setLocked(id, true);
    wide({"Comment"});
    hide({"Note", "NoteRTF", "FileID", "NoteFileSize", "Photo"});
    wide({"Address", "Phone", "Email", "Company"});
    hide({"UserID", "Pwd", "SubCategory", "BitRate", "Option", "UserIDStoredFld",
          "PwdStoredFld", "pFrmTxt", "pFrmPwd", "pFldTxt", "pFldPwd", "pSubmit", "pIcon"});
}

void RecordsGrid::followRecordset()
{
    Recordset *records = ctx_.records.get();
    // Returns while selectionMoved is setting the recordset, so the move does not bounce back into
    // the grid.
    if (!records || !records->isOpen() || syncing_)
        return;
    const int row = records->currentIndex();
    QItemSelectionModel *selection = ctx_.recordsView->selectionModel();
    if (row == selection->currentIndex().row())
        return;
    syncing_ = true;
    // Keeps the current column. With no current index the column is -1, which qMax turns into 0.
    const int column = qMax(0, selection->currentIndex().column());
    // With no current record (row -1) the grid has no current cell.
    if (row < 0)
        selection->clearCurrentIndex();
    else
        selection->setCurrentIndex(model_->index(row, column), QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

void RecordsGrid::selectionMoved()
{
    if (syncing_)
        return;
    try {
        // In new-record mode a move in the grid leaves the recordset where it is.
        if (isNewRecordMode && isNewRecordMode())
            return;
        const int row = ctx_.recordsView->selectionModel()->currentIndex().row();
        if (row < 0 || !ctx_.records)
            return;
        // Set around setCurrentIndex, so the currentChanged it emits is ignored by
        // followRecordset.
        syncing_ = true;
        ctx_.records->setCurrentIndex(row);
        syncing_ = false;
        if (onRowSelected)
            onRowSelected();
    } catch (const std::exception &) {
        // Cleared on a throw as well; otherwise every later sync would be blocked.
        syncing_ = false;
    }
}
