#pragma once

#include <QString>

#include <functional>

struct sqlite3;

// Long binary values kept apart from their rows, in fixed-size pieces in two
// side tables of the same file. The owning cell holds the value's number (an
// integer) instead of the bytes, so that storing a document is one pass of
// bound pieces and a value is not capped by the engine's single-value length
// limit. Triggers remove a value with its row and when the cell changes, so
// compaction and backups (which copy every table and trigger) carry them.
//
// A cell of a long binary column may still hold the bytes themselves (a file
// that has not been converted, or a row written by plain SQL); readers accept
// both forms.
namespace LongValues {

// Bytes per piece; a value's pieces are numbered value * MaxPieces + index.
constexpr qint64 PieceSize = 1024 * 1024;
constexpr qint64 MaxPieces = qint64(1) << 20;

// The declared types that mark a long binary column.
bool isLongBinaryType(const QString &declared);

QString valuesTable();
QString piecesTable();

// Whether the side tables exist in the given schema of the handle.
bool installed(sqlite3 *db, const QString &schema = QStringLiteral("main"));

// Creates the side tables and, for every long binary column of every table,
// the triggers that tie values to their rows. Safe to repeat.
void install(sqlite3 *db);

// Moves every value still held in its cell into pieces. Runs inside the
// caller's transaction.
void convertInlineValues(sqlite3 *db);

// Brings a file written before the side tables existed into the current form,
// in one transaction. A file that cannot be written is left as it is: its
// values stay readable where they are.
void upgradeOnOpen(sqlite3 *db);

// The SQL that gives a long binary cell's byte length without reading it.
QString sizeSql(const QString &quotedColumn, bool sideTables);

// Writes `size` bytes delivered by `read` (which fills up to its second
// argument bytes and returns how many it gave, 0 or less at the end) as a new
// value; returns its number. Runs inside the caller's transaction.
using Reader = std::function<qint64(char *into, qint64 max)>;
qint64 write(sqlite3 *db, qint64 size, const Reader &read);

// As write(), for a source that holds the bytes already: `next` gives the
// value's next `want` bytes (a piece, at most PieceSize), which must stay
// readable until its following call. The engine takes each piece from
// there, with no copy in between.
using PieceSource = std::function<const char *(qint64 want)>;
qint64 writePieces(sqlite3 *db, qint64 size, const PieceSource &next);

// Writes the bytes held in a cell of `schema`.`table` (the file's own "main"
// or an attached one) as a new value, reading them piece by piece so that
// memory stays bounded whatever the value's size; returns its number. Runs
// inside the caller's transaction.
qint64 writeFromCell(sqlite3 *db, const QString &schema, const QString &table, const QString &column,
                     qint64 rowid);

// A value's number when the cell refers to one, or -1 when the cell holds its
// bytes itself (or is Null).
qint64 referenceOf(sqlite3 *db, const QString &table, const QString &column, qint64 rowid);

qint64 size(sqlite3 *db, qint64 value);
// How many values' pieces do not add up to their size.
qint64 incompleteValues(sqlite3 *db);
// Reads `size` bytes at `offset` of a stored value into `into`.
void read(sqlite3 *db, qint64 value, qint64 offset, qint64 size, char *into);

} // namespace LongValues
