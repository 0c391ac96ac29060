#include "OlderLayout.h"

#include "db/Connection.h"
#include "db/LongValues.h"
#include "db/Recordset.h"
#include "db/WholeFile.h"

#include <QStringList>

void OlderLayout::dropLongValueTables(const QString &path, const QString &key)
{
    QStringList sql;
    {
        Connection cn;
        cn.open(path, key, Connection::Access::ReadOnly);
        Recordset triggers;
        triggers.open(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"), cn);
        for (int i = 0; i < triggers.recordCount(); ++i)
            sql << QStringLiteral("DROP TRIGGER \"%1\"").arg(triggers.valueAt(i, 0).toString());
    }
    sql << QStringLiteral("DROP TABLE %1").arg(LongValues::valuesTable())
        << QStringLiteral("DROP TABLE %1").arg(LongValues::piecesTable());
    DatabaseFile file;
    file.open(path, key);
    file.execute(sql.join(QStringLiteral(";\n")));
}
