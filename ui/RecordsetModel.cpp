/*
 * Presents a Recordset as a flat Qt table. Counts, cell values and header names are read straight
 * from the recordset. An edit moves the recordset to the row, sets the field and commits it.
 * Recordset signals keep views in step: inserts, removals and resets reset the whole model, and a
 * changed row repaints only that row. Database errors become empty cells or refused edits.
 */
#include "RecordsetModel.h"

#include "db/DbError.h"
#include "db/Recordset.h"

RecordsetModel::RecordsetModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void RecordsetModel::setRecordset(Recordset *recordset)
{
    beginResetModel();
    // Cuts every connection from the old recordset to this model, so its signals stop reaching it.
    if (recordset_)
        disconnect(recordset_, nullptr, this, nullptr);
    recordset_ = recordset;
    locked_.clear();
    if (recordset_) {
        // Insertions and removals shift the rows that follow, so they reset the whole model
        // instead of moving rows.
        auto reset = [this] { beginResetModel(); endResetModel(); };
        connect(recordset_, &Recordset::rowsReset, this, reset);
        connect(recordset_, &Recordset::rowInserted, this, reset);
        connect(recordset_, &Recordset::rowRemoved, this, reset);
        connect(recordset_, &Recordset::rowChanged, this, [this](int row) {
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
    }
    endResetModel();
}

void RecordsetModel::setLocked(int column, bool locked)
{
    if (locked)
        locked_.insert(column);
    else
        locked_.remove(column);
}

int RecordsetModel::rowCount(const QModelIndex &parent) const
{
    // A closed or absent recordset looks like an empty table, and a valid parent asks for a child
    // level, which a flat table never has.
    if (parent.isValid() || !recordset_ || !recordset_->isOpen())
        return 0;
    return recordset_->recordCount();
}

int RecordsetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !recordset_ || !recordset_->isOpen())
        return 0;
    return recordset_->fieldCount();
}

QVariant RecordsetModel::data(const QModelIndex &index, int role) const
{
    if (!recordset_ || !recordset_->isOpen() || !index.isValid())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    try {
        return recordset_->valueAt(index.row(), index.column());
    } catch (const DbError &) {
        return {}; // the grid never shows its own error messages
    }
}

bool RecordsetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!recordset_ || role != Qt::EditRole || locked_.contains(index.column()))
        return false;
    try {
        recordset_->setCurrentIndex(index.row());
        const QString text = value.toString();
        // An edit left empty stores a null value, so clearing a cell writes NULL rather than an
        // empty string.
        recordset_->setValue(index.column(), text.isEmpty() ? QVariant() : value);
        recordset_->update();
        emit dataChanged(index, index);
        emit cellEdited(index.row(), index.column());
        return true;
    } catch (const DbError &) {
        return false;
    }
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !recordset_ || !recordset_->isOpen())
        return {};
    if (orientation == Qt::Horizontal)
        return recordset_->fieldName(section);
    return {};
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Long binary columns stay read-only, as locked ones do.
    if (recordset_ && recordset_->isOpen() && !locked_.contains(index.column()) && !recordset_->isLongBinary(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}
