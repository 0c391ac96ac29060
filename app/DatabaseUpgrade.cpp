#include "DatabaseUpgrade.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Schema.h"
#include "db/WholeFile.h"
#include "ui/AppState.h"
#include "ui/Dialogs.h"

#include <QFile>
#include <functional>

namespace {

const char *oldCopy = "kjobmrh.yop";
const char *templateCopy = "psnk485.crv";

void report(const std::exception &e)
{
    Dialogs::instance().inform(nullptr, DbError::describe(e));
}

// Every step reports its own failure and the upgrade goes on: the old data
// stay safe in "LarkspenWas.mdb" whatever happens.
void step(const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &e) {
        report(e);
    }
}

// The tables whose default rows in the empty database stay.
bool keepsTemplateRows(const QString &table)
{
    return table == QLatin1String("Categories") || table == QLatin1String("FrmFillFldsLbls");
}

void removeIfExists(const QString &path)
{
    if (QFile::exists(path) && !QFile::remove(path))
        throw std::runtime_error(QStringLiteral("Cannot delete %1.").arg(path).toStdString());
}

} // namespace

void DatabaseUpgrade::UpgradeDataBase(Connection &cn)
{
    const QString database = app_.file(QStringLiteral("Larkspen.mdb"));
    const QString was = app_.file(QStringLiteral("LarkspenWas.mdb"));
    const QString old = app_.file(QString::fromLatin1(oldCopy));
    const QString fresh = app_.file(QString::fromLatin1(templateCopy));
    // The working copies stay encrypted with the database key.
    const QString &key = app_.dbPassword;

    step([&] {
        removeIfExists(was);
        if (!QFile::copy(database, was))
            throw std::runtime_error(QStringLiteral("Cannot copy the database to %1.")
                                         .arg(was).toStdString());
    });
    step([&] {
        removeIfExists(old);
        removeIfExists(fresh);
    });
    step([&] { WholeFile::compactDatabase(database, key, old, key, true); });
    step([&] { removeIfExists(database); });
    // The empty database is written straight to its working copy.
    step([&] { Schema::createEmptyDatabase(fresh, key); });
    step([&] { RenameOldFields(); });
    step([&] { EmptyTemplateTables(); });
    step([&] {
        DatabaseFile source;
        source.open(old, key);
        for (const QString &table : source.tables()) {
            // The two lists keep the empty database's default rows and get
            // the old rows added after them: new keys, or the defaults'
            // keys would collide. Every other table keeps its keys, so
            // Documents.RecID still points at the right record.
            const bool keepKeys = !keepsTemplateRows(table);
            step([&] { source.copyRowsInto(table, fresh, key, keepKeys); });
        }
        source.close();
    });
    step([&] { WholeFile::compactDatabase(fresh, key, database, key, true); });
    step([&] {
        removeIfExists(old);
        removeIfExists(fresh);
    });
    step([&] {
        if (cn.isOpen())
            cn.close();
        cn.open(database, key);
    });
}

void DatabaseUpgrade::RenameOldFields()
{
    try {
        DatabaseFile file;
        file.open(app_.file(QString::fromLatin1(oldCopy)), app_.dbPassword);
        for (const QString &table : file.tables()) {
            for (const QString &column : file.columns(table)) {
                if (column == QLatin1String("FileLink")) {
                    try {
                        file.renameColumn(table, column, QStringLiteral("Link"));
                    } catch (const DbError &) {
                    }
                }
            }
        }
    } catch (const DbError &) {
        // Nothing to rename in a file that cannot be read; the copy reports it.
    }
}

void DatabaseUpgrade::EmptyTemplateTables()
{
    try {
        DatabaseFile file;
        file.open(app_.file(QString::fromLatin1(templateCopy)), app_.dbPassword);
        for (const QString &table : file.tables()) {
            if (keepsTemplateRows(table))
                continue;
            try {
                file.execute(QStringLiteral("Delete * from ") + table);
            } catch (const DbError &) {
            }
        }
    } catch (const DbError &) {
    }
}
