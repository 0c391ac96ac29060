/*
 * Turns typed text into criterion strings. quoted wraps a value in apostrophes after doubling each
 * apostrophe inside it, and contains, comparison and inAnyTextField all build on it, so typed text
 * reaches a criterion only through quoted. idEquals parses the text first and gives nothing when
 * it is not a whole number.
 */
#include "CriterionText.h"

#include <QStringList>

namespace CriterionText {

QString quoted(const QString &text)
{
    // Example: O'Brien becomes 'O''Brien', the doubled apostrophe staying inside the quotes.
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

QString contains(const QString &field, const QString &text)
{
    // The asterisks go inside the quoted value, so field Category and text ab give Category Like
    // '*ab*'.
    return field + QLatin1String(" Like ") + quoted(QLatin1Char('*') + text + QLatin1Char('*'));
}

std::optional<QString> idEquals(const QString &text)
{
    bool ok = false;
    // Blanks are trimmed before parsing, so " 42 " gives ID = 42, while 4x2 or an empty text fails
    // and gives nullopt.
    const qint64 id = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return idEquals(id);
}

QString idEquals(qint64 id)
{
    return QStringLiteral("ID = %1").arg(id);
}

QString comparison(const QString &field, Operator op, const QString &text)
{
    switch (op) {
    case Operator::Equal: return field + QLatin1String(" = ") + quoted(text);
    case Operator::Contains: return contains(field, text);
    case Operator::Greater: return field + QLatin1String(" > ") + quoted(text);
    case Operator::GreaterOrEqual: return field + QLatin1String(" >= ") + quoted(text);
    case Operator::Less: return field + QLatin1String(" < ") + quoted(text);
    case Operator::LessOrEqual: return field + QLatin1String(" <= ") + quoted(text);
    }
    // An Operator value outside the six listed falls through the switch and gets a Contains
    // criterion.
    return contains(field, text);
}

QString inAnyTextField(const QString &text)
{
    // The twelve parts are joined with " or ", so text x gives Description Like '*x*' or Category
    // Like '*x*' … or FileID Like '*x*'; ID and Date are not among them.
    static const char *const fields[] = {"Description", "Category", "Comment", "Address",
                                         "Phone",       "EMail",    "Company", "Note",
                                         "UserID",      "Pwd",      "Link",    "FileID"};
    QStringList parts;
    for (const char *field : fields)
        parts << contains(QString::fromLatin1(field), text);
    return parts.join(QLatin1String(" or "));
}

} // namespace CriterionText
