/*
 * Turns a Filter or Find text into a tree of nodes and tests rows against it. A lexer hands out
 * one token per call, and a recursive-descent parser pulls tokens through advance(), nesting Or
 * over And over Not, parentheses and comparisons, so And binds tighter than Or. Each comparison
 * resolves its column through Columns while parsing and keeps its literal ready as text, number,
 * day and lowercase ASCII. Evaluating a row then only reads Cells through the CellReader. Every
 * error throws DbError, most of them naming a 1-based position.
 */
#include "Criterion.h"

#include "AsciiText.h"
#include "CriterionNode.h"
#include "DbError.h"
#include "LikePattern.h"

#include <QDate>
#include <QLocale>

#include <cmath>

namespace {

using Op = Criterion::Node::Op;

// An End token is what next() returns at the end of the text, with empty text.
struct Token {
    enum Type { End, Name, Text, Number, Date, Compare, Open, Close } type = End;
    QString text; // name, unquoted text, number or date as written, operator
    int position = 0; // 1-based character position, for error messages
};

[[noreturn]] void syntaxError(int position, const QString &what)
{
    throw DbError(DbError::BadCriterion,
                  QStringLiteral("Syntax error in criterion at position %1: %2.").arg(position).arg(what));
}

class Lexer
{
public:
    explicit Lexer(const QString &text) : s_(text) {}

    // Skips blanks, then the first character picks the token kind. For example, 'O''Neil' gives
    // Text "O'Neil", # 1/2/2024 # gives Date "1/2/2024" with the blanks trimmed, and a bracketed
    // name is taken exactly as written, blanks included.
    Token next()
    {
        while (i_ < s_.size() && s_[i_].isSpace())
            ++i_;
        Token t;
        t.position = int(i_) + 1;
        if (i_ >= s_.size())
            return t;
        const QChar c = s_[i_];
        if (c == u'\'') {
            t.type = Token::Text;
            ++i_;
            for (;;) {
                if (i_ >= s_.size())
                    syntaxError(t.position, QStringLiteral("the quoted text is not closed"));
                if (s_[i_] == u'\'') {
                    if (i_ + 1 < s_.size() && s_[i_ + 1] == u'\'') { // '' is one apostrophe
                        t.text += u'\'';
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    break;
                }
                t.text += s_[i_++];
            }
            return t;
        }
        if (c == u'#') {
            const qsizetype end = s_.indexOf(u'#', i_ + 1);
            if (end < 0)
                syntaxError(t.position, QStringLiteral("the date is not closed with #"));
            t.type = Token::Date;
            t.text = s_.mid(i_ + 1, end - i_ - 1).trimmed();
            i_ = end + 1;
            return t;
        }
        if (c == u'[') {
            const qsizetype end = s_.indexOf(u']', i_ + 1);
            if (end < 0)
                syntaxError(t.position, QStringLiteral("the column name is not closed with ]"));
            t.type = Token::Name;
            t.text = s_.mid(i_ + 1, end - i_ - 1);
            i_ = end + 1;
            return t;
        }
        if (c == u'(' || c == u')') {
            t.type = c == u'(' ? Token::Open : Token::Close;
            ++i_;
            return t;
        }
        // A second character joins the operator only when it is '=', or '>' after '<'. So "<>" and
        // "<=" are single tokens, while "=<" lexes as '=' followed by '<'. A lone '!' is rejected.
        if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            t.type = Token::Compare;
            t.text = c;
            ++i_;
            if (i_ < s_.size() && (s_[i_] == u'=' || (c == u'<' && s_[i_] == u'>'))) {
                t.text += s_[i_];
                ++i_;
            }
            if (t.text == QLatin1String("!"))
                syntaxError(t.position, QStringLiteral("'!' is no operator"));
            return t;
        }
        // A sign counts only when a digit or '.' follows it directly. So "-5" is a number, while
        // "- 5" fails as an unexpected '-'.
        const bool sign = (c == u'-' || c == u'+') && i_ + 1 < s_.size() && (s_[i_ + 1].isDigit() || s_[i_ + 1] == u'.');
        if (c.isDigit() || sign || (c == u'.' && i_ + 1 < s_.size() && s_[i_ + 1].isDigit())) {
            const qsizetype start = i_;
            if (sign)
                ++i_;
            // Digits, dots and slashes are gathered as one run, and any '/' makes it a date:
            // "1/2/2024" is a Date and "3.5" is a Number. A letter right after the run, as in
            // "12ab", is an error rather than a new token.
            while (i_ < s_.size() && (s_[i_].isDigit() || s_[i_] == u'.' || s_[i_] == u'/'))
                ++i_;
            t.text = s_.mid(start, i_ - start);
            t.type = t.text.contains(u'/') ? Token::Date : Token::Number;
            if (i_ < s_.size() && (s_[i_].isLetter() || s_[i_] == u'_'))
                syntaxError(t.position, QStringLiteral("'%1' is neither a number nor a date").arg(t.text + s_[i_]));
            return t;
        }
        // Keywords such as And, Or, Not, Like, Is and Null come out as Name tokens. The parser
        // tells them apart with isKeyword.
        if (c.isLetter() || c == u'_') {
            const qsizetype start = i_;
            while (i_ < s_.size() && (s_[i_].isLetterOrNumber() || s_[i_] == u'_'))
                ++i_;
            t.type = Token::Name;
            t.text = s_.mid(start, i_ - start);
            return t;
        }
        syntaxError(t.position, QStringLiteral("unexpected character '%1'").arg(c));
    }

private:
    // Holds a reference, so the text must outlive the lexer. Criterion passes its own member text_
    // for this reason.
    const QString &s_;
    qsizetype i_ = 0;
};

bool isKeyword(const Token &t, const char *word)
{
    return t.type == Token::Name && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Uses the C locale, so '.' is the only decimal separator whatever the user's locale, and "1,5"
// does not read as a number.
double toNumber(const QString &text, bool *ok)
{
    return QLocale::c().toDouble(text.trimmed(), ok);
}

} // namespace


namespace {

class Parser
{
public:
    // Reads the first token at once. Every parse method expects tok_ to hold the next unconsumed
    // token and leaves it on the first token it did not use.
    Parser(const QString &text, const Criterion::Columns &columns) : lexer_(text), columns_(columns)
    {
        advance();
    }

