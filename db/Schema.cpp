#include "Schema.h"

#include "ChangeStamps.h"
#include "CipherPages.h"
#include "DerivedKey.h"
#include "LongValues.h"
#include "Sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QStringList>

namespace {

// Column order is part of the schema: the record form addresses Notes
// columns 0 to 21 by position, and Options, FrmFill, Categories and
// FrmFillFldsLbls are read by position too. Every non-key column takes Null.
const char *const Tables = R"sql(
CREATE TABLE Notes (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Description TEXT,
  Category TEXT,
  Date TEXT,
  Comment TEXT,
  FileID TEXT,
  Link TEXT,
  Note TEXT,
  NoteRTF TEXT,
  NoteFileSize INTEGER,
  Photo BLOB,
  Address TEXT,
  Phone TEXT,
  Email TEXT,
  Company TEXT,
  UserID TEXT,
  Pwd TEXT,
  SubCategory TEXT,
  BitRate TEXT,
  Option TEXT,
  UserIDStoredFld TEXT,
  PwdStoredFld TEXT,
  pFrmTxt INTEGER,
  pFldTxt INTEGER,
  pFrmPwd INTEGER,
  pFldPwd INTEGER,
  pSubmit INTEGER,
  pIcon BLOB,
  PhotoType TEXT,
  PhotoSize INTEGER
);
CREATE TABLE Documents (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  RecID INTEGER,
  Name TEXT,
  Description TEXT,
  DocSize INTEGER,
  Data BLOB
);
CREATE TABLE Reminders (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Description TEXT,
  Date TEXT,
  Time TEXT,
  Comment TEXT
);
CREATE TABLE Categories (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Description TEXT
);
CREATE TABLE FrmFillFldsLbls (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Description TEXT
);
CREATE TABLE Options (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  versionStamp TEXT,
  StartupPassword TEXT,
  Option3 TEXT,
  Option4 TEXT,
  Option5 TEXT,
  Option6 TEXT,
  Option7 TEXT,
  Option8 TEXT,
  ReadOnlyProbe TEXT,
  Option10 TEXT,
  Option11 TEXT
);
)sql";

QString frmFillTable()
{
    QString sql = QStringLiteral("CREATE TABLE FrmFill (ID INTEGER PRIMARY KEY AUTOINCREMENT, pTitle TEXT");
    for (int k = 0; k < 16; ++k)
        sql += QStringLiteral(", Label%1 TEXT, Value%1 TEXT").arg(k);
    return sql + QStringLiteral(");");
}

const char *const DefaultCategories[] = {
    "Bank", "Business", "Contacts", "Credit Cards", "E-mail", "Education", "Family", "Health",
    "Home", "Insurance", "Internet", "Personal", "Shopping", "Software", "Travel", "Work",
};

const char *const DefaultLabels[] = {
    "First Name", "Middle Name", "Last Name", "Full Name", "Title", "Company", "Job Title",
    "Address", "Address 2", "City", "State", "Postal Code", "Country", "Phone", "Work Phone",
    "Mobile Phone", "Fax", "E-mail", "Web Site", "Date of Birth", "User Name",
};

// A first page that fails its check means another key or another kind of
// file, unless the key reads the second page: then the file is this
// program's, damaged. The two pages are checked in a copy of their own: the
// cipher's check reads every page of a file, and a file that is not ours
// may be of any size.
bool onlyFirstPageFails(const QString &path, const FileKey &key, int pageSize)
{
    if (key.isEmpty() || QFileInfo(path).size() < 2 * pageSize)
        return false;
    QFile source(path);
    QTemporaryFile head;
    if (!source.open(QIODevice::ReadOnly) || !head.open()
        || head.write(source.read(2 * pageSize)) != 2 * pageSize || !head.flush())
        return false;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(head.fileName()).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        Sqlite::closeHandle(db);
        return false;
    }
    bool firstOnly = false;
    try {
        // The copy has the file's salt: the key derived for the failed open serves.
        const QByteArray derived = DerivedKey::rawKey(db, head.fileName(), key);
        Sqlite::prepareHandle(db, derived.isEmpty() ? key : FileKey::raw(derived), pageSize);
        Sqlite::Statement check(db, QStringLiteral("PRAGMA cipher_integrity_check"));
        QStringList failures;
        while (failures.size() < 2 && check.step())
            failures << check.column(0).toString();
        firstOnly = !failures.isEmpty() && failures[0].endsWith(QLatin1String(" page 1"))
                    && (failures.size() == 1 || !failures[1].endsWith(QLatin1String(" page 2")));
    } catch (const DbError &) {
    }
    Sqlite::closeHandle(db);
    return firstOnly;
}

