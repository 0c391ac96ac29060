/*
 * Keeps a recordset's rows as packed records in large memory blocks, with the text of copied
 * columns held apart in TextColumn copies. Each record is a presence bitmap of (columns + 7) / 8
 * bytes, followed by the cells of the present columns in column order. records_ addresses a record
 * by block index in the high 32 bits and offset in the low ones. Rows come from SQLite statements
 * through cellsFrom and writeRow, and edits write the whole row again as a new record, leaving the
 * old bytes in their block. reset must set the layout before any row is added.
 */
#include "RowStore.h"

#include "AsciiText.h"
#include "HugePages.h"

#include <QDate>
#include <QtEndian>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sqlcipher/sqlite3.h>

namespace {

// A record's cell starts with a tag: the type in the low bits, then whether
// the text is ASCII and whether its length takes four bytes instead of one.
constexpr quint8 TypeBits = 0x07;
constexpr quint8 AsciiBit = 0x08;
constexpr quint8 LongBit = 0x10;

bool isNumberType(RowStore::Cell::Type t)
{
    return t == RowStore::Cell::Integer || t == RowStore::Cell::Real || t == RowStore::Cell::BlobSize;
}

// The cells stored ahead of a column's: the presence bits below its own,
// counted a word at a time (a row of 30 columns has one word).
int cellsBefore(const unsigned char *map, int column)
{
    int before = 0;
    const int words = column >> 6;
    for (int w = 0; w < words; ++w)
        before += std::popcount(qFromLittleEndian<quint64>(map + 8 * w));
    const int bits = column & 63;
    if (bits) {
        unsigned char last[8] = {};
        std::memcpy(last, map + 8 * words, size_t(bits + 7) / 8);
        before += std::popcount(qFromLittleEndian<quint64>(last) & ((quint64(1) << bits) - 1));
    }
    return before;
}

size_t encodedSize(const RowStore::Cell &c)
{
    // Null takes no bytes, only a clear presence bit; a 300-byte text takes 1 + 4 + 300 = 305.
    if (c.type == RowStore::Cell::Null)
        return 0;
    if (isNumberType(c.type))
        return 1 + 8;
    return 1 + (c.size < 256 ? 1 : 4) + c.size;
}

} // namespace

RowStore::~RowStore()
{
    freeBlocks();
}

void RowStore::freeBlocks()
{
    for (char *block : blocks_)
        std::free(block);
    blocks_.clear();
}

void RowStore::reset(int columnCount, const std::vector<bool> &copied)
{
    freeBlocks();
    columns_ = columnCount;
    copied_ = copied;
    // copyOf_ maps a column to its copy's index or -1, and columnOfCopy_ maps a copy back to its
    // column.
    copyOf_.assign(size_t(columnCount), -1);
    copies_.clear();
    columnOfCopy_.clear();
    for (size_t c = 0; c < copied_.size(); ++c)
        if (copied_[c]) {
            copyOf_[c] = int(copies_.size());
            copies_.emplace_back();
            columnOfCopy_.push_back(int(c));
        }
    rowids_.clear();
    rowids_.shrink_to_fit();
    records_.clear();
    records_.shrink_to_fit();
    used_ = BlockBytes;
    currentBlock_ = -1;
}

char *RowStore::reserve(size_t size, quint64 *where)
{
    // A record over a quarter block gets its own malloc'd block at offset 0 and leaves
    // currentBlock_ as it was, so shorter records keep filling that block. A record that does not
    // fit the current block starts a new one, and the rest of the old block stays unused.
    if (size > BlockBytes / 4) { // a long record gets a block of its own
        char *own = static_cast<char *>(std::malloc(size));
        if (!own)
            throw std::bad_alloc();
        blocks_.push_back(own);
        *where = quint64(blocks_.size() - 1) << 32;
        return own;
    }
    if (used_ + size > BlockBytes) {
        blocks_.push_back(HugePages::allocate(BlockBytes));
        currentBlock_ = int(blocks_.size() - 1);
        used_ = 0;
    }
    *where = (quint64(currentBlock_) << 32) | used_;
    char *at = blocks_[size_t(currentBlock_)] + used_;
    used_ += size;
    return at;
}