    // An empty or all-blank text is rejected. After a full expression any token left over is an
    // error, and a stray ')' carries no text, so it is named explicitly.
    std::unique_ptr<Criterion::Node> parseAll()
    {
        if (tok_.type == Token::End)
            syntaxError(tok_.position, QStringLiteral("the criterion is empty"));
        auto node = parseOr();
        if (tok_.type != Token::End)
            syntaxError(tok_.position, QStringLiteral("unexpected '%1'").arg(tok_.text.isEmpty() ? QStringLiteral(")") : tok_.text));
        return node;
    }

private:
    using NodePtr = std::unique_ptr<Criterion::Node>;

    void advance() { tok_ = lexer_.next(); }

    NodePtr combine(Criterion::Node::Type type, NodePtr left, NodePtr right)
    {
        auto n = std::make_unique<Criterion::Node>();
        n->type = type;
        n->left = std::move(left);
        n->right = std::move(right);
        return n;
    }

    // Left-associative: "A=1 Or B=2 Or C=3" becomes Or(Or(A=1, B=2), C=3).
    NodePtr parseOr()
    {
        NodePtr left = parseAnd();
        while (isKeyword(tok_, "or")) {
            advance();
            left = combine(Criterion::Node::Or, std::move(left), parseAnd());
        }
        return left;
    }

    NodePtr parseAnd()
    {
        NodePtr left = parseFactor();
        while (isKeyword(tok_, "and")) {
            advance();
            left = combine(Criterion::Node::And, std::move(left), parseFactor());
        }
        return left;
    }

    // Not takes a single factor, so "Not A=1 And B=2" is And(Not(A=1), B=2). Parentheses add no
    // node of their own; they return the inner tree.
    NodePtr parseFactor()
    {
        if (isKeyword(tok_, "not")) {
            advance();
            return combine(Criterion::Node::Not, parseFactor(), nullptr);
        }
        if (tok_.type == Token::Open) {
            const int at = tok_.position;
            advance();
            NodePtr inner = parseOr();
            if (tok_.type != Token::Close)
                syntaxError(tok_.position, QStringLiteral("')' expected to close '(' at position %1").arg(at));
            advance();
            return inner;
        }
        return parseComparison();
    }

