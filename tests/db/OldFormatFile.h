#pragma once

#include "DbFixture.h"
#include "OlderLayout.h"

#include "db/WholeFile.h"

// A database as the program wrote it before values had tables of their own:
// no side tables, no triggers, the bytes in their cells.
inline void makeOldFormat(const QString &path, const QByteArray &photo, const QByteArray &document)
{
    OlderLayout::createFileBeforeLongValues(path, DbFixture::key());
    DatabaseFile file;
    file.open(path, DbFixture::key());
    file.execute(QStringLiteral("INSERT INTO Notes (ID, Description, Photo) VALUES (1, 'with photo', X'%1');"
                                "INSERT INTO Notes (ID, Description) VALUES (2, 'without');"
                                "INSERT INTO Documents (ID, RecID, Name, DocSize, Data) VALUES (5, 1, 'a.bin', %2, X'%3');")
                     .arg(QString::fromLatin1(photo.toHex())).arg(document.size())
                     .arg(QString::fromLatin1(document.toHex())));
}

