#include "DatabaseUpgrade.h"

#include "DurableFile.h"
#include "db/DbError.h"
#include "db/Schema.h"
#include "db/WholeFile.h"
#include "ui/AppState.h"

#include <QFile>

#include <functional>

namespace {

// A second name of the old database, made once the new one is checked; it
// becomes "LarkspenWas.mdb" as the new one takes the database's name.
const char *oldCopyName = "kjobmrh.yop";
// The new database while it is being built.
const char *newFileName = "psnk485.crv";

// The two lists keep the empty database's default rows; old rows are added
// to them with new keys, unless a row of that name is already there.
bool isDefaultList(const QString &table)
{
    return table.compare(QLatin1String("Categories"), Qt::CaseInsensitive) == 0
           || table.compare(QLatin1String("FrmFillFldsLbls"), Qt::CaseInsensitive) == 0;
}

// Options is read by position everywhere, so an old Options whose columns
// carry other names is still copied by position.
bool isOptions(const QString &table)
{
    return table.compare(QLatin1String("Options"), Qt::CaseInsensitive) == 0;
}

QString findName(const QStringList &names, const QString &name)
{
    for (const QString &candidate : names)
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    return QString();
}

void runStep(const QString &step, const std::function<void()> &body)
{
    try {
        body();
    } catch (const DatabaseUpgrade::Failure &) {
        throw;
    } catch (const std::exception &e) {
        throw DatabaseUpgrade::Failure(step, DbError::describe(e));
    }
}

} // namespace

DatabaseUpgrade::Failure::Failure(QString failedStep, QString failureCause)
    : std::runtime_error((failedStep + QStringLiteral(": ") + failureCause).toStdString())
    , step(std::move(failedStep))
    , cause(std::move(failureCause))
{
}

QStringList DatabaseUpgrade::workingFiles()
{
    return WholeFile::workingFileNames(QString::fromLatin1(oldCopyName))
           + WholeFile::workingFileNames(QString::fromLatin1(newFileName));
}

void DatabaseUpgrade::removeWorkingFiles() const
{
    for (const QString &name : workingFiles())
        QFile::remove(app_.file(name));
}

