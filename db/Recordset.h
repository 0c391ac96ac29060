#pragma once

#include "Field.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class Connection;
class QIODevice;

// A scrollable set of rows from one SELECT, with its own current row.
//
// The rows are read into memory when the recordset is opened; long binary
// columns (declared BLOB) keep only their size, and their bytes are read or
// written on demand in pieces. Sort, Filter and Find work in memory over an
// index of the rows. Writes go to the base table by its key with bound
// parameters; computed columns are read-only.
//
// Positions: absolutePosition() is 1-based and not positive before the first
// or after the last row; currentIndex() is the 0-based visible row or -1.
// Every failure throws DbError.
class Recordset : public QObject
{
    Q_OBJECT
public:
    // Both cursors give the same operations; the choice is kept so callers
    // can state their intent, as the program always has.
    enum class Cursor { Server, Client };

    explicit Recordset(QObject *parent = nullptr);
    ~Recordset() override;

    void setCursorLocation(Cursor cursor);
    Cursor cursorLocation() const;

    void open(const QString &sql, Connection &connection);
    void close();
    int state() const;
    bool isOpen() const;

    // Rows visible under the filter.
    int recordCount() const;
    int absolutePosition() const;
    void setAbsolutePosition(int position);
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    bool eof() const;
    bool bof() const;

    // The new row becomes current; its key is assigned at update().
    void addNew();
    // Commits the current row's changes (or the added row).
    void update();
    // Drops uncommitted changes; an added row disappears.
    void cancelUpdate();
    bool isNewRow() const;
    // Deletes the current row from the table; the row stays current but
    // reads fail until the recordset moves.
    void deleteCurrent();

    // A criterion text (see Criterion.h); the empty text removes the filter.
    // The first visible row becomes current. A bad criterion throws and
    // leaves the recordset as it was.
    void setFilter(const QString &criterion);
    void clearFilter();
    QString filter() const;

    // Comma-separated column names, ascending; empty restores table order.
    void setSort(const QString &columns);
    QString sort() const;

    // Forward from the current row, after skipping `skip` rows. No match
    // leaves the recordset past its last row (eof()).
    void find(const QString &criterion, int skip = 0);

    int fieldCount() const;
    Field fields(int position);
    Field fields(const QString &name);
    QString fieldName(int column) const;
    int fieldIndex(const QString &name) const; // -1 when unknown
    bool isLongBinary(int column) const;

    // Values of the current row. A long binary value is read whole: use the
    // chunk and stream functions below for large ones.
    QVariant value(int column) const;
    QVariant value(const QString &name) const;
    void setValue(int column, const QVariant &value);
    void setValue(const QString &name, const QVariant &value);

    // Long binary columns.
    qint64 actualSize(int column) const;
    // Stages bytes for the column (the first call after a row change
    // replaces the value); written at update().
    void appendChunk(int column, const QByteArray &bytes);
    // The next `size` bytes of the current row's value, continuing where the
    // last call stopped; starts over when the current row changes.
    QByteArray getChunk(int column, qint64 size);
    // Streams `size` bytes from source into the column (written at update()),
    // and the column's stored bytes into target, without holding them whole.
    void writeBlobFrom(int column, QIODevice &source, qint64 size);
    void readBlobTo(int column, QIODevice &target);

    // For a table model over this recordset.
    int currentIndex() const;
    void setCurrentIndex(int visibleRow);
    // Never reads long binary bytes: such columns give Null here.
    QVariant valueAt(int visibleRow, int column) const;

signals:
    void currentChanged();
    void rowsReset();
    void rowInserted(int visibleRow);
    void rowRemoved(int visibleRow);
    void rowChanged(int visibleRow);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    friend class Connection;
    void detachFromConnection();
    void moveTo(int visibleIndex);
    void resetRows(bool resort);
    void discardNewRow();
    int checkedColumn(int column) const;
    int checkedColumn(const QString &name) const;
    int writableColumn(int column) const;
    void requireRow() const;
};
