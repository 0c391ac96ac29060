// File > Export as CSV: the ticked fields of the records shown, written
// owner-only as RFC 4180 text, read back by File > Import… to the same
// records, also after LibreOffice Calc (Debian's soffice) has re-saved the
// file.

#include "AppFixture.h"
#include "FileContents.h"
#include "TestMain.h"

#include "app/MainWindow.h"
#include "db/DbPassword.h"
#include "records/ExportPanel.h"
#include "records/RecordImport.h"
#include "ui/MainContext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

const QStringList fields = {"Description", "Category", "Date",  "Comment", "Address", "Phone", "Email",
                            "Company",     "Link",     "FileID", "Note",   "UserID",  "Pwd"};

// Values spreadsheets and CSV readers trip over, in every field.
const QStringList setup = {QStringLiteral(
    "INSERT INTO Notes (ID, Description, Category, Date, Comment, Address, Phone, Email, Company, "
    "Link, FileID, Note, UserID, Pwd) VALUES "
    "(1, 'Bank, \"main\" account', 'Banking/Online', '12/5/2026', 'two' || char(10) || 'lines', "
    " 'Hauptstraße 5' || char(10) || '50667 Köln', '01715550199', 'jörg@example.org', 'Café ✓', "
    " 'https://bank.example/?a=1&b=2', '0042', 'PIN 1234', 'jörg', '0042'),"
    "(2, '=HYPERLINK(\"http://evil.example\")', NULL, NULL, '-5', NULL, '+44 20 7946 0958', NULL, "
    " '@home', NULL, '1e5', '''quoted''', '  spaced  ', '3.50'),"
    "(3, 'Only a description', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)")};

// A record ending its lines the old way; spreadsheets make LF of CR LF.
const QString crLfRecord = QStringLiteral(
    "INSERT INTO Notes (ID, Description, Note) VALUES (4, 'Old note', 'a' || char(13) || char(10) || 'b')");

QStringList records(const QString &database)
{
    Connection connection;
    connection.open(database, DbPassword::defaultValue());
    Recordset rs;
    rs.open(QStringLiteral("Select %1 from Notes order by Description").arg(fields.join(u',')), connection);
    QStringList out;
    for (int r = 0; r < rs.recordCount(); ++r) {
        QStringList values;
        for (int c = 0; c < rs.fieldCount(); ++c)
            values << (rs.valueAt(r, c).isNull() ? QStringLiteral("<null>") : rs.valueAt(r, c).toString());
        out << values.join(QStringLiteral(" | "));
    }
    return out;
}

} // namespace

class TestCsvExport : public QObject
{
    Q_OBJECT

    QTemporaryDir out;

    // The panel in its CSV form, OK pressed with this file name.
    static void exportCsv(AppFixture &app, const QString &path)
    {
        ExportPanel &panel = app.window().exportPanel();
        panel.open(ExportPanel::Format::Csv);
        panel.fileNameBox->setText(path);
        panel.okButton->click();
    }

