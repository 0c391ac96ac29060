// File > Import…: the XML and the CSV that Debian's keepassxc-cli exports
// (made by the test from a real KeePassXC database), the program's own CSV,
// the summary of fields with no place, and a cancelled or failed import
// adding nothing.

#include "AppFixture.h"
#include "FileContents.h"
#include "TestMain.h"

#include "app/MainWindow.h"
#include "app/ProgramSession.h"
#include "app/ProgressBox.h"
#include "db/DbPassword.h"
#include "db/RowAppender.h"
#include "records/CsvFormat.h"
#include "records/RecordImport.h"
#include "ui/MainContext.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimeZone>

namespace {

// Rows of a query on the database, fields joined by "|", Null as "-".
QStringList rows(AppFixture &app, const QString &sql)
{
    QStringList out;
    for (const QVariantList &row : app.select(sql)) {
        QStringList fields;
        for (const QVariant &value : row)
            fields << (value.isNull() ? QStringLiteral("-") : value.toString());
        out << fields.join(u'|');
    }
    return out;
}

const QString loginColumns = QStringLiteral(
    "Select Description, Category, UserID, Pwd, Link, Note from Notes order by Description");

// What both of KeePassXC's files give, one line per record.
const QStringList keePassRecords = {
    "Home router|-|router|-|-|'kept as typed",
    "Mail|-|me@example.org|k3y, \"quoted\"|https://mail.example.org/|-",
    "Second account|Banking/Online/EU|j.mueller|tan-list|-|-",
    "Sparkasse Köln|Banking/Online/EU|jörg.müller|Grüße-€-日本|https://bank.example/köln|"
    "Kundennummer 4711\nZweite Zeile, \"zitiert\""};

} // namespace

class TestImport : public QObject
{
    Q_OBJECT

    QTemporaryDir fixtures;
    std::unique_ptr<AppFixture> app;

    QString fixture(const char *name) { return fixtures.filePath(QString::fromLatin1(name)); }

    void start(const QStringList &sql = {})
    {
        app = std::make_unique<AppFixture>(sql);
        app->start();
    }

    RecordImport &import() { return app->window().recordImport(); }
    int notes() { return rows(*app, QStringLiteral("Select count(*) from Notes"))[0].toInt(); }

    QString writeFile(const char *name, const QByteArray &bytes)
    {
        QFile f(fixture(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }

private slots:
    void initTestCase()
    {
        QProcess make;
        make.setProcessChannelMode(QProcess::ForwardedChannels);
        make.start(QStringLiteral("bash"), {QStringLiteral(LARKSPEN_TESTS_DIR "/records/make-keepassxc-files.sh"),
                                             fixtures.path()});
        QVERIFY(make.waitForFinished(300000));
        QVERIFY2(make.exitCode() == 0, "keepassxc-cli could not make the files (scripts/setup installs keepassxc)");
    }

    void cleanup() { app.reset(); }

    // Both of KeePassXC's files give the same records: the group path below
    // the root as category (made once), an empty password as Null, non-ASCII
    // text and a leading apostrophe as they were (KeePassXC's CSV guards
    // nothing). What has no place is named in the summary.
    void keePassFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("summary");
        QTest::newRow("xml") << "keepassxc.xml"
                             << "4 records imported; 4 fields had no place: Tags (in 1 record), PIN (in 1 "
                                "record), otp (in 1 record), History (in 1 record).";
        QTest::newRow("csv") << "keepassxc.csv"
                             << "4 records imported; 1 field had no place: TOTP (in 1 record).";
    }
    void keePassFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, summary);
        start();
        const int categoriesBefore = rows(*app, QStringLiteral("Select count(*) from Categories"))[0].toInt();
        QVERIFY(import().importFile(fixtures.filePath(file)));
        QCOMPARE(rows(*app, loginColumns), keePassRecords);
        QCOMPARE(rows(*app, QStringLiteral("Select Description from Categories where Description like 'Banking%'")),
                 QStringList{"Banking/Online/EU"});
        QCOMPARE(rows(*app, QStringLiteral("Select count(*) from Categories"))[0].toInt(), categoriesBefore + 1);

