#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

class Recordset;

// A column of a recordset's current row, as handed out by
// Recordset::fields(). It is only a recordset pointer and a column number:
// cheap to copy, valid while the recordset is open.
class Field
{
public:
    Field(Recordset *recordset, int column) : recordset_(recordset), column_(column) {}

    QVariant value() const;
    void setValue(const QVariant &value);
    QString name() const;
    int position() const { return column_; }
    // Stored length in bytes: text in UTF-8, long binary in bytes, 0 for Null.
    qint64 actualSize() const;
    void appendChunk(const QByteArray &bytes);
    QByteArray getChunk(qint64 size);

private:
    Recordset *recordset_;
    int column_;
};
