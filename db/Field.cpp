#include "Field.h"

#include "Recordset.h"

QVariant Field::value() const
{
    return rs_->value(column_);
}

void Field::setValue(const QVariant &value)
{
    rs_->setValue(column_, value);
}

QString Field::name() const
{
    return rs_->fieldName(column_);
}

qint64 Field::actualSize() const
{
    return rs_->actualSize(column_);
}

void Field::appendChunk(const QByteArray &bytes)
{
    rs_->appendChunk(column_, bytes);
}

QByteArray Field::getChunk(qint64 size)
{
    return rs_->getChunk(column_, size);
}
