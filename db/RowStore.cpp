#include "RowStore.h"

#include <QDate>

#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include <sqlcipher/sqlite3.h>

static_assert(sizeof(RowStore::Cell) == 16, "cells are meant to stay small");

namespace {

// A standard block, aligned so that the kernel can back it with huge pages.
void *allocateBlock(size_t bytes)
{
    constexpr size_t HugePage = size_t(2) << 20;
    void *p = std::aligned_alloc(HugePage, bytes);
    if (!p)
        throw std::bad_alloc();
    madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

} // namespace

RowStore::~RowStore()
{
    freeBlocks();
}

void RowStore::freeBlocks()
{
    for (Cell *block : cellBlocks_)
        std::free(block);
    for (char *block : textBlocks_)
        std::free(block);
    cellBlocks_.clear();
    textBlocks_.clear();
}

void RowStore::reset(int columnCount)
{
    freeBlocks();
    columns_ = columnCount;
    cellCount_ = 0;
    rowids_.clear();
    rowids_.shrink_to_fit();
    textUsed_ = BlockBytes;
    currentTextBlock_ = -1;
    textBytes_ = 0;
}

RowStore::Cell &RowStore::newCell()
{
    if (cellCount_ == cellBlocks_.size() * CellsPerBlock)
        cellBlocks_.push_back(static_cast<Cell *>(allocateBlock(BlockBytes)));
    Cell &c = cellAt(cellCount_++);
    c = Cell();
    return c;
}

quint64 RowStore::store(const char *data, size_t size)
{
    textBytes_ += qint64(size);
    if (size > BlockBytes / 4) { // a long text gets a block of its own
        char *own = static_cast<char *>(std::malloc(size));
        if (!own)
            throw std::bad_alloc();
        std::memcpy(own, data, size);
        textBlocks_.push_back(own);
        return quint64(textBlocks_.size() - 1) << 32;
    }
    if (textUsed_ + size > BlockBytes) {
        textBlocks_.push_back(static_cast<char *>(allocateBlock(BlockBytes)));
        currentTextBlock_ = int(textBlocks_.size() - 1);
        textUsed_ = 0;
    }
    if (size)
        std::memcpy(textBlocks_[size_t(currentTextBlock_)] + textUsed_, data, size);
    const quint64 offset = (quint64(currentTextBlock_) << 32) | textUsed_;
    textUsed_ += size;
    return offset;
}

RowStore::Cell RowStore::readCell(sqlite3_stmt *stmt, int index, bool blobSize)
{
    Cell c;
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
        c.type = blobSize ? Cell::BlobSize : Cell::Integer;
        c.integer = sqlite3_column_int64(stmt, index);
        break;
    case SQLITE_FLOAT:
        c.type = Cell::Real;
        c.real = sqlite3_column_double(stmt, index);
        break;
    case SQLITE_TEXT: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, index));
        const int n = sqlite3_column_bytes(stmt, index);
        c.type = Cell::Text;
        c.size = quint32(n);
        c.offset = store(p, size_t(n));
        break;
    }
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(stmt, index));
        const int n = sqlite3_column_bytes(stmt, index);
        c.type = Cell::Bytes;
        c.size = quint32(n);
        c.offset = store(p, size_t(n));
        break;
    }
    default:
        break;
    }
    return c;
}

void RowStore::appendFrom(sqlite3_stmt *stmt, bool hasRowid, const std::vector<bool> &blobSizes)
{
    const int first = hasRowid ? 1 : 0;
    rowids_.push_back(hasRowid ? sqlite3_column_int64(stmt, 0) : 0);
    for (int c = 0; c < columns_; ++c)
        newCell() = readCell(stmt, c + first, blobSizes[size_t(c)]);
}

int RowStore::appendEmpty()
{
    rowids_.push_back(0);
    for (int c = 0; c < columns_; ++c)
        newCell();
    return rowCount() - 1;
}

void RowStore::replaceFrom(int row, sqlite3_stmt *stmt, bool hasRowid, const std::vector<bool> &blobSizes)
{
    const int first = hasRowid ? 1 : 0;
    if (hasRowid)
        rowids_[size_t(row)] = sqlite3_column_int64(stmt, 0);
    for (int c = 0; c < columns_; ++c)
        cellAt(size_t(row) * size_t(columns_) + size_t(c)) = readCell(stmt, c + first, blobSizes[size_t(c)]);
}

void RowStore::set(int row, int column, const QVariant &value)
{
    Cell c;
    if (!value.isNull()) {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            c.type = Cell::Integer;
            c.integer = value.toLongLong();
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            c.type = Cell::Real;
            c.real = value.toDouble();
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            c.type = Cell::Bytes;
            c.size = quint32(b.size());
            c.offset = store(b.constData(), size_t(b.size()));
            break;
        }
        default: {
            const QByteArray t = value.typeId() == QMetaType::QDate
                                     ? value.toDate().toString(QStringLiteral("M/d/yyyy")).toUtf8()
                                     : value.toString().toUtf8();
            c.type = Cell::Text;
            c.size = quint32(t.size());
            c.offset = store(t.constData(), size_t(t.size()));
            break;
        }
        }
    }
    cellAt(size_t(row) * size_t(columns_) + size_t(column)) = c;
}

void RowStore::setBlobSize(int row, int column, qint64 size)
{
    Cell c;
    c.type = Cell::BlobSize;
    c.integer = size;
    cellAt(size_t(row) * size_t(columns_) + size_t(column)) = c;
}

QVariant RowStore::value(int row, int column) const
{
    const Cell &c = cell(row, column);
    switch (c.type) {
    case Cell::Integer:
        return QVariant(c.integer);
    case Cell::Real:
        return QVariant(c.real);
    case Cell::Text:
        return QVariant(QString::fromUtf8(bytes(c), qsizetype(c.size)));
    case Cell::Bytes:
        return QVariant(QByteArray(bytes(c), qsizetype(c.size)));
    default:
        return QVariant();
    }
}

qint64 RowStore::actualSize(int row, int column) const
{
    const Cell &c = cell(row, column);
    switch (c.type) {
    case Cell::Integer:
    case Cell::Real:
        return 8;
    case Cell::Text:
    case Cell::Bytes:
        return c.size;
    case Cell::BlobSize:
        return c.integer;
    default:
        return 0;
    }
}

Criterion::Cell RowStore::criterionCell(int row, int column) const
{
    const Cell &c = cell(row, column);
    Criterion::Cell out;
    switch (c.type) {
    case Cell::Integer:
        out.type = Criterion::Cell::Integer;
        out.integer = c.integer;
        break;
    case Cell::Real:
        out.type = Criterion::Cell::Real;
        out.real = c.real;
        break;
    case Cell::Text:
    case Cell::Bytes:
        out.type = Criterion::Cell::Text;
        out.utf8 = bytes(c);
        out.size = qsizetype(c.size);
        break;
    case Cell::BlobSize: // only ever tested for Null
        out.type = Criterion::Cell::Integer;
        out.integer = c.integer;
        break;
    default:
        break;
    }
    return out;
}
