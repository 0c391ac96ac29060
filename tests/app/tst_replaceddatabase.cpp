// The database file replaced under the running program, as a sync service
// does it: another copy renamed over its name.

#include "StartupFixture.h"
#include "TestMain.h"

#include "db/DatabaseMerge.h"
#include "records/RecordCommands.h"
#include "ui/TextBox.h"
#include "web/FormsFillEntries.h"
#include "web/FormsFillWindow.h"

#include <QApplication>
#include <QComboBox>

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
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("saveAtOnce");
        // The save comes before the watch has seen the change: checked before
        // the write. Or the watch sees it while the user is still typing.
        QTest::newRow("renamed over, save right after") << false << true;
        QTest::newRow("renamed over, seen while typing") << false << false;
        // The other copy's bytes written into the file itself: same name,
        // same inode, its rows under other IDs than here.
        QTest::newRow("written in place, save right after") << true << true;
        QTest::newRow("written in place, seen while typing") << true << false;
    }

    // A change saved before the other copy came is in the new file (merged,
    // or already in that copy), the typing after it is saved there, and the
    // old file (kept by a second name) receives nothing once it was replaced.
    void savesLandInTheNewFile()
    {
        QFETCH(bool, inPlace);
        QFETCH(bool, saveAtOnce);
        TempAppFolder tmp;
        createDatabase(database(tmp));
        execute(database(tmp), "INSERT INTO Notes (Description) VALUES ('Alpha'), ('Beta')");
        const QString laptop = tmp.file(".syncthing.Larkspen.mdb.tmp");
        if (!inPlace) {
            QVERIFY(QFile::copy(database(tmp), laptop));
            execute(laptop, "INSERT INTO Notes (Description) VALUES ('From the laptop')");
        }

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

        if (inPlace) {
            // The laptop's copy numbers its own record first and took this
            // computer's records, saved change included, by a merge.
            createDatabase(laptop);
            execute(laptop, "INSERT INTO Notes (Description) VALUES ('From the laptop')");
            {
                Connection connection;
                connection.open(laptop, key());
                DatabaseMerge::mergeInto(connection, database(tmp), key());
            }
            QFile source(laptop);
            QVERIFY(source.open(QIODevice::ReadOnly));
            const QByteArray bytes = source.readAll();
            QFile target(database(tmp));
            QVERIFY(target.open(QIODevice::ReadWrite));
            QCOMPARE(target.write(bytes), qint64(bytes.size()));
            QVERIFY(target.resize(bytes.size()));
            target.close();
        } else {
            QVERIFY(::link(QFile::encodeName(database(tmp)).constData(),
                           QFile::encodeName(tmp.file("old.mdb")).constData()) == 0);
            QVERIFY(::rename(QFile::encodeName(laptop).constData(), QFile::encodeName(database(tmp)).constData()) == 0);
        }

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
            inPlace ? "Larkspen.mdb was overwritten by another copy" : "Larkspen.mdb was replaced by another copy"));
        // The typing is back in its box, on the same record of the new file,
        // and the save asked for while the file was taken over is made there.
        QCOMPARE(after->context().fieldBox[RecordField::Description]->text(), QString("Alpha typed"));
        QCOMPARE(after->context().fieldBox[RecordField::Comment]->text(), QString("saved before"));
        const QString alpha = saveAtOnce ? "Alpha typed:saved before" : "Alpha:saved before";
        QCOMPARE(records(database(tmp)), QStringList({alpha, "Beta:", "From the laptop:"}));
        if (!saveAtOnce) {
            after->commands().save();
            QCOMPARE(records(database(tmp)), QStringList({"Alpha typed:saved before", "Beta:", "From the laptop:"}));
        }
        after->context().connection.close();
        if (!inPlace)
            QCOMPARE(records(tmp.file("old.mdb")), QStringList({"Alpha:saved before", "Beta:"}));
    }

    // What was typed in the forms-fill window and not saved yet comes back
    // on the same set of the new file, and is written there.
    void formsFillTypingPutBack()
    {
        TempAppFolder tmp;
        createDatabase(database(tmp));
        execute(database(tmp), "INSERT INTO FrmFill (pTitle, Label0, Value0) VALUES ('Home', 'Name', 'Ann')");
        const QString laptop = tmp.file(".syncthing.Larkspen.mdb.tmp");
        QVERIFY(QFile::copy(database(tmp), laptop));
        execute(laptop, "INSERT INTO FrmFill (pTitle) VALUES ('Bank')");

        auto session = startOn(tmp);
        QTRY_VERIFY_WITH_TIMEOUT(session->mainWindow() && session->mainWindow()->isVisible(), 60000);
        session->mainWindow()->setProperty("tst_old", true);
        FormsFillWindow &form = session->formsFill();
        form.open();
        QTRY_VERIFY(form.isVisible());
        QCOMPARE(form.entries().valueBoxes[2]->text(), QString("Ann"));
        form.entries().labelBoxes[3]->setText("City");
        form.entries().valueBoxes[2]->setText("Ann Smith");

        QVERIFY(::link(QFile::encodeName(database(tmp)).constData(),
                       QFile::encodeName(tmp.file("old.mdb")).constData()) == 0);
        QVERIFY(::rename(QFile::encodeName(laptop).constData(), QFile::encodeName(database(tmp)).constData()) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(session->mainWindow() && !session->mainWindow()->property("tst_old").isValid(),
                                 60000);

        QVERIFY(form.isVisible());
        QCOMPARE(form.titleCombo->currentText(), QString("Home"));
        QCOMPARE(form.entries().valueBoxes[2]->text(), QString("Ann Smith"));
        QCOMPARE(form.entries().labelBoxes[3]->text(), QString("City"));
        form.close();
        session->mainWindow()->context().connection.close();
        QCOMPARE(column(database(tmp), "Select pTitle || ':' || coalesce(Label1, '') || ':' || coalesce(Value0, '') "
                                       "from FrmFill order by pTitle"),
                 QStringList({"Bank::", "Home:City:Ann Smith"}));
        QCOMPARE(column(tmp.file("old.mdb"), "Select pTitle || ':' || coalesce(Value0, '') from FrmFill"),
                 QStringList({"Home:Ann"}));
    }
};

LARKSPEN_TEST_MAIN(TestReplacedDatabase)
#include "tst_replaceddatabase.moc"
