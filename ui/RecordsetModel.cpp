#include "RecordsetModel.h"

#include "db/DbError.h"
#include "db/Recordset.h"

RecordsetModel::RecordsetModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void RecordsetModel::setRecordset(Recordset *rs)
{
    beginResetModel();
    if (rs_)
        disconnect(rs_, nullptr, this, nullptr);
    rs_ = rs;
    locked_.clear();
    if (rs_) {
        auto reset = [this] { beginResetModel(); endResetModel(); };
        connect(rs_, &Recordset::rowsReset, this, reset);
        connect(rs_, &Recordset::rowInserted, this, reset);
        connect(rs_, &Recordset::rowRemoved, this, reset);
        connect(rs_, &Recordset::rowChanged, this, [this](int row) {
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
    if (parent.isValid() || !rs_ || !rs_->isOpen())
        return 0;
    return rs_->recordCount();
}

int RecordsetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !rs_ || !rs_->isOpen())
        return 0;
    return rs_->fieldCount();
}

QVariant RecordsetModel::data(const QModelIndex &index, int role) const
{
    if (!rs_ || !rs_->isOpen() || !index.isValid())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    try {
        return rs_->valueAt(index.row(), index.column());
    } catch (const DbError &) {
        return {}; // the grid never shows its own error messages
    }
}

bool RecordsetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!rs_ || role != Qt::EditRole || locked_.contains(index.column()))
        return false;
    try {
        rs_->setCurrentIndex(index.row());
        const QString text = value.toString();
        rs_->setValue(index.column(), text.isEmpty() ? QVariant() : value);
        rs_->update();
        emit dataChanged(index, index);
        emit cellEdited(index.row(), index.column());
        return true;
    } catch (const DbError &) {
        return false;
    }
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !rs_ || !rs_->isOpen())
        return {};
    if (orientation == Qt::Horizontal)
        return rs_->fieldName(section);
    return {};
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (rs_ && rs_->isOpen() && !locked_.contains(index.column()) && !rs_->isLongBinary(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}