    // Imports the file into a fresh database; returns its records.
    static QStringList importedFrom(const QString &path)
    {
        AppFixture fresh;
        fresh.start();
        if (!fresh.window().recordImport().importFile(path))
            return {fresh.dialogs.messageTexts().value(0)};
        return records(fresh.databasePath());
    }

private slots:
    // Every text field of every record comes back exactly, through the
    // program's own import and after LibreOffice has read and written the
    // file; the file is owner-only and the user is told so.
    void roundTrip_data()
    {
        QTest::addColumn<bool>("libreOffice");
        QTest::newRow("import") << false;
        QTest::newRow("libreoffice") << true;
    }
    void roundTrip()
    {
        QFETCH(bool, libreOffice);
        AppFixture app(libreOffice ? setup : setup + QStringList{crLfRecord});
        app.start();
        const QString path = out.filePath(QStringLiteral("records-%1.csv").arg(libreOffice));
        exportCsv(app, path);
        QCOMPARE(app.dialogs.messageTexts().last(),
                 QStringLiteral("%1 records exported to %2.\n\nOnly you can open this file: it holds the records "
                                "with their user names and passwords as plain text.")
                     .arg(libreOffice ? 3 : 4)
                     .arg(path));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        const QByteArray csv = readAll(path);
        QVERIFY(csv.startsWith("ID,Description,Category,Date,Comment,Address,Phone,Email,Company,Link,FileID,Note,"
                               "UserID,Pwd\r\n"));
        // A would-be formula is written as text.
        QVERIFY(csv.contains("\r\n2,\"'=HYPERLINK(\"\"http://evil.example\"\")\","));

        QString read = path;
        if (libreOffice) {
            const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
            if (soffice.isEmpty())
                QSKIP("LibreOffice is not installed");
            QTemporaryDir profile;
            QProcess calc;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
            calc.setProcessEnvironment(env);
            calc.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + profile.path(),
                                 QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
                                 QStringLiteral("--outdir"), out.filePath(QStringLiteral("calc")), path});
            QVERIFY(calc.waitForFinished(300000));
            read = out.filePath(QStringLiteral("calc/records-1.csv"));
            QVERIFY2(QFile::exists(read), calc.readAllStandardError().constData());
            QVERIFY(readAll(read) != csv); // Calc wrote it its own way
        }
        // Opening the panel left the record form, which saved the record with
        // its line breaks as CR LF; a spreadsheet writes them back as LF.
        QStringList expected = records(app.databasePath());
        if (libreOffice)
            expected.replaceInStrings(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(importedFrom(read), expected);
    }

    // Only the records shown (a filter on) and the fields ticked, in the
    // list's order; with Apply Main Field only those that hold it. An
    // earlier file of that name is replaced, a link there is not followed.
    void chosenRecordsAndFields()
    {
        AppFixture app(setup);
        app.start();
        app.ctx().records->setFilter(QStringLiteral("ID <= 2"));
        ExportPanel &panel = app.window().exportPanel();
        panel.open(ExportPanel::Format::Csv);
        panel.setAllTicked(false);
        for (const char *line : {"Email", "Pwd", "ID"})
            panel.fieldList->findItems(QString::fromLatin1(line), Qt::MatchExactly)[0]->setCheckState(Qt::Checked);
        const QString path = out.filePath(QStringLiteral("chosen.csv"));
        const QString elsewhere = out.filePath(QStringLiteral("elsewhere.txt"));
        QFile(elsewhere).open(QIODevice::WriteOnly);
        QVERIFY(QFile::link(elsewhere, path));
        exportCsv(app, path);
        QCOMPARE(readAll(path), QByteArray("ID,Description,Email,Pwd\r\n"
                                           "1,\"Bank, \"\"main\"\" account\",jörg@example.org,'0042\r\n"
                                           "2,\"'=HYPERLINK(\"\"http://evil.example\"\")\",,'3.50\r\n"));
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(readAll(elsewhere), QByteArray());

        panel.mainFieldChooser->setCurrentIndex(panel.mainFieldChooser->findText(QStringLiteral("Email")));
        panel.mainFieldBox->setChecked(true);
        panel.fieldList->findItems(QStringLiteral("Pwd"), Qt::MatchExactly)[0]->setCheckState(Qt::Unchecked);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        exportCsv(app, path);
        QCOMPARE(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(readAll(path), QByteArray("ID,Description,Email\r\n"
                                           "1,\"Bank, \"\"main\"\" account\",jörg@example.org\r\n"));
        QVERIFY(app.dialogs.messageTexts().last().endsWith(QStringLiteral("it holds the records as plain text.")));
        QCOMPARE(QDir(out.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral("chosen.csv.")), QStringList());
    }

    // Each start a spreadsheet would run or change gets the apostrophe, in
    // the bytes written, whatever the value is stored as: a text merged in
    // from another copy may be held as bytes.
    void guardedByTheText()
    {
        const QStringList values = {"=1+2", "+44 20", "-5", "@home", "\tTab", "\rCR", "'quoted", "1e5",
                                    "0042", "Plain", "x=1"};
        QStringList sql;
        for (int i = 0; i < values.size(); ++i)
            sql << QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (%1, '%2')")
                       .arg(i + 1)
                       .arg(QString(values[i]).replace("'", "''"));
        sql << QStringLiteral("INSERT INTO Notes (ID, Description) VALUES "
                              "(20, CAST('=HYPERLINK(\"http://evil.example\")' AS BLOB))");
        AppFixture app(sql);
        app.start();
        QCOMPARE(app.select("Select typeof(Description) from Notes where ID = 20")[0][0].toString(), QString("blob"));
        ExportPanel &panel = app.window().exportPanel();
        panel.open(ExportPanel::Format::Csv);
        panel.setAllTicked(false);
        panel.fieldList->findItems(QStringLiteral("ID"), Qt::MatchExactly)[0]->setCheckState(Qt::Checked);
        const QString path = out.filePath(QStringLiteral("guarded.csv"));
        exportCsv(app, path);
        QCOMPARE(readAll(path), QByteArray("ID,Description\r\n"
                                           "1,'=1+2\r\n"
                                           "2,'+44 20\r\n"
                                           "3,'-5\r\n"
                                           "4,'@home\r\n"
                                           "5,'\tTab\r\n"
                                           "6,\"'\rCR\"\r\n"
                                           "7,''quoted\r\n"
                                           "8,'1e5\r\n"
                                           "9,'0042\r\n"
                                           "10,Plain\r\n"
                                           "11,x=1\r\n"
                                           "20,\"'=HYPERLINK(\"\"http://evil.example\"\")\"\r\n"));
    }

    // A file that cannot be written is reported and nothing is left; the
    // HTML form of the panel keeps its own file name and lines.
    void failureAndTheHtmlForm()
    {
        AppFixture app(setup);
        app.start();
        ExportPanel &panel = app.window().exportPanel();
        panel.open();
        const QString html = panel.fileNameBox->text();
        QVERIFY(html.endsWith(QStringLiteral("LarkspenVorel.html")));
        exportCsv(app, out.filePath(QStringLiteral("no-such-folder/x")));
        const QString told = app.dialogs.messageTexts().last();
        QVERIFY2(told.startsWith(QStringLiteral("Cannot write '%1':").arg(out.filePath(QStringLiteral("no-such-folder/x.csv")))),
                 qPrintable(told));
        QCOMPARE(panel.fileNameBox->text(), out.filePath(QStringLiteral("no-such-folder/x.csv")));
        QVERIFY(panel.fieldList->findItems(QStringLiteral("Pwd"), Qt::MatchExactly)[0]->isHidden() == false);
        QVERIFY(panel.fieldList->item(0)->isHidden());
        panel.open();
        QCOMPARE(panel.fileNameBox->text(), html);
        QVERIFY(panel.fieldList->findItems(QStringLiteral("Pwd"), Qt::MatchExactly)[0]->isHidden());
        QVERIFY(!panel.fieldList->item(0)->isHidden());
        QVERIFY(panel.headersBox->isEnabled());
    }
};

LARKSPEN_TEST_MAIN(TestCsvExport)
#include "tst_csvexport.moc"