void RowStore::writeRow(int row, const std::vector<Cell> &cells)
{
    const size_t mapBytes = size_t(columns_ + 7) / 8;
    size_t size = mapBytes;
    for (const Cell &c : cells)
        size += encodedSize(c);
    // A new row at the end keeps the cells of copied columns in their
    // TextColumns only, where they take them; a row written again keeps all
    // its cells in its record, and its copies are marked.
    keptByCopy_.clear();
    // A row counts as new when its index equals the copies' row count, as in appendFrom. Any other
    // write marks the row in each copy, so readers go to the record.
    const bool appending = !copies_.empty() && row == copies_.front().rowCount();
    for (size_t k = 0; k < copies_.size(); ++k) {
        TextColumn &copy = copies_[k];
        const int col = columnOfCopy_[k];
        const Cell &c = cells[size_t(col)];
        if (!appending) {
            copy.mark(row);
        } else if (c.type == Cell::Null) {
            copy.appendNull();
        } else if (c.type != Cell::Text) {
            copy.appendMarked();
        } else if (copy.appendText(c.bytes, c.size)) { // else the copy marked the row
            keptByCopy_.push_back(col);
            // The cell is left out of the record and its presence bit stays clear; cell() reads it
            // from the copy.
            size -= encodedSize(c);
        }
    }
    quint64 where = 0;
    char *p = reserve(size, &where);
    // The bitmap is zeroed first because only present cells set their bits.
    std::memset(p, 0, mapBytes);
    char *q = p + mapBytes;
    size_t nextKept = 0; // columns in keptByCopy_ come in order
    for (int col = 0; col < columns_; ++col) {
        const Cell &c = cells[size_t(col)];
        if (c.type == Cell::Null)
            continue;
        if (nextKept < keptByCopy_.size() && keptByCopy_[nextKept] == col) {
            ++nextKept;
            continue;
        }
        p[col >> 3] = char(p[col >> 3] | (1 << (col & 7)));
        if (isNumberType(c.type)) {
            *q++ = char(c.type);
            std::memcpy(q, &c.integer, 8);
            q += 8;
            continue;
        }
        // Lengths under 256 take one byte, others four in native byte order. The tag is written
        // last, once copying has told whether the bytes are ASCII.
        const bool longLength = c.size >= 256;
        char *tag = q++;
        if (longLength) {
            std::memcpy(q, &c.size, 4);
            q += 4;
        } else {
            *q++ = char(c.size);
        }
        const bool ascii = AsciiText::copyNotingAscii(q, c.bytes, c.size);
        *tag = char(c.type | (ascii ? AsciiBit : 0) | (longLength ? LongBit : 0));
        q += c.size;
    }
    // The row's earlier record, if any, stays in its block until freeBlocks.
    records_[size_t(row)] = where;
}

RowStore::Cell RowStore::cell(int row, int column) const
{
    Cell c;
    // An unmarked row of a copy is answered there: a Null returns the empty Cell, and text always
    // reads as ASCII.
    if (const int k = copyOf_[size_t(column)]; k >= 0) {
        const TextColumn &copy = copies_[size_t(k)];
        if (!copy.isMarked(row)) {
            if (!copy.isNull(row)) {
                size_t size = 0;
                c.bytes = copy.text(row, &size);
                c.size = quint32(size);
                c.type = Cell::Text;
                c.ascii = true;
            }
            return c;
        }
    }
    const auto *p = reinterpret_cast<const unsigned char *>(record(row));
    if (!((p[column >> 3] >> (column & 7)) & 1))
        return c;
    // Skip the cells of the columns before this one that hold something.
    int before = cellsBefore(p, column);
    const unsigned char *q = p + (columns_ + 7) / 8;
    // Each earlier cell is skipped by its tag: a number takes 8 bytes, a long text 4 plus its
    // length, a short text 1 plus its length.
    for (; before > 0; --before) {
        const quint8 tag = *q++;
        if (isNumberType(Cell::Type(tag & TypeBits))) {
            q += 8;
        } else if (tag & LongBit) {
            quint32 n = 0;
            std::memcpy(&n, q, 4);
            q += 4 + n;
        } else {
            q += 1 + *q;
        }
    }
    const quint8 tag = *q++;
    c.type = Cell::Type(tag & TypeBits);
    if (isNumberType(c.type)) {
        std::memcpy(&c.integer, q, 8);
        return c;
    }
    c.ascii = tag & AsciiBit;
    if (tag & LongBit) {
        std::memcpy(&c.size, q, 4);
        q += 4;
    } else {
        c.size = *q++;
    }
    // The bytes point into a block, which only freeBlocks releases.
    c.bytes = reinterpret_cast<const char *>(q);
    return c;
}