    // The column is resolved while parsing. An unknown name throws here, so every Compare node
    // holds a valid column and its kind.
    NodePtr parseComparison()
    {
        if (tok_.type != Token::Name)
            syntaxError(tok_.position, QStringLiteral("a column name is expected"));
        auto n = std::make_unique<Criterion::Node>();
        const Token name = tok_;
        n->column = columns_.find(name.text);
        if (n->column < 0)
            syntaxError(name.position, QStringLiteral("there is no column '%1'").arg(name.text));
        n->kind = columns_.kind(n->column);
        advance();

        const Token opToken = tok_;
        // Is [Not] Null takes no value and skips bindLiteral, which is why a Binary column can
        // still be tested this way.
        if (isKeyword(tok_, "is")) {
            advance();
            n->op = Op::IsNull;
            if (isKeyword(tok_, "not")) {
                n->op = Op::IsNotNull;
                advance();
            }
            if (!isKeyword(tok_, "null"))
                syntaxError(tok_.position, QStringLiteral("'Null' expected after 'Is'"));
            advance();
            return n;
        }
        // Not in this place can only start Not Like. A Not before the column is handled by
        // parseFactor.
        if (isKeyword(tok_, "not")) {
            advance();
            if (!isKeyword(tok_, "like"))
                syntaxError(tok_.position, QStringLiteral("'Like' expected after 'Not'"));
            n->op = Op::NotLike;
        } else if (isKeyword(tok_, "like")) {
            n->op = Op::Like;
        } else if (tok_.type == Token::Compare) {
            const QString &o = tok_.text;
            n->op = o == u"=" ? Op::Eq : (o == u"<>" || o == u"!=") ? Op::Ne : o == u"<" ? Op::Lt
                  : o == u"<=" ? Op::Le : o == u">" ? Op::Gt : Op::Ge;
        } else {
            syntaxError(tok_.position, QStringLiteral("an operator is expected after '%1'").arg(name.text));
        }
        advance();

        // Null arrives as a Name token. With any operator other than = or <> it fails the value
        // check below.
        const Token value = tok_;
        if (isKeyword(value, "null") && (n->op == Op::Eq || n->op == Op::Ne)) {
            // "Field = Null" asks for empty fields, as filters always have.
            n->op = n->op == Op::Eq ? Op::IsNull : Op::IsNotNull;
            advance();
            return n;
        }
        if (value.type != Token::Text && value.type != Token::Number && value.type != Token::Date)
            syntaxError(value.position, QStringLiteral("a value is expected after '%1'").arg(opToken.text));
        advance();
        bindLiteral(*n, value, name);
        return n;
    }

    // Fills every form of the literal up front. The number is parsed whatever the token kind, so
    // '7' against a numeric column compares as 7. The day is parsed for a date token or a Date
    // column. Only a date token that fails to parse throws; a text literal on a Date column leaves
    // day at -1 and compares as text.
    void bindLiteral(Criterion::Node &n, const Token &value, const Token &name)
    {
        n.text = value.text;
        n.numberToken = value.type == Token::Number;
        n.number = toNumber(value.text, &n.hasNumber);
        if (value.type == Token::Date || n.kind == Criterion::Kind::Date) {
            n.day = Criterion::parseDate(value.text);
            if (value.type == Token::Date && n.day < 0)
                syntaxError(value.position, QStringLiteral("'%1' is not a valid date").arg(value.text));
        }
        const QByteArray utf8 = value.text.toUtf8();
        n.asciiLiteral = AsciiText::isAscii(utf8.constData(), utf8.size());
        if (n.asciiLiteral)
            n.lowerAscii = utf8.toLower();

        const bool like = n.op == Op::Like || n.op == Op::NotLike;
        if (n.kind == Criterion::Kind::Binary)
            throw DbError(DbError::TypeMismatch,
                          QStringLiteral("Data type mismatch in criterion at position %1: '%2' holds long binary "
                                         "data, which can only be tested with Is Null.").arg(value.position).arg(name.text));
        if (n.kind == Criterion::Kind::Number) {
            if (like)
                throw DbError(DbError::TypeMismatch,
                              QStringLiteral("Data type mismatch in criterion at position %1: Like needs a text column, "
                                             "and '%2' is numeric.").arg(value.position).arg(name.text));
            if (!n.hasNumber)
                throw DbError(DbError::TypeMismatch,
                              QStringLiteral("Data type mismatch in criterion at position %1: '%2' is compared with "
                                             "'%3', which is not a number.").arg(value.position).arg(name.text, value.text));
        }
        if (like)
            n.pattern = std::make_unique<LikePattern>(value.text);
    }

