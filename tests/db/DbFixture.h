#pragma once

// A fresh program database in a temporary folder, with an open connection.

#include "TempAppFolder.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/DbPassword.h"
#include "db/Recordset.h"
#include "db/Schema.h"

#include <QTest>

#include <functional>

struct DbFixture {
    TempAppFolder folder;
    QString path = folder.file(QStringLiteral("Larkspen.mdb"));
    Connection connection;

    DbFixture()
    {
        Schema::createEmptyDatabase(path, key());
        connection.open(path, key());
    }
    static QString key() { return DbPassword::defaultValue(); }

    // IDs of the rows a recordset shows, in its order.
    static QList<qint64> ids(Recordset &rs, const QString &idColumn = QStringLiteral("ID"))
    {
        QList<qint64> out;
        for (int i = 0; i < rs.recordCount(); ++i)
            out << rs.valueAt(i, rs.fieldIndex(idColumn)).toLongLong();
        return out;
    }
};

// Runs `call` and returns the DbError it throws; fails the test if none.
inline DbError expectDbError(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DbError &e) {
        return e;
    }
    QTest::qFail("a DbError was expected", __FILE__, __LINE__);
    return DbError(0, QString());
}