        QCOMPARE(app->dialogs.messageTexts().last(), summary);
        // The window shows them at once.
        QCOMPARE(app->ctx().records->recordCount(), 4);
    }

    // The XML carries attachments, byte for byte, as the record's stored
    // documents, and an expiry date as a reminder on that day.
    void attachmentsAndExpiry()
    {
        start();
        QVERIFY(import().importFile(fixture("keepassxc.xml")));
        Connection connection;
        connection.open(app->databasePath(), DbPassword::defaultValue());
        Recordset docs;
        docs.open(QStringLiteral("Select Name, DocSize, Data, RecID from Documents"), connection);
        QCOMPARE(docs.recordCount(), 1);
        const QByteArray manual("Seriennummer: 8F-22\n\x00\x01" "binary\xff\n", 30);
        QCOMPARE(docs.value(0).toString(), QStringLiteral("Handbuch ä.bin"));
        QCOMPARE(docs.value(1).toInt(), manual.size());
        QCOMPARE(docs.value(2).toByteArray(), manual);
        QCOMPARE(rows(*app, QStringLiteral("Select Description from Notes where ID = %1").arg(docs.value(3).toInt())),
                 QStringList{"Home router"});

        const QDateTime expiry = QDateTime(QDate(2027, 3, 1), QTime(10, 30), Qt::UTC).toLocalTime();
        QCOMPARE(rows(*app, QStringLiteral("Select Description, Date, Time from Reminders")),
                 QStringList{QStringLiteral("Expires: Mail|%1/%2/%3|%4")
                                 .arg(expiry.date().month()).arg(expiry.date().day()).arg(expiry.date().year())
                                 .arg(expiry.time().toString(QStringLiteral("hh:mm AP")))});
        QCOMPARE(app->ctx().reminderList->recordCount(), 1);
    }

    // A CSV whose header names the program's fields, in any case and order;
    // an unknown column is counted, ID and Record No. are not (records get
    // new keys), a row shorter than the header leaves the rest empty.
    void ownCsv()
    {
        start({QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (7, 'Kept')")});
        const QString path = writeFile(
            "own.csv", "record no.,id,DESCRIPTION,phone,Shoe size,pwd\r\n"
                       "1,7,Dentist,'0171 555,Large,'0042\r\n"
                       "2,8,\"Two\r\nlines\",,,\r\n"
                       "3,9,Short\r\n");
        QVERIFY(import().importFile(path));
        QCOMPARE(rows(*app, QStringLiteral("Select ID > 7, Description, Phone, Pwd from Notes order by ID")),
                 QStringList({"0|Kept|-|-", "1|Dentist|0171 555|0042", "1|Two\r\nlines|-|-", "1|Short|-|-"}));
        QCOMPARE(app->dialogs.messageTexts().last(),
                 QStringLiteral("3 records imported; 1 field had no place: Shoe size (in 1 record)."));
    }

    // Cancelled from the progress box, or failed half-way (a file that
    // breaks off, a write the database refuses after many records went in):
    // nothing is added and the user is told.
    void nothingAddedUnlessAllIs_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("told");
        QTest::newRow("cancel") << "cancel" << "The import was cancelled; nothing was added.";
        QTest::newRow("broken xml") << "broken" << "Nothing was imported from broken.xml.";
        QTest::newRow("refused write") << "refused" << "Nothing was imported from many.csv.";
    }
    void nothingAddedUnlessAllIs()
    {
        QFETCH(QString, how);
        QFETCH(QString, told);
        QByteArray many = "Description,Category\r\n";
        for (int i = 1; i <= 3000; ++i)
            many += QStringLiteral("Record %1,Group %2\r\n").arg(i).arg(i % 7).toUtf8();
        QString path = writeFile("many.csv", many);
        QStringList sql;
        if (how == QLatin1String("refused"))
            sql << QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Notes WHEN NEW.Description = 'Record 2900' "
                                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        if (how == QLatin1String("broken"))
            path = writeFile("broken.xml", readAll(fixture("keepassxc.xml")).left(6000));
        start(sql);
        const QStringList categories = rows(*app, QStringLiteral("Select Description from Categories"));
        if (how == QLatin1String("cancel"))
            QTimer::singleShot(0, app->session().progressBox().cancelButton(), &QPushButton::click);
        QVERIFY(!import().importFile(path));
        QCOMPARE(notes(), 0);
        QCOMPARE(rows(*app, QStringLiteral("Select Description from Categories")), categories);
        QVERIFY2(app->dialogs.messageTexts().last().startsWith(told), qPrintable(app->dialogs.messageTexts().last()));
        QVERIFY(!app->session().progressBox().isVisible());
        QVERIFY(!RowAppender::inTransaction(app->ctx().connection));
    }

    // While the records go in the progress box is up with the count, and
    // its events keep running.
    void progressShowsTheCount()
    {
        QByteArray many = "Description\r\n";
        for (int i = 1; i <= 20000; ++i)
            many += QStringLiteral("Record %1\r\n").arg(i).toUtf8();
        const QString path = writeFile("count.csv", many);
        start();
        ProgressBox &box = app->session().progressBox();
        QStringList seen;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (box.isVisible())
                seen << box.secondLine();
        });
        watch.start(0);
        QVERIFY(import().importFile(path));
        QCOMPARE(notes(), 20000);
        QVERIFY2(!seen.filter(QRegularExpression(QStringLiteral("^[\\d,]+ of 20,000 records$"))).isEmpty(),
                 qPrintable(seen.join(u';')));
        QVERIFY(!box.isVisible());
    }

    // The CSV reader: quotes, doubled quotes, line breaks kept inside
    // quotes, LF-only rows, a byte-order mark, a missing last line end.
    void csvRows_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QStringList>>("expected");
        QTest::newRow("plain") << QByteArray("a,b\r\n1,2\r\n") << QList<QStringList>{{"a", "b"}, {"1", "2"}};
        QTest::newRow("quoted") << QByteArray("\"x, \"\"y\"\"\",\"l1\r\nl2\nl3\"\r\n")
                                << QList<QStringList>{{"x, \"y\"", "l1\r\nl2\nl3"}};
        QTest::newRow("lf rows, no last end") << QByteArray("a,\nb,c") << QList<QStringList>{{"a", ""}, {"b", "c"}};
        QTest::newRow("bom and utf-8") << QByteArray("\xef\xbb\xbf" "Köln,日本\r\n")
                                       << QList<QStringList>{{"Köln", "日本"}};
        QTest::newRow("empty fields") << QByteArray(",,\r\n") << QList<QStringList>{{"", "", ""}};
    }
    void csvRows()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<QStringList>, expected);
        CsvFormat::Reader reader(text);
        QList<QStringList> got;
        QStringList row;
        while (reader.next(row))
            got << row;
        QCOMPARE(got, expected);
        // Writing the rows and reading them back gives them again.
        QByteArray again;
        for (const QStringList &r : expected)
            again += CsvFormat::row(r);
        CsvFormat::Reader back(again);
        for (const QStringList &r : expected) {
            QVERIFY(back.next(row));
            QCOMPARE(row, r);
        }
    }
};

LARKSPEN_TEST_MAIN(TestImport)
#include "tst_import.moc"