std::vector<RowStore::Cell> RowStore::readRow(int row) const
{
    std::vector<Cell> cells(static_cast<size_t>(columns_));
    for (int c = 0; c < columns_; ++c)
        cells[size_t(c)] = cell(row, c);
    return cells;
}

const std::vector<RowStore::Cell> &RowStore::cellsFrom(sqlite3_stmt *stmt, bool hasRowid,
                                                       const std::vector<bool> &blobSizes)
{
    // With a rowid, result column 0 holds it and the data begins at column 1.
    const int first = hasRowid ? 1 : 0;
    // The cells live in scratch_, so the next call overwrites them. Their text and blob pointers
    // point into the statement's values, valid only while the row is current; writeRow copies them
    // before the next step.
    std::vector<Cell> &cells = scratch_;
    cells.assign(size_t(columns_), Cell());
    for (int col = 0; col < columns_; ++col) {
        Cell &c = cells[size_t(col)];
        // One lookup of the column's value instead of one per question asked
        // of it: each column call locks and checks the statement again, which
        // a million rows of thirty columns make a tenth of the read's time.
        // The handle is opened without a mutex and read on this thread only,
        // while the row is current, so the value needs no protecting.
        sqlite3_value *v = sqlite3_column_value(stmt, col + first);
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            // An integer in a column flagged in blobSizes is a blob's size, not the blob itself.
            c.type = blobSizes[size_t(col)] ? Cell::BlobSize : Cell::Integer;
            c.integer = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            c.type = Cell::Real;
            c.real = sqlite3_value_double(v);
            break;
        case SQLITE_TEXT:
            c.type = Cell::Text;
            c.bytes = reinterpret_cast<const char *>(sqlite3_value_text(v));
            c.size = quint32(sqlite3_value_bytes(v));
            break;
        case SQLITE_BLOB:
            c.type = Cell::Bytes;
            c.bytes = static_cast<const char *>(sqlite3_value_blob(v));
            c.size = quint32(sqlite3_value_bytes(v));
            break;
        default:
            break;
        }
    }
    return cells;
}

void RowStore::appendFrom(sqlite3_stmt *stmt, bool hasRowid, const std::vector<bool> &blobSizes)
{
    // The record slot is pushed first because writeRow stores the record by index.
    rowids_.push_back(hasRowid ? sqlite3_column_int64(stmt, 0) : 0);
    records_.push_back(0);
    writeRow(rowCount() - 1, cellsFrom(stmt, hasRowid, blobSizes));
}

void RowStore::reserveRows(size_t rows)
{
    rowids_.reserve(rows);
    records_.reserve(rows);
    for (TextColumn &copy : copies_)
        copy.reserveRows(rows);
}