// Read with another page size than its own, every page of a file fails.
bool onlyFirstPageFails(const QString &path, const FileKey &key)
{
    for (const int size : CipherPages::candidates(path))
        if (onlyFirstPageFails(path, key, size))
            return true;
    return false;
}

} // namespace

bool Schema::verifyDatabase(const QString &path, const FileKey &key)
{
    const QFileInfo info(path);
    if (info.isDir())
        throw DbError(DbError::NotADatabase, QStringLiteral("'%1' is a folder.").arg(path));
    sqlite3 *db = nullptr;
    try {
        db = Sqlite::openFile(path, key, true);
    } catch (const DbError &e) {
        if (e.number() == DbError::NotADatabase && onlyFirstPageFails(path, key))
            throw DbError(DbError::Damaged, QStringLiteral("The database file is damaged."));
        throw;
    }
    try {
        // Every table of every version of the program has these two.
        int found = 0;
        Sqlite::Statement tables(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                                    "AND lower(name) IN ('notes', 'options')"));
        if (tables.step())
            found = tables.column(0).toInt();
        if (found != 2)
            throw DbError(DbError::NotADatabase, QStringLiteral("'%1' holds no records of this program.").arg(path));
        // The Options row is read before anything else is: its pages must hold.
        Sqlite::Statement options(db, QStringLiteral("SELECT * FROM Options"));
        while (options.step()) {
        }
    } catch (...) {
        Sqlite::closeHandle(db);
        throw;
    }
    bool ready = false;
    try {
        ready = LongValues::installed(db) || writtenByOlderVersion(db);
    } catch (...) {
        Sqlite::closeHandle(db);
        throw;
    }
    Sqlite::closeHandle(db);
    return ready;
}

bool Schema::readsAsDatabase(const QString &path, const FileKey &key)
{
    if (QFileInfo(path).isDir())
        return false;
    try {
        Sqlite::closeHandle(Sqlite::openFile(path, key, true));
        return true;
    } catch (const DbError &) {
        return false;
    }
}

bool Schema::writtenByOlderVersion(sqlite3 *db)
{
    Sqlite::Statement table(db, QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE type = 'table' "
                                               "AND name = 'Options' COLLATE NOCASE"));
    if (!table.step() || table.column(0).toInt() == 0)
        return false;
    // Options is read by position: the stamp is its second column.
    Sqlite::Statement options(db, QStringLiteral("SELECT * FROM main.Options ORDER BY rowid LIMIT 1"));
    if (!options.step())
        return false;
    const QVariant stamp = options.column(1);
    return !stamp.isNull() && stamp.toString() != versionStamp();
}

QString Schema::versionStamp()
{
    return QStringLiteral("2011.1");
}

void Schema::createEmptyDatabase(const QString &path, const FileKey &key)
{
    if (QFileInfo::exists(path))
        throw DbError(DbError::AlreadyExists, QStringLiteral("Database '%1' already exists.").arg(path));
    // Built under a temporary name and renamed when complete, so a failure
    // never leaves a half-made database behind.
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    sqlite3 *db = nullptr;
    try {
        db = Sqlite::createFile(partial);
        // The key is derived once, here: the handles that open the new file
        // next find it derived.
        Sqlite::prepareHandle(db, DerivedKey::forNewFile(db, key), CipherPages::NewFileSize);
        // Row ids of overflow chains are then found through the pointer map,
        // so reading the columns after a large Photo skips the picture's pages.
        Sqlite::exec(db, QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
        Sqlite::exec(db, QStringLiteral("BEGIN"));
        Sqlite::exec(db, QString::fromUtf8(Tables));
        Sqlite::exec(db, frmFillTable());
        LongValues::install(db);
        ChangeStamps::install(db);
        {
            Sqlite::Statement options(db, QStringLiteral("INSERT INTO Options (ID, versionStamp) VALUES (1, ?)"));
            options.bind(1, versionStamp());
            options.step();
        }
        {
            Sqlite::Statement category(db, QStringLiteral("INSERT INTO Categories (Description) VALUES (?)"));
            for (const char *name : DefaultCategories) {
                category.bind(1, QString::fromUtf8(name));
                category.step();
                category.reset();
            }
        }
        {
            Sqlite::Statement label(db, QStringLiteral("INSERT INTO FrmFillFldsLbls (Description) VALUES (?)"));
            for (const char *name : DefaultLabels) {
                label.bind(1, QString::fromUtf8(name));
                label.step();
                label.reset();
            }
        }
        Sqlite::exec(db, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_close_v2(db);
        QFile::remove(partial);
        throw;
    }
    sqlite3_close_v2(db);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        throw DbError(DbError::ReadOnly, DbError::readOnlyDescription());
    }
}
