// The empty database's schema, compaction into a new (encrypted) file,
// structural work on a file, and the database password setting.

#include "TestMain.h"

#include "DbFixture.h"

#include "db/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// as empty instead of stopping the test.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Collects field names in the recordset's own column order, so a comparison checks both the names
// and their positions.
QStringList columnNames(Recordset &rs)
{
    QStringList names;
    for (int i = 0; i < rs.fieldCount(); ++i)
        names << rs.fieldName(i);
    return names;
}

} // namespace

// Each slot builds its own fixture or temporary folder as a local, so no slot depends on files or
// state left by another.
class TestWholeFile : public QObject
{
    Q_OBJECT

private slots:
    // Checks the layout a freshly created database gets: column names and order per table, the
    // single Options row, and the default rows of the two list tables.
    void emptyDatabaseSchema()
    {
        DbFixture db;
        Recordset notes;
        notes.open(QStringLiteral("Select * from Notes"), db.connection);
        const QStringList fixed = {"ID", "Description", "Category", "Date", "Comment", "FileID", "Link", "Note",
                                   "NoteRTF", "NoteFileSize", "Photo", "Address", "Phone", "Email", "Company",
                                   "UserID", "Pwd", "SubCategory", "BitRate", "Option", "UserIDStoredFld",
                                   "PwdStoredFld"};
        // Only the first 22 Notes columns must match exactly; mid(0, 22) ignores whatever follows
        // them.
        QCOMPARE(columnNames(notes).mid(0, 22), fixed);
        // Requiring an index of 22 or more puts each of these names after the fixed block,
        // wherever it sits there.
        for (const char *byName : {"pFrmTxt", "pFldTxt", "pFrmPwd", "pFldPwd", "pSubmit", "pIcon", "PhotoType", "PhotoSize"})
            QVERIFY2(notes.fieldIndex(QLatin1String(byName)) >= 22, byName);

        Recordset documents;
        documents.open(QStringLiteral("Select * from Documents"), db.connection);
        // Documents is checked for presence only, so its columns may come in any order.
        for (const char *name : {"ID", "RecID", "Name", "Description", "DocSize", "Data"})
            QVERIFY2(documents.fieldIndex(QLatin1String(name)) >= 0, name);
        Recordset reminders;
        reminders.open(QStringLiteral("Select * from Reminders"), db.connection);
        QCOMPARE(columnNames(reminders), (QStringList{"ID", "Description", "Date", "Time", "Comment"}));

        Recordset options;
        options.open(QStringLiteral("Select * from Options"), db.connection);
        // Options holds exactly one row; its second field carries the version text and its third
        // starts as Null.
        QCOMPARE(options.recordCount(), 1);
        QVERIFY(options.fieldCount() >= 10);
        QCOMPARE(options.value(1).toString(), QStringLiteral("2011.1"));
        QVERIFY(options.value(2).isNull());

        Recordset fill;
        fill.open(QStringLiteral("Select * from FrmFill"), db.connection);
        QCOMPARE(fill.fieldCount(), 34);
        QCOMPARE(fill.fieldName(1), QStringLiteral("pTitle"));
        // Both list tables must come pre-filled with at least ten rows, with Description as their
        // second column.
        for (const char *table : {"Categories", "FrmFillFldsLbls"}) {
            Recordset defaults;
            defaults.open(QStringLiteral("Select * from %1").arg(QLatin1String(table)), db.connection);
            QVERIFY2(defaults.recordCount() >= 10, table);
            QCOMPARE(defaults.fieldName(1), QStringLiteral("Description"));
        }

        // Every non-key column takes Null.
        DatabaseFile file;
        // The fixture's connection is closed first, so the file is opened here only through
        // DatabaseFile and then a fresh Connection.
        db.connection.close();
        file.open(db.path, DbFixture::key());
        // tables() must return exactly these seven names in this order, with no SQLite bookkeeping
        // tables among them.
        QCOMPARE(file.tables(), (QStringList{"Notes", "Documents", "Reminders", "Categories", "FrmFillFldsLbls",
                                             "Options", "FrmFill"}));
        file.close();
        Connection connection;
        connection.open(db.path, DbFixture::key());
        Recordset notNull;
        notNull.open(QStringLiteral("Select m.name, p.name from sqlite_master m, pragma_table_info(m.name) p "
                                    "where m.type = 'table' and p.\"notnull\" and not p.pk "
                                    "and m.name in ('Notes', 'Documents', 'Reminders', 'Categories', "
                                    "'FrmFillFldsLbls', 'Options', 'FrmFill')"),
                     connection);
        QCOMPARE(notNull.recordCount(), 0);

        // The file is encrypted and never overwritten by a second creation.
        QVERIFY(!fileBytes(db.path).startsWith("SQLite format 3"));
        const QByteArray before = fileBytes(db.path);
        // Creating over an existing path must throw AlreadyExists, and the byte comparison after
        // it proves the file was not touched.
        QCOMPARE(expectDbError([&] { Schema::createEmptyDatabase(db.path, DbFixture::key()); }).number(),
                 int(DbError::AlreadyExists));
        QCOMPARE(fileBytes(db.path), before);
    }

