// Filter and Find texts: any text either parses or throws one DbError that
// says what is wrong, and a parsed criterion gives the same answer on every
// path the evaluator may take (ASCII fast paths against the Unicode ones,
// the "contains" shortcut against a plain search). Texts the searches build
// from typed text always parse and find a record holding exactly that text.

#include "FuzzInput.h"

#include "db/Criterion.h"
#include "db/DbError.h"
#include "records/CriterionText.h"

#include <QList>
#include <QString>

#include <array>
#include <vector>

namespace {

// A column the fuzzer's lookup knows: its name as a criterion text may spell it, and the kind
// reported for it through columns().
struct Column {
    const char *name;
    Criterion::Kind kind;
};

// The Notes columns the searches name, with the kinds the recordset gives them.
const std::array<Column, 16> Columns = {{
    {"ID", Criterion::Kind::Number},      {"Description", Criterion::Kind::Text},
    {"Category", Criterion::Kind::Text},  {"Date", Criterion::Kind::Date},
    {"Comment", Criterion::Kind::Text},   {"Address", Criterion::Kind::Text},
    {"Phone", Criterion::Kind::Text},     {"EMail", Criterion::Kind::Text},
    {"Company", Criterion::Kind::Text},   {"Note", Criterion::Kind::Text},
    {"UserID", Criterion::Kind::Text},    {"Pwd", Criterion::Kind::Text},
    {"Link", Criterion::Kind::Text},      {"FileID", Criterion::Kind::Text},
    {"NoteFileSize", Criterion::Kind::Number}, {"Photo", Criterion::Kind::Binary},
}};
// Indices into Columns of the two fields that checkBuiltTexts fills with the typed text. They must
// stay in step with the order of the array above.
constexpr int DescriptionColumn = 1;
constexpr int DateColumn = 3;

// The name lookup ignores case, so "description" gives 1 and an unknown name gives -1. The kind
// lookup indexes Columns directly, so it relies on getting only indices the name lookup returned.
Criterion::Columns columns()
{
    return {[](const QString &name) {
                for (int i = 0; i < int(Columns.size()); ++i)
                    if (name.compare(QLatin1String(Columns[i].name), Qt::CaseInsensitive) == 0)
                        return i;
                return -1;
            },
            [](int column) { return Columns[size_t(column)].kind; }};
}

// A cell held by value. The text keeps its own bytes, so each Criterion::Cell view built from it
// points into a string that outlives the match call.
struct Cell {
    Criterion::Cell::Type type = Criterion::Cell::Null;
    qint64 integer = 0;
    double real = 0;
    std::string text;
};
using Row = std::array<Cell, Columns.size()>;

// The first byte mod 4 picks the type. 0 leaves Null, 1 gives a signed 32-bit integer, 2 gives a
// double from eight raw bytes (so NaN and infinities occur), and anything else gives text read
// from the input.
Cell readCell(FuzzInput &in)
{
    Cell c;
    switch (in.byte() % 4) {
    case 0:
        break;
    case 1:
        c.type = Criterion::Cell::Integer;
        c.integer = qint64(qint32(in.number(4)));
        break;
    case 2: {
        c.type = Criterion::Cell::Real;
        // Two 4-byte numbers make the high and low halves. memcpy reinterprets the bits as a
        // double without breaking aliasing rules.
        const std::uint64_t bits = std::uint64_t(in.number(4)) << 32 | in.number(4);
        std::memcpy(&c.real, &bits, sizeof bits);
        break;
    }
    default:
        c.type = Criterion::Cell::Text;
        c.text = in.bytes(24);
    }
    return c;
}

// How the ascii field of a Criterion::Cell is filled. Unknown leaves it at its default and Known
// gives the true answer. ForcedNot always says NotAscii, so the evaluator must take its Unicode
// path even for ASCII text.
enum class AsciiFlag { Unknown, Known, ForcedNot };

// The view borrows c.text's buffer and is valid only while c lives. Only text cells get the flag:
// with Known, "abc" gives Ascii and "ü" gives NotAscii.
Criterion::Cell view(const Cell &c, AsciiFlag flag)
{
    Criterion::Cell v;
    v.type = c.type;
    v.integer = c.integer;
    v.real = c.real;
    v.utf8 = c.text.data();
    v.size = qsizetype(c.text.size());
    if (c.type == Criterion::Cell::Text && flag != AsciiFlag::Unknown) {
        bool ascii = true;
        for (unsigned char ch : c.text)
            ascii = ascii && ch < 0x80;
        v.ascii = flag == AsciiFlag::Known && ascii ? Criterion::Cell::Ascii : Criterion::Cell::NotAscii;
    }
    return v;
}

// The callback ignores the row index 0 and maps a column index straight to this row's cell, viewed
// under the chosen flag.
bool matches(const Criterion &criterion, const Row &row, AsciiFlag flag)
{
    return criterion.matches(0, [&](int, int column) { return view(row[size_t(column)], flag); });
}

// Renders a cell for the contains check. A real uses 15 significant digits, so 0.1 gives "0.1",
// and Null gives an empty string.
QString cellText(const Cell &c)
{
    switch (c.type) {
    case Criterion::Cell::Integer: return QString::number(c.integer);
    case Criterion::Cell::Real: return QString::number(c.real, 'g', 15);
    case Criterion::Cell::Text: return QString::fromUtf8(c.text.data(), qsizetype(c.text.size()));
    default: return QString();
    }
}

// Parses, or returns nothing for a text refused with a proper DbError.
std::optional<Criterion> parse(const QString &text)
{
    try {
        return Criterion(text, columns());
    } catch (const DbError &e) {
        // Only BadCriterion or TypeMismatch with a non-empty description counts as a proper
        // refusal. Any other number, or a blank description, fails the run.
        if ((e.number() != DbError::BadCriterion && e.number() != DbError::TypeMismatch) || e.description().isEmpty())
            fuzzFailure("unexpected refusal", e.what());
        return std::nullopt;
    }
}

// The result with the Unknown flag is the reference, and both other flags must agree with it. When
// containsTerm offers a shortcut, a case-folded substring test on that cell must give the same
// answer, and a Null cell never holds.
void checkPaths(const Criterion &criterion, const std::vector<Row> &rows)
{
    const std::optional<Criterion::Contains> contains = criterion.containsTerm();
    for (const Row &row : rows) {
        const bool expected = matches(criterion, row, AsciiFlag::Unknown);
        if (matches(criterion, row, AsciiFlag::Known) != expected)
            fuzzFailure("known ASCII flag changes the result", criterion.text().toStdString());
        if (matches(criterion, row, AsciiFlag::ForcedNot) != expected)
            fuzzFailure("Unicode path differs from the ASCII path", criterion.text().toStdString());
        if (contains) {
            const Cell &cell = row[size_t(contains->column)];
            const bool holds = cell.type != Criterion::Cell::Null
                               && cellText(cell).toCaseFolded().contains(contains->text);
            if (holds != expected)
                fuzzFailure("contains shortcut differs from the search", criterion.text().toStdString());
        }
    }
}

// A criterion the searches build from typed text must parse.
Criterion built(const QString &text)
{
    std::optional<Criterion> c = parse(text);
    if (!c)
        fuzzFailure("a built criterion does not parse", text.toStdString());
    return std::move(*c);
}

void checkBuiltTexts(const QString &typed)
{
    // The other columns stay Null, so only Description and Date carry the typed text.
    Row holding;
    const std::string utf8 = typed.toStdString();
    for (int column : {DescriptionColumn, DateColumn})
        holding[size_t(column)] = Cell{Criterion::Cell::Text, 0, 0, utf8};
    using Op = CriterionText::Operator;
    // The expected answers follow from a record holding exactly the typed text: equal, contains,
    // greater-or-equal and less-or-equal hold, while strict greater and less do not.
    const struct {
        Op op;
        bool found;
    } cases[] = {{Op::Equal, true},           {Op::Contains, true}, {Op::Greater, false},
                 {Op::GreaterOrEqual, true},  {Op::Less, false},    {Op::LessOrEqual, true}};
    for (const char *field : {"Description", "Date"}) {
        for (const auto &k : cases) {
            const Criterion c = built(CriterionText::comparison(QLatin1String(field), k.op, typed));
            for (AsciiFlag flag : {AsciiFlag::Unknown, AsciiFlag::Known, AsciiFlag::ForcedNot})
                if (matches(c, holding, flag) != k.found)
                    fuzzFailure("a record holding the typed text is misjudged", c.text().toStdString());
        }
    }
    // inAnyTextField is checked with the Unknown flag only. idEquals may return nothing; when it
    // returns a text, that text only has to parse.
    if (!matches(built(CriterionText::inAnyTextField(typed)), holding, AsciiFlag::Unknown))
        fuzzFailure("search in all fields misses the typed text", typed.toStdString());
    if (const std::optional<QString> id = CriterionText::idEquals(typed))
        built(*id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput in(data, size);
    // The input is consumed in order: one byte gives 0 to 3 rows, then each row takes one byte for
    // 1 to 4 cells followed by the cells themselves, and everything left becomes the criterion
    // text.
    std::vector<Row> rows(in.byte() % 4);
    for (Row &row : rows) {
        const int given = 1 + in.byte() % 4; // columns beyond repeat these cells
        std::vector<Cell> cells;
        for (int i = 0; i < given; ++i)
            cells.push_back(readCell(in));
        // Cells repeat cyclically: with 3 given cells, column 5 gets cells[2], since 5 % 3 is 2.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = cells[i % cells.size()];
    }
    const std::string rest = in.rest();
    const QString text = QString::fromUtf8(rest.data(), qsizetype(rest.size()));
    if (const std::optional<Criterion> criterion = parse(text))
        checkPaths(*criterion, rows);
    // Built texts are checked even when the raw text was refused, since they are derived from the
    // typed text rather than from its parse.
    checkBuiltTexts(text);
    return 0;
}
