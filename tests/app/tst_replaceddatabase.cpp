// The database file replaced under the running program, as a sync service
// does it: another copy renamed over its name.

#include "StartupFixture.h"
#include "TestMain.h"

#include "records/RecordCommands.h"
#include "ui/TextBox.h"

#include <QApplication>

using namespace StartupFixture;

namespace {

QStringList column(const QString &path, const QString &sql)
{
    Connection connection;
    connection.open(path, key(), Connection::Access::ReadOnly);
    Recordset rs;
    rs.open(sql, connection);
    QStringList out;
    for (; !rs.eof(); rs.moveNext())
        out << rs.value(0).toString();
    return out;
}

QStringList records(const QString &path)
{
    return column(path, "Select Description || ':' || coalesce(Comment, '') from Notes order by Description");
}

} // namespace

class TestReplacedDatabase : public ScriptedDesktopTest
{
    Q_OBJECT

private slots:

    void savesLandInTheNewFile_data()
    {
        QTest::addColumn<bool>("saveAtOnce");
        // The save comes before the watch has seen the rename: checked before
        // the write. Or the watch sees it while the user is still typing.
        QTest::newRow("save right after the rename") << true;
        QTest::newRow("rename seen while typing") << false;
    }

    // A change saved before the rename is merged into the new copy, the
    // typing after it is saved there, and the old file (kept by a second
    // name) receives nothing once it was replaced.
    void savesLandInTheNewFile()
    {
        QFETCH(bool, saveAtOnce);
        TempAppFolder tmp;
        createDatabase(database(tmp));
        execute(database(tmp), "INSERT INTO Notes (Description) VALUES ('Alpha'), ('Beta')");
        const QString laptop = tmp.file(".syncthing.Larkspen.mdb.tmp");
        QVERIFY(QFile::copy(database(tmp), laptop));
        execute(laptop, "INSERT INTO Notes (Description) VALUES ('From the laptop')");

        auto session = startOn(tmp);
        QTRY_VERIFY_WITH_TIMEOUT(session->mainWindow() && session->mainWindow()->isVisible(), 60000);
        MainWindow *before = session->mainWindow();
        before->setProperty("tst_old", true);
        QVERIFY(QTest::qWaitForWindowExposed(before));
        before->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(before));
        MainContext &ctx = before->context();
        QCOMPARE(ctx.fieldBox[RecordField::Description]->text(), QString("Alpha"));
        ctx.fieldBox[RecordField::Comment]->setText("saved before");
        before->commands().save();

        QVERIFY(::link(QFile::encodeName(database(tmp)).constData(),
                       QFile::encodeName(tmp.file("old.mdb")).constData()) == 0);
        QVERIFY(::rename(QFile::encodeName(laptop).constData(), QFile::encodeName(database(tmp)).constData()) == 0);

        TextBox *description = ctx.fieldBox[RecordField::Description];
        description->editor()->setFocus();
        description->select(5, 0);
        QTest::keyClicks(description->editor(), " typed");
        if (saveAtOnce)
            before->commands().save();

        QTRY_VERIFY_WITH_TIMEOUT(session->mainWindow() && !session->mainWindow()->property("tst_old").isValid(),
                                 60000);
        MainWindow *after = session->mainWindow();
        QVERIFY(dialogs->messageTexts().join("\n").contains(
            "Larkspen.mdb was replaced by another copy (a sync service?)"));
        // The typing is back in its box, on the same record of the new file.
        QCOMPARE(after->context().fieldBox[RecordField::Description]->text(), QString("Alpha typed"));
        QCOMPARE(after->context().fieldBox[RecordField::Comment]->text(), QString("saved before"));
        after->commands().save();
        after->context().connection.close();

        QCOMPARE(records(database(tmp)),
                 QStringList({"Alpha typed:saved before", "Beta:", "From the laptop:"}));
        QCOMPARE(records(tmp.file("old.mdb")), QStringList({"Alpha:saved before", "Beta:"}));
    }
};

LARKSPEN_TEST_MAIN(TestReplacedDatabase)
#include "tst_replaceddatabase.moc"
