/*
 * Each method here passes its stored column number to the recordset and returns what the recordset
 * gives, so a Field keeps no value or name of its own.
 */
#include "Field.h"

#include "Recordset.h"

QVariant Field::value() const
{
    return recordset_->value(column_);
}

void Field::setValue(const QVariant &value)
{
    recordset_->setValue(column_, value);
}

QString Field::name() const
{
    return recordset_->fieldName(column_);
}

qint64 Field::actualSize() const
{
    return recordset_->actualSize(column_);
}

void Field::appendChunk(const QByteArray &bytes)
{
    recordset_->appendChunk(column_, bytes);
}

QByteArray Field::getChunk(qint64 size)
{
    return recordset_->getChunk(column_, size);
}