    // Writes a recognisable note and a large document, compacts into a new file under the same
    // key, and checks the copy is encrypted, owner-only and holds the same rows.
    void compactIntoEncryptedCopy()
    {
        DbFixture db;
        // The marker is later searched for in the target's raw bytes; finding it would mean note
        // text reached disk unencrypted.
        const QByteArray marker("plain-text-marker-8731");
        db.connection.execute(QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (41, '%1')").arg(QLatin1String(marker)));
        {
            Recordset docs;
            docs.open(QStringLiteral("Select * from Documents"), db.connection);
            docs.addNew();
            docs.setValue(QStringLiteral("RecID"), 41);
            // A 50000-byte blob that must come through compaction byte for byte.
            docs.setValue(QStringLiteral("Data"), QByteArray(50000, 'd'));
            docs.update();
        }
        db.connection.close();

        const QString target = db.folder.file(QStringLiteral("LarkspenC.mdb"));
        // The new file and the empty database are the owner's alone, whatever the umask.
        const mode_t umaskBefore = ::umask(0);
        // With the last argument true an empty target key is refused as InvalidArgument (see
        // compactionFailures); the plain copy below passes false with an empty key.
        WholeFile::compactDatabase(db.path, DbFixture::key(), target, DbFixture::key(), true);
        const QString fresh = db.folder.file(QStringLiteral("fresh.mdb"));
        Schema::createEmptyDatabase(fresh, DbFixture::key());
        ::umask(umaskBefore);
        for (const QString &path : {target, fresh}) {
            struct stat info;
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
            // Masking with 0777 keeps only the permission bits; 0600 is read and write for the
            // owner alone.
            QCOMPARE(info.st_mode & 0777, mode_t(0600));
        }
        QVERIFY(!fileBytes(target).contains(marker));
        QVERIFY(!fileBytes(target).startsWith("SQLite format 3"));
        Connection connection;
        connection.open(target, DbFixture::key());
        Recordset rs;
        rs.open(QStringLiteral("Select * from Notes"), connection);
        QCOMPARE(rs.value(QStringLiteral("ID")).toInt(), 41);
        QCOMPARE(rs.value(QStringLiteral("Description")).toString(), QString::fromLatin1(marker));
        rs.open(QStringLiteral("Select * from Documents"), connection);
        QCOMPARE(rs.value(QStringLiteral("Data")).toByteArray(), QByteArray(50000, 'd'));
        rs.open(QStringLiteral("Select * from Options"), connection);
        QCOMPARE(rs.value(1).toString(), QStringLiteral("2011.1"));
        connection.close();
        // Opening the encrypted copy with any other key must fail as NotADatabase.
        QCOMPARE(expectDbError([&] { connection.open(target, QStringLiteral("other")); }).number(), int(DbError::NotADatabase));

        // A working copy without a password is a plain file.
        const QString plain = db.folder.file(QStringLiteral("kjobmrh.yop"));
        // Compacting the encrypted copy with an empty target key and false yields a file with the
        // plain SQLite header that opens with an empty key.
        WholeFile::compactDatabase(target, DbFixture::key(), plain, QString(), false);
        QVERIFY(fileBytes(plain).startsWith("SQLite format 3"));
        connection.open(plain, QString());
        connection.close();
    }

    // A failed compaction leaves nothing behind and never touches an
    // existing target.
    void compactionFailures()
    {
        DbFixture db;
        db.connection.close();
        const QString target = db.folder.file(QStringLiteral("LarkspenC.mdb"));
        // The folder's file list is taken before any attempt, so a leftover partial target would
        // show up as an extra entry.
        const QStringList before = QDir(db.folder.path()).entryList(QDir::Files);

        DbError e = expectDbError([&] {
            // A wrong source key must fail as NotADatabase before any target file appears.
            WholeFile::compactDatabase(db.path, QStringLiteral("wrong"), target, DbFixture::key(), true);
        });
        QCOMPARE(e.number(), int(DbError::NotADatabase));
        QCOMPARE(QDir(db.folder.path()).entryList(QDir::Files), before);

        // An empty target key while the last argument is true is refused as InvalidArgument.
        e = expectDbError([&] { WholeFile::compactDatabase(db.path, DbFixture::key(), target, QString(), true); });
        QCOMPARE(e.number(), int(DbError::InvalidArgument));

        e = expectDbError([&] {
            // A source path that does not exist fails as FileNotFound.
            WholeFile::compactDatabase(db.folder.file(QStringLiteral("missing.mdb")), DbFixture::key(), target,
                                       DbFixture::key(), true);
        });
        QCOMPARE(e.number(), int(DbError::FileNotFound));

        // A target that already exists must be refused as AlreadyExists with its bytes, "keep me",
        // left exactly as written.
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep me");
        existing.close();
        e = expectDbError([&] { WholeFile::compactDatabase(db.path, DbFixture::key(), target, DbFixture::key(), true); });
        QCOMPARE(e.number(), int(DbError::AlreadyExists));
        QCOMPARE(fileBytes(target), QByteArray("keep me"));

        e = expectDbError([&] {
            // A target in a directory that does not exist only has to fail with some description;
            // no particular error number is required.
            WholeFile::compactDatabase(db.path, DbFixture::key(), db.folder.file(QStringLiteral("no/such/dir/x.mdb")),
                                       DbFixture::key(), true);
        });
        QVERIFY(!e.description().isEmpty());
    }

    // What an upgrade does with a file: list, rename, empty, copy by name.
    void structuralWork()
    {
        // Two separate database files are needed here, so a plain temporary folder is used instead
        // of the fixture.
        TempAppFolder folder;
        const QString oldPath = folder.file(QStringLiteral("old.mdb"));
        const QString newPath = folder.file(QStringLiteral("new.mdb"));
        Schema::createEmptyDatabase(newPath, DbFixture::key());
        {
            // An older layout: FileLink instead of Link, columns in another order.
            Schema::createEmptyDatabase(oldPath, DbFixture::key());
            DatabaseFile old;
            old.open(oldPath, DbFixture::key());
            // Rebuilds Notes in the older shape, adds an Extra table the new file lacks, appends a
            // category of its own and a document whose RecID points at note 12.
            old.execute(QStringLiteral("DROP TABLE Notes; CREATE TABLE Notes (Category TEXT, FileLink TEXT, "
                                       "ID INTEGER PRIMARY KEY, Description TEXT);"
                                       "INSERT INTO Notes VALUES ('Bank', 'http://x', 12, 'twelve');"
                                       "CREATE TABLE Extra (A TEXT); INSERT INTO Categories (Description) VALUES ('Mine');"
                                       "INSERT INTO Documents (ID, RecID, Name) VALUES (3, 12, 'a.txt');"));
        }
        // Reopened after the building scope closed its own DatabaseFile on the same path.
        DatabaseFile old;
        old.open(oldPath, DbFixture::key());
        // tables() omits the sqlite_sequence bookkeeping table but lists every user table,
        // including Extra.
        QVERIFY(!old.tables().contains(QStringLiteral("sqlite_sequence")));
        QVERIFY(old.tables().contains(QStringLiteral("Extra")));
        // The rename keeps the column's position: FileLink's second slot is now named Link.
        old.renameColumn(QStringLiteral("Notes"), QStringLiteral("FileLink"), QStringLiteral("Link"));
        QCOMPARE(old.columns(QStringLiteral("Notes")), (QStringList{"Category", "Link", "ID", "Description"}));
        // Asking for the columns of an unknown table throws UnknownField.
        QCOMPARE(expectDbError([&] { old.columns(QStringLiteral("Nope")); }).number(), int(DbError::UnknownField));

        {
            // Empties every table of the new file except the two default lists, which keep their
            // template rows for the duplicate check below.
            DatabaseFile fresh;
            fresh.open(newPath, DbFixture::key());
            for (const QString &table : fresh.tables())
                if (table != QLatin1String("Categories") && table != QLatin1String("FrmFillFldsLbls"))
                    fresh.execute(QStringLiteral("Delete * from ") + table);
        }
        // The old file is closed before its bytes are taken and before copyRowsFrom reads it
        // again.
        old.close();
        const auto bytes = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray oldBytes = bytes(oldPath);
        // Builds column pairs that map each name to the same name in source and target.
        const auto same = [](const QStringList &names) {
            QList<std::pair<QString, QString>> pairs;
            for (const QString &name : names)
                pairs.append({name, name});
            return pairs;
        };
        // Each RowCopy names a table, its (source, target) column pairs and a third field, left
        // empty where no duplicate check applies.
        const DatabaseFile::RowCopy notes{QStringLiteral("Notes"), same({"Category", "Link", "ID", "Description"}), {}};
        const DatabaseFile::RowCopy documents{QStringLiteral("Documents"), same({"ID", "RecID", "Name"}), {}};
        const DatabaseFile::RowCopy options{QStringLiteral("Options"), same({"ID", "versionStamp"}), {}};
        // The list's old rows get new keys; a name already present is not added again.
        const DatabaseFile::RowCopy categories{QStringLiteral("Categories"), same({"Description"}),
                                               QStringLiteral("Description")};
        DatabaseFile fresh;
        fresh.open(newPath, DbFixture::key());
        // A table the new file lacks fails the whole copy: nothing arrives.
        const DbError missing = expectDbError([&] {
            // Extra exists only in the old file, so the call must throw; Notes, listed first, must
            // still be empty afterwards, which makes the copy all or nothing.
            fresh.copyRowsFrom(oldPath, DbFixture::key(),
                               {notes, DatabaseFile::RowCopy{QStringLiteral("Extra"), same({"A"}), {}}});
        });
        QVERIFY(missing.description().startsWith(QStringLiteral("Table Extra: ")));
        // The description must not leak the internal name larkspen_other.
        QVERIFY2(!missing.description().contains(QStringLiteral("larkspen_other")), qPrintable(missing.description()));
        QCOMPARE(fresh.rowCount(QStringLiteral("Notes")), 0);
        fresh.copyRowsFrom(oldPath, DbFixture::key(), {notes, documents, options, categories});
        // The integrity check runs on the target after a successful copy.
        fresh.checkIntegrity();
        fresh.close();
        // The source is only read.
        QCOMPARE(bytes(oldPath), oldBytes);

        Connection connection;
        connection.open(newPath, DbFixture::key());
        Recordset rs;
        rs.open(QStringLiteral("Select * from Notes"), connection);
        // Note 12 arrives with Link filled from the renamed FileLink column; Photo, not in the
        // pair list, stays Null.
        QCOMPARE(rs.recordCount(), 1);
        QCOMPARE(rs.value(QStringLiteral("ID")).toInt(), 12);
        QCOMPARE(rs.value(QStringLiteral("Link")).toString(), QStringLiteral("http://x"));
        QCOMPARE(rs.value(QStringLiteral("Category")).toString(), QStringLiteral("Bank"));
        QVERIFY(rs.value(QStringLiteral("Photo")).isNull());
        rs.open(QStringLiteral("Select * from Documents"), connection);
        QCOMPARE(rs.value(QStringLiteral("RecID")).toInt(), 12);
        rs.open(QStringLiteral("Select * from Categories"), connection);
        const int defaults = rs.recordCount() - 1; // the template's, then the old file's own
        rs.find(QStringLiteral("Description = 'Mine'"));
        // The old file's Categories also holds the template rows, so only Mine is new; with, say,
        // 12 template rows recordCount() is 13, Mine sits at position 13 and its ID must exceed
        // 12.
        QCOMPARE(rs.absolutePosition(), defaults + 1);
        QVERIFY(rs.value(QStringLiteral("ID")).toInt() > defaults);
        rs.open(QStringLiteral("Select * from Options"), connection);
        QCOMPARE(rs.recordCount(), 1); // copied over the emptied template
    }

    // Points user-scope INI settings at a temporary directory, then checks DbPassword falls back
    // to its default value and later picks up a stored value.
    void passwordSetting()
    {
        QTemporaryDir settingsDir;
        // setPath affects QSettings objects created afterwards for this format and scope, so
        // neither the real user's settings are read nor changed.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        QCOMPARE(DbPassword::defaultValue(), QStringLiteral("306413064730"));
        QCOMPARE(DbPassword::current(), DbPassword::defaultValue());
        {
            // The block scope destroys this QSettings, writing the value out before current() is
            // asked again.
            QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelbrook Crafts"),
                        QStringLiteral("LarkspenVorel"));
            s.setValue(QStringLiteral("Database/Password"), QStringLiteral("another key"));
        }
        QCOMPARE(DbPassword::current(), QStringLiteral("another key"));
    }
};

LARKSPEN_TEST_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
