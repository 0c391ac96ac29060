#include "DbError.h"

DbError::DbError(int number, QString description)
    : number_(number), description_(std::move(description)), utf8_(description_.toUtf8())
{
}

QString DbError::readOnlyDescription()
{
    // Two blanks after the full stop: the start-up code compares this text.
    return QStringLiteral("Cannot update.  Database or object is read-only.");
}

QString DbError::describe(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->description();
    return QString::fromUtf8(e.what());
}
