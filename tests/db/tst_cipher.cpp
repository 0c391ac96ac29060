#include "TestMain.h"

#include "db/CipherCheck.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/Schema.h"

#include <QTemporaryDir>

namespace {

QString readBack(const QString &path, const QString &password)
{
    Connection cn;
    cn.open(path, password);
    Recordset rs;
    rs.open(QStringLiteral("Select Description from Categories where ID = 1"), cn);
    return rs.value(0).toString();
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
        // Made as the program makes files: the cipher derives the key.
        Schema::createEmptyDatabase(path, password);
        const QString first = readBack(path, password);
        QVERIFY(!first.isEmpty());
        QCOMPARE(readBack(path, password), first); // the kept key
        Connection cn;
        QCOMPARE(expectNotADatabase([&] { cn.open(path, password + QStringLiteral("x")); }), true);
        QCOMPARE(readBack(path, password), first);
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
