#include "TestMain.h"

#include "db/CipherCheck.h"

class TestCipher : public QObject
{
    Q_OBJECT
private slots:
    void engineIsSqlcipher()
    {
        const QString v = CipherCheck::version();
        QVERIFY2(v.startsWith("4."), qPrintable("cipher_version: " + v));
    }
};

LARKSPEN_TEST_MAIN(TestCipher)
#include "tst_cipher.moc"
