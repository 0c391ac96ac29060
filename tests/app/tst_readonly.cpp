// A database on a read-only medium: the probe
// fails, the program says so once and runs with editing and maintenance
// turned off, and nothing is written.
//
// As root, file permissions do not stop writes: these tests skip unless run
// as an ordinary user. ctest runs them through
// tests/support/run-unprivileged.sh, which drops to user 65534 when root.

#include "StartupFixture.h"
#include "TestMain.h"

#include "app/Version.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QTableView>
#include <QToolButton>

#include <unistd.h>

using namespace StartupFixture;

namespace {

// These texts are compared whole against the recorded messages, so any change to the program's
// wording breaks the tests.
const char *nonWritable = "Non Writable Disk. Update turned Off.";
const char *incorrectVersion = "Incorrect DataBase Version. Must Run Application from a Writable "
                               "Media first to update the DataBase.";

// A failed QVERIFY returns only from this helper, and the failure is still recorded.
void setMode(const QString &path, QFileDevice::Permissions permissions)
{
    QVERIFY(QFile::setPermissions(path, permissions));
}

// Read for owner, group and others. The folder variants add execute so the folder can still be
// entered and listed. The writable variants add owner write so that cleanup can give the
// permissions back.
const auto readOnlyFile = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
const auto readOnlyFolder = readOnlyFile | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                            | QFileDevice::ExeOther;
const auto writableFile = readOnlyFile | QFileDevice::WriteOwner;
const auto writableFolder = readOnlyFolder | QFileDevice::WriteOwner;

} // namespace

class TestReadOnly : public ScriptedDesktopTest
{
    Q_OBJECT

    std::unique_ptr<TempAppFolder> tmp;

    // A database with one note and a remembered maximised window, then the
    // folder and (optionally) the file made read-only.
    void prepare(bool fileReadOnly, const QString &stamp = QString())
    {
        // Every write into the folder happens here, before the folder is made read-only at the
        // end.
        createDatabase(database(*tmp));
        execute(database(*tmp), "INSERT INTO Notes (Description) VALUES ('on a CD')");
        // With no stamp given, option 1 keeps what createDatabase wrote.
        if (!stamp.isEmpty())
            setOption(database(*tmp), 1, stamp);
        // An ini of "2" asks for a maximised window (see windowStateComesFromIni).
        // checkReadOnlyWindow expects it to be ignored.
        writeFile(tmp->file("Larkspen.ini"), "2\n");
        if (fileReadOnly)
            setMode(database(*tmp), readOnlyFile);
        setMode(tmp->path(), readOnlyFolder);
    }

    // Toolbar buttons 0 to 2 must be disabled and 3 to 6 enabled. Backup stays available while
    // password change, compaction, auto-submit, the field boxes and grid editing are all off.
    void checkReadOnlyWindow(ProgramSession &session)
    {
        QVERIFY(!session.hasEnded());
        MainWindow *w = session.mainWindow();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(session.state().readOnlyMode);
        MainContext &ctx = w->context();
        for (int i : {0, 1, 2})
            QVERIFY2(!ctx.toolbarButtons[size_t(i)]->isEnabled(), qPrintable(QString::number(i)));
        for (int i : {3, 4, 5, 6})
            QVERIFY(ctx.toolbarButtons[size_t(i)]->isEnabled());
        QVERIFY(!w->changePasswordAction->isEnabled());
        QVERIFY(!w->compactAction->isEnabled());
        QVERIFY(w->backupAction->isEnabled());
        QVERIFY(!ctx.autoSubmitBox->isEnabled());
        for (TextBox *box : ctx.fieldBox)
            QVERIFY2(box->isLocked(), qPrintable(box->objectName()));
        for (QTableView *grid : w->findChildren<QTableView *>())
            QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        // The records are all there.
        QVERIFY(ctx.hasRecords());
        // The window state is not read in read-only mode.
        QVERIFY(!(w->windowState() & Qt::WindowMaximized));
    }

private slots:
    void init()
    {
        // The skip comes before any set-up, so tmp stays null and cleanup returns at once.
        if (::geteuid() == 0)
            QSKIP("File permissions do not stop root; run through run-unprivileged.sh");
        ScriptedDesktopTest::init();
        tmp = std::make_unique<TempAppFolder>();
        QVERIFY(tmp->isValid());
    }
    void cleanup()
    {
        // Null when init skipped or failed before creating the folder.
        if (!tmp)
            return;
        // Write permission goes back on before tmp.reset(), so the folder and its file can be
        // removed.
        QFile::setPermissions(tmp->path(), writableFolder);
        if (QFile::exists(database(*tmp)))
            QFile::setPermissions(database(*tmp), writableFile);
        tmp.reset();
        ScriptedDesktopTest::cleanup();
    }

    void readOnlyDatabase()
    {
        prepare(true);
        const QByteArray before = readAll(database(*tmp));
        const QStringList filesBefore = files(tmp->path());
        ProgramSession session(tmp->path());
        session.start();
        // The read-only message comes exactly once, and nothing else is shown.
        QCOMPARE(dialogs->messageTexts(), QStringList{nonWritable});
        checkReadOnlyWindow(session);
        // The file is byte-identical, no file was added to the folder, and the ini is untouched.
        QCOMPARE(readAll(database(*tmp)), before);
        QCOMPARE(files(tmp->path()), filesBefore);
        QCOMPARE(readAll(tmp->file("Larkspen.ini")), QByteArray("2\n"));
    }

    // Only the folder is read-only. That alone brings the same message and the same restricted
    // window.
    void readOnlyFolderWithWritableFile()
    {
        prepare(false);
        const QByteArray before = readAll(database(*tmp));
        ProgramSession session(tmp->path());
        session.start();
        QCOMPARE(dialogs->messageTexts(), QStringList{nonWritable});
        checkReadOnlyWindow(session);
        // The connection is closed before the file is read directly.
        session.mainWindow()->context().connection.close();
        QCOMPARE(readAll(database(*tmp)), before);
    }

    void readOnlyOlderVersion()
    {
        // An older version stamp on a read-only medium gives both messages, in this order, and
        // still no write.
        prepare(true, "2009.1");
        const QByteArray before = readAll(database(*tmp));
        const QStringList filesBefore = files(tmp->path());
        ProgramSession session(tmp->path());
        session.start();
        QCOMPARE(dialogs->messageTexts(), (QStringList{nonWritable, incorrectVersion}));
        checkReadOnlyWindow(session);
        QCOMPARE(readAll(database(*tmp)), before);
        QCOMPARE(files(tmp->path()), filesBefore);
    }

    // No database exists and none can be created, so the program ends with one error message and
    // leaves the folder empty.
    void firstRunOnReadOnlyFolder()
    {
        setMode(tmp->path(), readOnlyFolder);
        ProgramSession session(tmp->path());
        session.start();
        QVERIFY(session.hasEnded());
        const QStringList texts = dialogs->messageTexts();
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts[0].startsWith("Error: "));
        QVERIFY(texts[0].contains(
            ". Run Application first from a writable media to create DataBase.\r\n\r\n"));
        QVERIFY(files(tmp->path()).isEmpty());
    }
};

LARKSPEN_TEST_MAIN(TestReadOnly)
#include "tst_readonly.moc"
