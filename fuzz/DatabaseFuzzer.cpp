// Opening a damaged database the way start-up does: a small valid file,
// built once, is edited through the engine (odd values, missing rows,
// tables or columns, a broken schema) and then cut short or has bytes
// changed. Whatever the damage, the checks and the reads that follow end
// in one DbError with a description or in a usable file, never in a crash,
// and the file's bytes stay exactly as they were.

#include "FuzzInput.h"

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/DbPassword.h"
#include "db/Recordset.h"
#include "db/Schema.h"
#include "db/Sqlite.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

QString folder;
QString seedPath;
QString workPath;
QByteArray seed;

QString key()
{
    return DbPassword::defaultValue();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fuzzFailure("cannot write the work file");
}

void configureEngine()
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    // Every open derives the key; with the shipped iteration count that is a
    // fifth of a second, which would leave the fuzzer a few runs a second.
    // The count changes the cost of a key only, not a single code path.
    sqlite3_exec(db, "PRAGMA cipher_default_kdf_iter = 2; PRAGMA cipher_log_level = NONE", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void buildSeed()
{
    Schema::createEmptyDatabase(seedPath, key());
    Connection connection;
    connection.open(seedPath, key());
    connection.execute(QStringLiteral(
        "INSERT INTO Notes (Description, Category, Date, Comment, NoteFileSize) "
        "VALUES ('Bank', 'Bank', '1/5/2024', 'first', 3);"
        "INSERT INTO Notes (Description, Category, Date, UserID, Pwd) "
        "VALUES ('M\u00fcller', 'Family', '12/31/1999', 'me', 'secret');"
        "INSERT INTO Reminders (Description, Date, Time) VALUES ('dentist', '2/3/2025', '10:00');"));
    Recordset notes;
    notes.open(QStringLiteral("Select * from Notes"), connection);
    notes.moveFirst();
    notes.appendChunk(notes.fieldIndex(QStringLiteral("Photo")), QByteArray(3000, 'p'));
    notes.setValue(QStringLiteral("PhotoSize"), 3000);
    notes.update();
    Recordset documents;
    documents.open(QStringLiteral("Select * from Documents"), connection);
    documents.addNew();
    documents.setValue(QStringLiteral("RecID"), 1);
    documents.setValue(QStringLiteral("Name"), QStringLiteral("letter.txt"));
    documents.setValue(QStringLiteral("DocSize"), 5000);
    documents.appendChunk(documents.fieldIndex(QStringLiteral("Data")), QByteArray(5000, 'd'));
    documents.update();
}

void removeFolder()
{
    QDir(folder).removeRecursively();
}

// Tables and columns the edits pick from; unknown ones just fail the edit.
const char *const Tables[] = {"Notes", "Options", "Documents", "Reminders", "Categories",
                              "FrmFillFldsLbls", "FrmFill", "LarkspenLongValues", "LarkspenLongPieces"};
const char *const ColumnNames[] = {"ID", "Description", "versionStamp", "Photo", "Data", "Size", "DocSize",
                                   "PhotoSize", "Date", "StartupPassword", "RecID", "Name", "Category"};

void bindValue(sqlite3_stmt *stmt, FuzzInput &in)
{
    switch (in.byte() % 6) {
    case 0:
        sqlite3_bind_null(stmt, 1);
        break;
    case 1:
        sqlite3_bind_int64(stmt, 1, sqlite3_int64(std::uint64_t(in.number(4)) << (in.byte() % 33)));
        break;
    case 2:
        sqlite3_bind_double(stmt, 1, double(qint32(in.number(4))) / 7.0);
        break;
    case 3: {
        const std::string text = in.bytes(40); // not necessarily UTF-8, as in a damaged file
        sqlite3_bind_text(stmt, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    case 4: {
        const std::string bytes = in.bytes(40);
        sqlite3_bind_blob(stmt, 1, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        sqlite3_bind_zeroblob(stmt, 1, int(in.byte()) * 1024);
    }
}

// One change made through the engine, so the pages stay well formed and the
// damage is in what they hold.
void editContent(sqlite3 *db, FuzzInput &in)
{
    const std::uint8_t kind = in.byte();
    const QString table = QLatin1String(Tables[in.byte() % std::size(Tables)]);
    const QString column = QLatin1String(ColumnNames[in.byte() % std::size(ColumnNames)]);
    QString sql;
    bool bound = true;
    switch (kind % 7) {
    case 0: sql = QStringLiteral("UPDATE %1 SET %2 = ?").arg(table, column); break;
    case 1: sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, column); break;
    case 2: sql = QStringLiteral("DELETE FROM %1 WHERE rowid %% 2 = ?").arg(table); break;
    case 3: sql = QStringLiteral("DROP TABLE %1").arg(table); bound = false; break;
    case 4: sql = QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, column); bound = false; break;
    case 5:
        sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
        sql = QStringLiteral("UPDATE sqlite_master SET sql = ? WHERE name = '%1'").arg(table);
        break;
    default:
        sql = QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(table, QStringLiteral("Renamed%1").arg(in.byte()));
        bound = false;
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) == SQLITE_OK) {
        if (bound)
            bindValue(stmt, in);
        sqlite3_step(stmt);
    }
    sqlite3_finalize(stmt);
}

// What start-up does with the file: the check, then the reads the main
// window makes (options, the records with their sizes, sorted and filtered,
// a picture and a document as the form reads them).
void openAsStartUp(const QString &path)
{
    Schema::verifyDatabase(path, key());
    Connection connection;
    connection.open(path, key(), Connection::Access::ReadOnly);
    Recordset options;
    options.open(QStringLiteral("Select * from Options"), connection);
    if (options.recordCount() > 0) {
        options.moveFirst();
        options.value(1);
    }
    for (const char *select : {"Select * from Notes", "Select * from Documents"}) {
        Recordset rs;
        rs.setCursorLocation(Recordset::Cursor::Client);
        rs.open(QLatin1String(select), connection);
        for (int row = 0; row < rs.recordCount(); ++row)
            for (int column = 0; column < rs.fieldCount(); ++column)
                rs.valueAt(row, column);
        for (int column = 0; column < rs.fieldCount(); ++column) {
            if (!rs.isLongBinary(column) || rs.recordCount() == 0)
                continue;
            for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
                if (rs.actualSize(column) > (1 << 20))
                    continue;
                QBuffer sink;
                sink.open(QIODevice::WriteOnly);
                rs.readBlobTo(column, sink);
            }
        }
        if (rs.fieldIndex(QStringLiteral("Description")) >= 0) {
            rs.setSort(QStringLiteral("Description"));
            rs.setFilter(QStringLiteral("Description Like '*a*'"));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    configureEngine();
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/larkspen-db-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()))
        fuzzFailure("cannot make a scratch folder");
    folder = QString::fromStdString(pattern);
    std::atexit(removeFolder);
    seedPath = folder + QStringLiteral("/seed.mdb");
    workPath = folder + QStringLiteral("/Larkspen.mdb");
    buildSeed();
    seed = readAll(seedPath);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput in(data, size);
    QFile::remove(workPath);
    writeAll(workPath, seed);

    if (const int edits = in.byte() % 4) {
        sqlite3 *db = Sqlite::openFile(workPath, key(), false);
        for (int i = 0; i < edits; ++i)
            editContent(db, in);
        Sqlite::closeHandle(db);
    }

    QByteArray bytes = readAll(workPath);
    if (const std::uint32_t cut = in.number(3); cut != 0 && cut < std::uint32_t(bytes.size()))
        bytes.truncate(qsizetype(cut));
    while (in.left() >= 4 && !bytes.isEmpty()) {
        const std::uint32_t at = in.number(3) % std::uint32_t(bytes.size());
        const std::uint8_t change = in.byte();
        bytes[qsizetype(at)] = char(bytes[qsizetype(at)] ^ (change ? change : 0xFF));
    }
    writeAll(workPath, bytes);

    try {
        openAsStartUp(workPath);
    } catch (const DbError &e) {
        if (e.description().trimmed().isEmpty())
            fuzzFailure("an error without a description", std::to_string(e.number()));
    } catch (const std::exception &e) {
        fuzzFailure("an error that is no DbError", e.what());
    }
    if (readAll(workPath) != bytes)
        fuzzFailure("the file was changed");
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    if (left.size() != 2)
        fuzzFailure("working files were left", left.join(QLatin1Char(' ')).toStdString());
    return 0;
}
