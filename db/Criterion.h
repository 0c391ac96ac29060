#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A Filter or Find text, parsed once and evaluated against rows in memory.
//
// Grammar (keywords and column names case-insensitive):
//   expr       := term { OR term }
//   term       := factor { AND factor }
//   factor     := NOT factor | '(' expr ')' | comparison
//   comparison := column op value | column [NOT] LIKE text | column IS [NOT] NULL
//   op         := = | <> | != | < | <= | > | >=
//   value      := 'text' (with '' for an apostrophe) | number | m/d/yyyy | #m/d/yyyy#
//   column     := name | [name with blanks]
// Like patterns take * or % for any run of characters and ? or _ for one.
// Text compares case-insensitively. A column named Date compares as a date
// when both sides read as m/d/yyyy. Numeric columns compare as numbers, a
// quoted number included ("ID = '7'").
//
// A malformed text throws DbError(BadCriterion) naming where it went wrong.
class Criterion
{
public:
    // How a column's values are compared.
    // Binary (long binary data) can only be tested with Is [Not] Null.
    enum class Kind { Text, Number, Date, Binary };

    // What the evaluator needs from the rows: the column for a name (-1 if
    // unknown), its kind, and a cell's value. Cells are handed out as text
    // views or numbers so that no copy is made per row.
    struct Cell {
        enum Type { Null, Integer, Real, Text } type = Null;
        qint64 integer = 0;
        double real = 0;
        const char *utf8 = nullptr; // Text: UTF-8 bytes, not terminated
        qsizetype size = 0;
        // Text: whether the bytes are all ASCII, when the reader knows it.
        enum AsciiKnown { Unknown, Ascii, NotAscii } ascii = Unknown;
    };
    struct Columns {
        std::function<int(const QString &name)> find;
        std::function<Kind(int column)> kind;
    };
    using CellReader = std::function<Cell(int row, int column)>;

    // Parses and resolves the column names; throws DbError on a malformed
    // text, an unknown column or a value that does not fit its column.
    Criterion(const QString &text, const Columns &columns);
    ~Criterion();
    Criterion(Criterion &&) noexcept;
    Criterion &operator=(Criterion &&) noexcept;

    bool matches(int row, const CellReader &cells) const;

    QString text() const { return text_; }

    // For a criterion that is one "Column Like '*text*'" and nothing else:
    // the column and the case-folded text. A row that does not hold that text
    // holds no longer text that contains it either.
    struct Contains {
        int column;
        QString text;
    };
    std::optional<Contains> containsTerm() const;

    // Wildcard match used by the evaluator and by SQL like(): pattern and
    // subject compared case-insensitively.
    static bool like(QStringView subject, QStringView pattern);

    // Reads m/d/yyyy (also m/d/yy); returns a day number, or -1.
    static qint64 parseDate(QStringView text);

    // The parsed tree (see CriterionNode.h), for evaluators over many rows.
    struct Node;
    const Node &root() const { return *root_; }

private:
    QString text_;
    std::unique_ptr<Node> root_;
};
