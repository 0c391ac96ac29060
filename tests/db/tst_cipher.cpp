#include "OlderLayout.h"
#include "TestMain.h"

#include "db/CipherCheck.h"
#include "db/CipherPages.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/Schema.h"
#include "db/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlcipher/sqlite3.h>

namespace {

QString readBack(const QString &path, const QString &password)
{
    Connection connection;
    connection.open(path, password);
    Recordset rs;
    rs.open(QStringLiteral("Select Description from Categories where ID = 1"), connection);
    return rs.value(0).toString();
}

// Whether the cipher alone, deriving the key from the password itself with
// nothing the program keeps, reads the file.
bool cipherAloneReads(const QString &path, const QString &password)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QString quoted = password;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QByteArray sql = QStringLiteral("PRAGMA key = '%1'; PRAGMA cipher_page_size = %2;"
                                          "SELECT count(*) FROM sqlite_master")
                               .arg(quoted).arg(CipherPages::NewFileSize).toUtf8();
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

int pageSize(const QString &path, const QString &password)
{
    DatabaseFile file;
    file.open(path, password, true);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(file.handle(), "PRAGMA cipher_page_size", -1, &st, nullptr);
    const int size = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    sqlite3_finalize(st);
    return size;
}

qint64 noteCount(const QString &path, const QString &password)
{
    DatabaseFile file;
    file.open(path, password, true);
    return file.rowCount(QStringLiteral("Notes"));
}

} // namespace

class TestCipher : public QObject
{
    Q_OBJECT
private slots:
    void engineIsSqlcipher()
    {
        const QString v = CipherCheck::version();
        QVERIFY2(v.startsWith("4."), qPrintable("cipher_version: " + v));
    }

    // The program derives a file's key once and keys later handles with it:
    // what it derives is what the cipher would, for any password, and a wrong
    // password never opens the file, before or after the right one.
    void keysFitHowTheFileWasMade_data()
    {
        QTest::addColumn<QString>("password");

        QTest::newRow("default settings") << "306413064730";
        QTest::newRow("letters beyond ASCII") << "Grüße, Жанна";
        QTest::newRow("quoted text that is no raw key") << "x'abc'";
        QTest::newRow("raw key") << "x'0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20'";
    }

    void keysFitHowTheFileWasMade()
    {
        QFETCH(QString, password);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("file.mdb"));
        // Made as the program makes files: the key derived once for the new
        // file's own salt, which the cipher, deriving it alone, finds too.
        Schema::createEmptyDatabase(path, password);
        QVERIFY(cipherAloneReads(path, password));
        QVERIFY(!cipherAloneReads(path, password + QStringLiteral("x")));
        const QString first = readBack(path, password);
        QVERIFY(!first.isEmpty());
        QCOMPARE(readBack(path, password), first); // the kept key
        Connection connection;
        QCOMPARE(expectNotADatabase([&] { connection.open(path, password + QStringLiteral("x")); }), true);
        QCOMPARE(readBack(path, password), first);
    }

    // Files made now have larger pages than earlier versions gave theirs.
    // Either kind opens, reads and takes writes, whatever its length would
    // allow; a wrong password still opens neither; and a compaction gives an
    // earlier file the pages of a new one.
    void pageSizesOfNewAndEarlierFiles_data()
    {
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<bool>("lengthFitsNewPages");

        QTest::newRow("made now") << false << true;
        QTest::newRow("earlier") << true << false;
        QTest::newRow("earlier, as long as whole new pages") << true << true;
    }

    void pageSizesOfNewAndEarlierFiles()
    {
        QFETCH(bool, earlier);
        QFETCH(bool, lengthFitsNewPages);
        const QString password = QStringLiteral("306413064730");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("file.mdb"));
        Schema::createEmptyDatabase(path, password);
        if (earlier)
            OlderLayout::useEarlierPageSize(path, password);
        int notes = 0;
        const auto addNote = [&] {
            Connection connection;
            connection.open(path, password);
            connection.execute(QStringLiteral("INSERT INTO Notes (Description, Comment) VALUES ('note', '%1')")
                           .arg(QString(3000, QLatin1Char('c'))));
            ++notes;
        };
        do
            addNote();
        while ((QFileInfo(path).size() % CipherPages::NewFileSize == 0) != lengthFitsNewPages);

        QCOMPARE(pageSize(path, password), earlier ? CipherPages::EarlierFileSize : CipherPages::NewFileSize);
        addNote();
        QCOMPARE(noteCount(path, password), qint64(notes));
        Connection connection;
        QCOMPARE(expectNotADatabase([&] { connection.open(path, password + QStringLiteral("x")); }), true);

        const QString compacted = folder.filePath(QStringLiteral("compacted.mdb"));
        WholeFile::compactDatabase(path, password, compacted, password, true);
        QCOMPARE(pageSize(compacted, password), CipherPages::NewFileSize);
        QCOMPARE(noteCount(compacted, password), qint64(notes));
    }

private:
    template <typename F>
    static bool expectNotADatabase(F call)
    {
        try {
            call();
        } catch (const DbError &e) {
            return e.number() == DbError::NotADatabase;
        }
        return false;
    }
};

LARKSPEN_TEST_MAIN(TestCipher)
#include "tst_cipher.moc"