QString DatabaseUpgrade::RenameOldFields(const QString &column)
{
    if (column.compare(QLatin1String("FileLink"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Link");
    return column;
}

void DatabaseUpgrade::EmptyTemplateTables(DatabaseFile &fresh)
{
    for (const QString &table : fresh.tables())
        if (!isDefaultList(table))
            fresh.execute(QStringLiteral("Delete * from \"%1\"").arg(table));
}

QStringList DatabaseUpgrade::UpgradeDataBase()
{
    const QString database = app_.file(QStringLiteral("Larkspen.mdb"));
    const QString was = app_.file(QStringLiteral("LarkspenWas.mdb"));
    const QString oldCopy = app_.file(QString::fromLatin1(oldCopyName));
    const QString fresh = app_.file(QString::fromLatin1(newFileName));
    // Left by an upgrade that was cut short: of no use now.
    removeWorkingFiles();
    QStringList leftBehind;
    try {
        runStep(QStringLiteral("Building the new DataBase"), [&] {
            // The working file stays encrypted with the database key.
            Schema::createEmptyDatabase(fresh, app_.dbPassword);
            DatabaseFile file;
            file.open(fresh, app_.dbPassword);
            file.skipSyncs();
            EmptyTemplateTables(file);
        });
        // The old database is only ever opened read-only.
        runStep(QStringLiteral("Copying the records into the new DataBase"),
                [&] { leftBehind = copyRows(database, fresh); });
        runStep(QStringLiteral("Checking the new DataBase"), [&] {
            checkNewDatabase(database, fresh);
            // Its writes were not synced one by one: the file is, as a whole,
            // before it takes any name that counts.
            DurableFile::sync(fresh);
        });
        // A hard link: the old file becomes the kept copy without a byte moved.
        runStep(QStringLiteral("Copying the DataBase to 'LarkspenWas.mdb'"),
                [&] { DurableFile::linkOrCopy(database, oldCopy); });
        runStep(QStringLiteral("Putting the new DataBase in place"), [&] {
            // A crash between the two renames leaves the old database in
            // place and also as "LarkspenWas.mdb": nothing is lost.
            DurableFile::replace(oldCopy, was);
            DurableFile::replace(fresh, database);
        });
        // The kept file holds every record, and once the new database is
        // protected by a password, holds them with the key it had: it is
        // the user's alone, whatever mode the old database had.
        QFile::setPermissions(was, QFile::ReadOwner | QFile::WriteOwner);
    } catch (...) {
        removeWorkingFiles();
        throw;
    }
    return leftBehind;
}

QStringList DatabaseUpgrade::copyRows(const QString &oldFile, const QString &fresh) const
{
    DatabaseFile old;
    old.open(oldFile, app_.dbPassword, true);
    DatabaseFile target;
    target.open(fresh, app_.dbPassword);
    target.skipSyncs();
    const QStringList newTables = target.tables();

    QStringList leftBehind;
    QList<DatabaseFile::RowCopy> copies;
    for (const QString &table : old.tables()) {
        const QString newTable = findName(newTables, table);
        if (newTable.isEmpty()) {
            leftBehind << QStringLiteral("table ") + table;
            continue;
        }
        const QStringList oldColumns = old.columns(table);
        const QStringList newColumns = target.columns(newTable);
        DatabaseFile::RowCopy copy;
        copy.table = newTable;
        for (qsizetype i = 0; i < oldColumns.size(); ++i) {
            const QString column = isOptions(table) ? newColumns.value(i)
                                                    : findName(newColumns, RenameOldFields(oldColumns[i]));
            if (column.isEmpty()) {
                leftBehind << table + QLatin1Char('.') + oldColumns[i];
                continue;
            }
            // The lists' old rows get new keys after the defaults' keys.
            if (isDefaultList(table) && column == QLatin1String("ID"))
                continue;
            copy.columns.append({oldColumns[i], column});
        }
        if (isDefaultList(table))
            copy.skipWhenPresent = QStringLiteral("Description");
        copies << copy;
    }
    target.copyRowsFrom(oldFile, app_.dbPassword, copies);

    // The new database carries this version's stamp in its first Options
    // row, and has exactly that one row when the old file had none.
    if (target.rowCount(QStringLiteral("Options")) == 0)
        target.execute(QStringLiteral("INSERT INTO Options (ID, versionStamp) VALUES (1, '%1')")
                           .arg(Schema::versionStamp()));
    else
        target.execute(QStringLiteral("UPDATE Options SET versionStamp = '%1' WHERE rowid = "
                                      "(SELECT min(rowid) FROM Options)")
                           .arg(Schema::versionStamp()));
    return leftBehind;
}

void DatabaseUpgrade::checkNewDatabase(const QString &oldFile, const QString &fresh) const
{
    // The copy read every page it took from the old file through its check
    // (each page's MAC) and wrote the new file's pages from them. What is
    // left to see is whether everything arrived: every row of the tables
    // copied whole, and every long value whole, read from the new file on a
    // connection of its own, whose pages pass the same check as they are read.
    DatabaseFile old;
    old.open(oldFile, app_.dbPassword, true);
    DatabaseFile target;
    target.open(fresh, app_.dbPassword, true);
    target.checkLongValues();
    const QStringList newTables = target.tables();
    for (const QString &table : old.tables()) {
        const QString newTable = findName(newTables, table);
        if (newTable.isEmpty() || isDefaultList(table) || isOptions(table))
            continue;
        const qint64 before = old.rowCount(table);
        const qint64 after = target.rowCount(newTable);
        if (before != after)
            throw DbError(DbError::RowMissing, QStringLiteral("Table %1 has %2 of its %3 rows.")
                                                  .arg(newTable).arg(after).arg(before));
    }
}