    Lexer lexer_;
    const Criterion::Columns &columns_;
    Token tok_;
};

// A Real is written with 15 significant digits, and a Null gives an empty string.
QString cellText(const Criterion::Cell &c)
{
    switch (c.type) {
    case Criterion::Cell::Integer:
        return QString::number(c.integer);
    case Criterion::Cell::Real:
        return QString::number(c.real, 'g', 15);
    case Criterion::Cell::Text:
        return QString::fromUtf8(c.utf8, c.size);
    default:
        return QString();
    }
}

// Integers and reals always read as numbers. Text reads through the C locale and fails on anything
// else, such as "abc" or an empty string.
bool cellNumber(const Criterion::Cell &c, double *out)
{
    switch (c.type) {
    case Criterion::Cell::Integer:
        *out = double(c.integer);
        return true;
    case Criterion::Cell::Real:
        *out = c.real;
        return true;
    case Criterion::Cell::Text: {
        bool ok = false;
        *out = toNumber(QString::fromUtf8(c.utf8, c.size), &ok);
        return ok;
    }
    default:
        return false;
    }
}

// Uses only operator<, so NaN against anything gives 0, which counts as equal.
template <typename T>
int threeWay(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Trusts the reader's ASCII flag when it is known and scans the bytes only when it is not.
bool isAsciiCell(const Criterion::Cell &c)
{
    if (c.ascii != Criterion::Cell::Unknown)
        return c.ascii == Criterion::Cell::Ascii;
    return AsciiText::isAscii(c.utf8, c.size);
}

// On the fast path both sides are ASCII: the cell's bytes are lowered one at a time against the
// literal, which was lowered once while parsing. A shared prefix goes to the shorter side, so "ab"
// against "abc" gives -1. Otherwise it falls back to a case-insensitive QString comparison,
// reduced to -1, 0 or 1.
int compareText(const Criterion::Cell &c, const Criterion::Node &n)
{
    if (c.type == Criterion::Cell::Text && n.asciiLiteral && isAsciiCell(c)) {
        const qsizetype m = std::min(c.size, n.lowerAscii.size());
        for (qsizetype i = 0; i < m; ++i) {
            const unsigned char a = AsciiText::lower(static_cast<unsigned char>(c.utf8[i]));
            const unsigned char b = static_cast<unsigned char>(n.lowerAscii[i]);
            if (a != b)
                return a < b ? -1 : 1;
        }
        return threeWay(c.size, n.lowerAscii.size());
    }
    const int r = QString::compare(cellText(c), n.text, Qt::CaseInsensitive);
    return threeWay(r, 0);
}

// Like and the Null tests never reach this point; for them the default answers false.
bool comparisonHolds(Op op, int cmp)
{
    switch (op) {
    case Op::Eq: return cmp == 0;
    case Op::Ne: return cmp != 0;
    case Op::Lt: return cmp < 0;
    case Op::Le: return cmp <= 0;
    case Op::Gt: return cmp > 0;
    case Op::Ge: return cmp >= 0;
    default: return false;
    }
}

// And and Or short-circuit, so the right side reads no cell when the left already decides. Not
// keeps its operand in left, with right null.
bool evaluate(const Criterion::Node &n, int row, const Criterion::CellReader &cells)
{
    switch (n.type) {
    case Criterion::Node::And:
        return evaluate(*n.left, row, cells) && evaluate(*n.right, row, cells);
    case Criterion::Node::Or:
        return evaluate(*n.left, row, cells) || evaluate(*n.right, row, cells);
    case Criterion::Node::Not:
        return !evaluate(*n.left, row, cells);
    case Criterion::Node::Compare:
        break;
    }
    return n.holds(cells(row, n.column));
}

} // namespace

// Tests run in a fixed order. The Null tests come first, then a Null cell fails every other test.
// Like then uses the byte matcher for text cells. A numeric column, a date pair and an unquoted
// number each take their own comparison before plain text.
bool Criterion::Node::holds(const Cell &c) const
{
    const Node &n = *this;
    const bool isNull = c.type == Criterion::Cell::Null;
    if (n.op == Op::IsNull)
        return isNull;
    if (n.op == Op::IsNotNull)
        return !isNull;
    if (isNull)
        return false; // Null matches no comparison, Not Like included
    if (n.op == Op::Like || n.op == Op::NotLike) {
        const bool m = c.type == Criterion::Cell::Text
                           ? n.pattern->matches(c.utf8, c.size, isAsciiCell(c))
                           : n.pattern->matches(cellText(c));
        return n.op == Op::Like ? m : !m;
    }
    if (n.kind == Criterion::Kind::Number) {
        double v = 0;
        // A cell that is not a number differs from every number. So with cell "abc", ID <> 5 holds
        // and ID = 5 does not.
        if (!cellNumber(c, &v))
            return n.op == Op::Ne;
        return comparisonHolds(n.op, threeWay(v, n.number));
    }
    if (n.kind == Criterion::Kind::Date && n.day >= 0) {
        const qint64 d = Criterion::parseDate(cellText(c));
        if (d >= 0)
            return comparisonHolds(n.op, threeWay(d, n.day));
    }
    // An unquoted number compares numerically against a text column whenever the cell reads as a
    // number. So Name < 10 holds for "9", which would sort after "10" as text.
    if (n.numberToken) {
        double v = 0;
        if (cellNumber(c, &v))
            return comparisonHolds(n.op, threeWay(v, n.number));
    }
    return comparisonHolds(n.op, compareText(c, n));
}

// The parser reads text_, not the argument, because the lexer keeps a reference to the string it
// scans. A parse error throws, so no Criterion is ever built with a null root.
Criterion::Criterion(const QString &text, const Columns &columns) : text_(text)
{
    Parser parser(text_, columns);
    root_ = parser.parseAll();
}

Criterion::~Criterion() = default;
Criterion::Criterion(Criterion &&) noexcept = default;
Criterion &Criterion::operator=(Criterion &&) noexcept = default;

bool Criterion::matches(int row, const CellReader &cells) const
{
    return evaluate(*root_, row, cells);
}

// Offered only when the whole criterion is one Like comparison. Not Like, or any And, Or or Not
// around it, gives nullopt, as does a pattern that reports no contained text.
std::optional<Criterion::Contains> Criterion::containsTerm() const
{
    if (root_->type != Node::Compare || root_->op != Op::Like || !root_->pattern)
        return std::nullopt;
    const std::optional<QString> text = root_->pattern->containedText();
    if (!text)
        return std::nullopt;
    return Contains{root_->column, *text};
}

// Builds a new pattern on every call; the evaluator instead reuses the one stored in its node.
bool Criterion::like(QStringView subject, QStringView pattern)
{
    return LikePattern(pattern).matches(subject);
}

// Expects exactly two slashes, a month and a day of 1 to 4 digits each, and a year of 2 or 4
// digits. A fifth digit in any part, or any other character, gives -1.
qint64 Criterion::parseDate(QStringView text)
{
    const QStringView t = text.trimmed();
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int k = 0;
    for (QChar ch : t) {
        if (ch == u'/') {
            if (++k > 2)
                return -1;
        } else if (ch.isDigit() && digits[k] < 4) {
            parts[k] = parts[k] * 10 + ch.digitValue();
            ++digits[k];
        } else {
            return -1;
        }
    }
    if (k != 2 || digits[0] == 0 || digits[1] == 0 || (digits[2] != 2 && digits[2] != 4))
        return -1;
    int year = parts[2];
    if (digits[2] == 2) // two-digit years: 00-29 this century, 30-99 the last
        year += year < 30 ? 2000 : 1900;
    // The first part is the month, so "1/2/24" is January 2, 2024. QDate rejects impossible days,
    // so 2/30/2024 gives -1. A valid date returns its Julian day number.
    const QDate date(year, parts[0], parts[1]);
    return date.isValid() ? date.toJulianDay() : -1;
}