void RowStore::appendRuns(RowStore &other, const std::vector<Run> &runs)
{
    size_t rows = rowids_.size();
    for (const Run &run : runs)
        rows += size_t(run.end - run.first);
    reserveRows(rows);
    // Records address their block by index: the blocks taken over come after ours.
    const quint64 shift = quint64(blocks_.size()) << 32;
    blocks_.insert(blocks_.end(), other.blocks_.begin(), other.blocks_.end());
    // Clearing the other store's list before its reset keeps that reset from freeing blocks now
    // owned here. Rows of the other store outside every run leave unused bytes in these blocks.
    other.blocks_.clear();
    for (const Run &run : runs) {
        rowids_.insert(rowids_.end(), other.rowids_.begin() + run.first, other.rowids_.begin() + run.end);
        for (int r = run.first; r < run.end; ++r)
            records_.push_back(other.records_[size_t(r)] + shift);
    }
    // The k-th copy pairs with the other store's k-th, so both stores must have been reset with
    // the same copied columns.
    for (size_t k = 0; k < copies_.size(); ++k)
        copies_[k].appendRuns(other.copies_[k], runs);
    other.reset(other.columns_, other.copied_);
}

int RowStore::appendEmpty()
{
    rowids_.push_back(0);
    records_.push_back(0);
    writeRow(rowCount() - 1, std::vector<Cell>(size_t(columns_)));
    return rowCount() - 1;
}

void RowStore::replaceFrom(int row, sqlite3_stmt *stmt, bool hasRowid, const std::vector<bool> &blobSizes)
{
    // The row already exists, so writeRow marks it in every copy and keeps all its cells in the
    // record.
    if (hasRowid)
        rowids_[size_t(row)] = sqlite3_column_int64(stmt, 0);
    writeRow(row, cellsFrom(stmt, hasRowid, blobSizes));
}

void RowStore::set(int row, int column, const QVariant &value)
{
    // Record cells read here still point into the old record, which writeRow does not free. bytes
    // holds the new text until writeRow has copied it.
    std::vector<Cell> cells = readRow(row);
    Cell c;
    QByteArray bytes; // lives until the row is written again
    if (!value.isNull()) {
        switch (value.typeId()) {
        // Bool and every integer type become Integer, so true is stored as 1.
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
        case QMetaType::QByteArray:
            bytes = value.toByteArray();
            c.type = Cell::Bytes;
            break;
        default:
            // Dates are stored as text in M/d/yyyy form; any other type goes through its string
            // form.
            bytes = value.typeId() == QMetaType::QDate ? value.toDate().toString(QStringLiteral("M/d/yyyy")).toUtf8()
                                                       : value.toString().toUtf8();
            c.type = Cell::Text;
            break;
        }
        if (c.type == Cell::Text || c.type == Cell::Bytes) {
            c.bytes = bytes.constData();
            c.size = quint32(bytes.size());
        }
    }
    cells[size_t(column)] = c;
    writeRow(row, cells);
}

void RowStore::setBlobSize(int row, int column, qint64 size)
{
    std::vector<Cell> cells = readRow(row);
    Cell c;
    c.type = Cell::BlobSize;
    c.integer = size;
    cells[size_t(column)] = c;
    writeRow(row, cells);
}

QVariant RowStore::value(int row, int column) const
{
    const Cell c = cell(row, column);
    switch (c.type) {
    case Cell::Integer:
        return QVariant(c.integer);
    case Cell::Real:
        return QVariant(c.real);
    case Cell::Text:
        return QVariant(QString::fromUtf8(c.bytes, qsizetype(c.size)));
    case Cell::Bytes:
        return QVariant(QByteArray(c.bytes, qsizetype(c.size)));
    default:
        return QVariant();
    }
}

qint64 RowStore::actualSize(int row, int column) const
{
    const Cell c = cell(row, column);
    // Numbers count as 8 bytes, a BlobSize cell as the size it holds, and Null as 0.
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
    const Cell c = cell(row, column);
    Criterion::Cell out;
    // Bytes are presented as Text, and a BlobSize as an Integer holding the size.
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
        out.utf8 = c.bytes;
        out.size = qsizetype(c.size);
        out.ascii = c.ascii ? Criterion::Cell::Ascii : Criterion::Cell::NotAscii;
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
