/*
 * Checks Shell::instance(): a ScriptedShell, while it exists, records each open and editPicture
 * request with its target and flags and reports success; once it is destroyed, the DesktopShell is
 * the instance again.
 */
#include "ScriptedShell.h"
#include "TestMain.h"

#include "ui/DesktopShell.h"

class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void scriptedShellRecordsTargets()
    {
        ScriptedShell shell;
        QVERIFY(Shell::instance().open("https://example.org/", true));
        QVERIFY(Shell::instance().open("mailto:a@b.c"));
        QVERIFY(Shell::instance().editPicture("/tmp/TmpPic.jpg"));
        // Three requests make three records, kept in call order.
        QCOMPARE(shell.opened().size(), 3);
        QCOMPARE(shell.opened()[0].target, QString("https://example.org/"));
        QVERIFY(shell.opened()[0].maximised);
        QVERIFY(!shell.opened()[1].maximised);
        QVERIFY(shell.opened()[2].editor);
    }

    void desktopShellIsTheDefault()
    {
        {
            ScriptedShell shell;
        }
        QVERIFY(dynamic_cast<DesktopShell *>(&Shell::instance()));
    }
};

LARKSPEN_TEST_MAIN(TestShell)
#include "tst_shell.moc"
