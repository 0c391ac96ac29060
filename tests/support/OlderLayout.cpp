/*
 * Turns a freshly made database back into the layout an earlier program wrote. It drops every
 * trigger and the long-value and change-stamp tables. It then exports the whole database into a
 * copy with the earlier cipher page size and swaps the copy in. createFileBeforeLongValues runs
 * create, drop and re-page in that order, on the file at the given path and key.
 */
#include "OlderLayout.h"

#include "db/ChangeStamps.h"
#include "db/CipherPages.h"
#include "db/Connection.h"
#include "db/LongValues.h"
#include "db/Recordset.h"
#include "db/Schema.h"
#include "db/WholeFile.h"

#include <QFile>
#include <QStringList>

#include <sqlcipher/sqlite3.h>

#include <stdexcept>

namespace {

void dropLongValueTables(const QString &path, const QString &key)
{
    // Trigger names are gathered through a read-only connection that closes at the end of this
    // block, before the drops run through a separate handle.
    QStringList sql;
    {
        Connection connection;
        connection.open(path, key, Connection::Access::ReadOnly);
        Recordset triggers;
        triggers.open(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"), connection);
        for (int i = 0; i < triggers.recordCount(); ++i)
            sql << QStringLiteral("DROP TRIGGER \"%1\"").arg(triggers.valueAt(i, 0).toString());
    }
    sql << QStringLiteral("DROP TABLE %1").arg(LongValues::valuesTable())
        << QStringLiteral("DROP TABLE %1").arg(LongValues::piecesTable())
        // Change stamps came later still.
        << QStringLiteral("DROP TABLE %1").arg(ChangeStamps::stampsTable())
        << QStringLiteral("DROP TABLE %1").arg(ChangeStamps::tombstonesTable());
    DatabaseFile file;
    file.open(path, key);
    // One batch, joined with semicolons, with the triggers listed ahead of the tables.
    file.execute(sql.join(QStringLiteral(";\n")));
}

} // namespace

void OlderLayout::createFileBeforeLongValues(const QString &path, const QString &key)
{
    Schema::createEmptyDatabase(path, key);
    dropLongValueTables(path, key);
    useEarlierPageSize(path, key);
}

void OlderLayout::useEarlierPageSize(const QString &path, const QString &key)
{
    const QString copy = path + QStringLiteral(".earlier");
    // Any leftover copy is removed and an empty file created, so the ATTACH starts from a
    // zero-length file.
    QFile::remove(copy);
    {
        QFile empty(copy);
        if (!empty.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot create the copy");
    }
    {
        DatabaseFile file;
        file.open(path, key);
        // user_version is read here so that the copy can be given the same value after the export.
        int version = 0;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(file.handle(), "PRAGMA user_version", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            version = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        QString quotedKey = key;
        // Single quotes in the key are doubled so that it fits inside the quoted KEY literal.
        quotedKey.replace(QLatin1Char('\''), QLatin1String("''"));
        // Page size and auto-vacuum are set on the attached copy before the export writes its
        // first page, since SQLite fixes both once the file has content.
        file.execute(QStringLiteral("ATTACH DATABASE '%1' AS earlier KEY '%2';"
                                    "PRAGMA earlier.cipher_page_size = %3;"
                                    "PRAGMA earlier.auto_vacuum = INCREMENTAL;"
                                    "SELECT sqlcipher_export('earlier');"
                                    "PRAGMA earlier.user_version = %4;"
                                    "DETACH DATABASE earlier")
                         .arg(copy, quotedKey)
                         .arg(CipherPages::EarlierFileSize)
                         .arg(version));
    }
    // The original is removed first because QFile::rename does not overwrite an existing file.
    if (!QFile::remove(path) || !QFile::rename(copy, path))
        throw std::runtime_error("cannot put the copy in place");
}
