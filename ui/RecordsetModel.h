#pragma once

#include "db/Recordset.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QSet>

class Recordset;

// A table model over a recordset: one row per visible row, one column per
// field, headed by the field name. Edits go into the recordset's row and are
// committed at once; locked columns refuse them.
class RecordsetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit RecordsetModel(QObject *parent = nullptr);

    // Binding a new recordset resets the columns.
    void setRecordset(Recordset *recordset);
    Recordset *recordset() const { return recordset_; }
    void setLocked(int column, bool locked);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // An edit made through the model was committed to the row.
    void cellEdited(int row, int column);

private:
    QPointer<Recordset> recordset_;
    QSet<int> locked_;
};
