#pragma once

#include <QString>

#include <optional>

// Builds the Filter and Find texts the searches hand to `records` from what the
// user typed. Typed text always goes in quoted, an apostrophe doubled, so a
// search for O'Brien is a search and never a broken or altered criterion.
namespace CriterionText {

// The operators of the advanced search, in the order of its list.
enum class Operator { Equal = 0, Contains, Greater, GreaterOrEqual, Less, LessOrEqual };

// 'text' with every apostrophe doubled.
QString quoted(const QString &text);

// field Like '*text*'
QString contains(const QString &field, const QString &text);

// "ID = n" when text (blanks around it aside) is a whole number; nothing
// otherwise, since no record's ID can equal it.
std::optional<QString> idEquals(const QString &text);
// "ID = n" for a key read from the recordset.
QString idEquals(qint64 id);

// field op 'text'; Contains gives field Like '*text*'.
QString comparison(const QString &field, Operator op, const QString &text);

// text contained in any of the twelve text fields (never ID or Date).
QString inAnyTextField(const QString &text);

} // namespace CriterionText
