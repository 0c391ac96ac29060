#pragma once

#include "DbFixture.h"

#include "db/LongValues.h"
#include "db/WholeFile.h"

// A database as the program wrote it before values had tables of their own:
// no side tables, no triggers, the bytes in their cells.
inline void makeOldFormat(const QString &path, const QByteArray &photo, const QByteArray &document)
{
    Schema::createEmptyDatabase(path, DbFixture::key());
    QStringList drops;
    {
        Connection cn;
        cn.open(path, DbFixture::key(), Connection::Access::ReadOnly);
        Recordset triggers;
        triggers.open(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"), cn);
        for (int i = 0; i < triggers.recordCount(); ++i)
            drops << QStringLiteral("DROP TRIGGER \"%1\";").arg(triggers.valueAt(i, 0).toString());
    }
    DatabaseFile file;
    file.open(path, DbFixture::key());
    file.execute(drops.join(QString()) + QStringLiteral("DROP TABLE %1; DROP TABLE %2;")
                                             .arg(LongValues::valuesTable(), LongValues::piecesTable()));
    file.execute(QStringLiteral("INSERT INTO Notes (ID, Description, Photo) VALUES (1, 'with photo', X'%1');"
                                "INSERT INTO Notes (ID, Description) VALUES (2, 'without');"
                                "INSERT INTO Documents (ID, RecID, Name, DocSize, Data) VALUES (5, 1, 'a.bin', %2, X'%3');")
                     .arg(QString::fromLatin1(photo.toHex())).arg(document.size())
                     .arg(QString::fromLatin1(document.toHex())));
}

