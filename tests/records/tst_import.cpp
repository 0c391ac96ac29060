// File > Import…: the XML and the CSV that Debian's keepassxc-cli exports
// (made by the test from a real KeePassXC database), the program's own CSV,
// the summary of fields with no place, and a cancelled or failed import
// adding nothing.

#include "AppFixture.h"
#include "FileContents.h"
#include "PeakMemory.h"
#include "TestMain.h"

#include "app/MainWindow.h"
#include "app/ProgramSession.h"
#include "app/ProgressBox.h"
#include "db/DbPassword.h"
#include "db/RowAppender.h"
#include "records/CsvFormat.h"
#include "records/CsvImport.h"
#include "records/RecordImport.h"
#include "ui/MainContext.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimeZone>

#include <zlib.h>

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

    // Files that hold no records are refused, naming what was expected, and
    // nothing is added: a text file whose first line names no field (the
    // start of /etc/services), a CSV holding a NUL, XML of another kind.
    void notRecordsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("told");
        QTest::newRow("services") << QByteArray("# Network services, Internet style\n#\n\ntcpmux\t\t1/tcp\t\t\t"
                                                "# TCP port service multiplexer\necho\t\t7/tcp\n")
                                  << "its first line does not name the fields of the records. Expected a header "
                                     "row such as this program's CSV export writes (ID, Description, Category,";
        static const char withNul[] = "Description,Note\r\nFirst,ok\r\nSecond,a\0b\r\n";
        QTest::newRow("nul") << QByteArray(withNul, sizeof withNul - 1)
                             << "line 3 holds a NUL character";
        QTest::newRow("other xml") << QByteArray("<?xml version=\"1.0\"?>\n<html><body>Description</body></html>")
                                   << "it is not a KeePassXC XML export (line 2)";
    }
    void notRecordsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, told);
        const QString path = writeFile("refused.txt", bytes);
        start();
        QVERIFY(!import().importFile(path));
        QCOMPARE(notes(), 0);
        const QString message = app->dialogs.messageTexts().last();
        QVERIFY2(message.startsWith("Nothing was imported from refused.txt.\n\nThe file cannot be read: " + told),
                 qPrintable(message));
    }

    // An XML export is known by its markup, however long the document type
    // declaration before its root element.
    void xmlWithLongDocumentType()
    {
        QByteArray xml = readAll(fixture("keepassxc.xml"));
        const qsizetype firstLineEnd = xml.indexOf('\n') + 1;
        QVERIFY(xml.left(firstLineEnd).startsWith("<?xml"));
        xml.insert(firstLineEnd, "<!DOCTYPE KeePassFile [\n<!-- " + QByteArray(8000, 'x') + " -->\n]>\n");
        start();
        QVERIFY(import().importFile(writeFile("doctype.xml", xml)));
        QCOMPARE(rows(*app, loginColumns), keePassRecords);
    }

    // A CSV of 200,000 columns goes in at the pace of its bytes; the summary
    // names the first ten fields with no place and counts the rest, and a
    // cancel is seen inside the first row already.
    void wideCsv()
    {
        constexpr int Columns = 200000;
        QByteArray csv = "Description";
        for (int i = 1; i < Columns; ++i)
            csv += ",c" + QByteArray::number(i);
        csv += "\r\n";
        for (const char *first : {"One", "Two"}) {
            csv += first;
            for (int i = 1; i < Columns; ++i)
                csv += ",v";
            csv += "\r\n";
        }
        int asked = 0;
        QVERIFY_THROWS_EXCEPTION(ImportCancelled, CsvImport::read(csv, [&](int done) {
            ++asked;
            return done > 0;
        }));
        QCOMPARE(asked, 1);

        start();
        QVERIFY(import().importFile(writeFile("wide.csv", csv)));
        QCOMPARE(rows(*app, QStringLiteral("Select Description from Notes order by ID")), QStringList({"One", "Two"}));
        QStringList named;
        for (int i = 1; i <= 10; ++i)
            named << QStringLiteral("c%1 (in 2 records)").arg(i);
        QCOMPARE(app->dialogs.messageTexts().last(),
                 QStringLiteral("2 records imported; %1 fields had no place: %2 and %3 more.")
                     .arg(QLocale().toString(Columns - 1), named.join(", "), QLocale().toString(Columns - 11)));
    }

    // An attachment is unpacked a piece at a time straight into the stored
    // document, so memory stays small whatever its size; one that unpacks
    // past what a document holds (2 GiB, packed to 2 MB) is refused before
    // anything is stored.
    void packedAttachments_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("300 MB") << qint64(300) * 1000 * 1000;
        QTest::newRow("past the limit") << Connection::maxLongBinarySize() + 1;
    }
    void packedAttachments()
    {
        QFETCH(qint64, size);
        const bool fits = size <= Connection::maxLongBinarySize();
        // Bytes whose order the test checks when they fit; zeros, packed as
        // tightly as they go (2 MB), when they do not.
        QByteArray pattern(251 * 4096, '\0');
        for (qsizetype i = 0; fits && i < pattern.size(); ++i)
            pattern[i] = char(i % 251);
        QByteArray packed;
        {
            z_stream zs{};
            QCOMPARE(deflateInit2(&zs, fits ? Z_BEST_SPEED : Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                                  Z_DEFAULT_STRATEGY),
                     Z_OK);
            QByteArray out(1 << 20, Qt::Uninitialized);
            for (qint64 done = 0; done < size || zs.avail_in > 0;) {
                if (zs.avail_in == 0) {
                    const qint64 n = std::min<qint64>(pattern.size(), size - done);
                    zs.next_in = reinterpret_cast<Bytef *>(pattern.data());
                    zs.avail_in = uInt(n);
                    done += n;
                }
                zs.next_out = reinterpret_cast<Bytef *>(out.data());
                zs.avail_out = uInt(out.size());
                deflate(&zs, Z_NO_FLUSH);
                packed.append(out.constData(), out.size() - zs.avail_out);
            }
            int rc = Z_OK;
            while (rc != Z_STREAM_END) {
                zs.next_out = reinterpret_cast<Bytef *>(out.data());
                zs.avail_out = uInt(out.size());
                rc = deflate(&zs, Z_FINISH);
                packed.append(out.constData(), out.size() - zs.avail_out);
            }
            deflateEnd(&zs);
        }
        const QString path = writeFile(
            "packed.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Meta><Binaries>"
                          "<Binary ID=\"0\" Compressed=\"True\">" + packed.toBase64() + "</Binary></Binaries></Meta>"
                          "<Root><Group><Name>Root</Name><Entry><String><Key>Title</Key><Value>Big</Value></String>"
                          "<Binary><Key>pattern.bin</Key><Value Ref=\"0\"/></Binary></Entry></Group></Root>"
                          "</KeePassFile>\n");
        packed.clear();
        start();
        const qint64 before = resetPeakResident();
        const bool imported = import().importFile(path);
        [[maybe_unused]] const qint64 growth = peakResident() - before; // not measured under the sanitizer
        QCOMPARE(imported, fits);
        if (fits) {
            QCOMPARE(rows(*app, QStringLiteral("Select Name, DocSize from Documents")),
                     QStringList{QStringLiteral("pattern.bin|%1").arg(size)});
            Connection connection;
            connection.open(app->databasePath(), DbPassword::defaultValue());
            Recordset docs;
            docs.open(QStringLiteral("Select Data from Documents"), connection);
            const QByteArray stored = docs.value(0).toByteArray();
            QCOMPARE(stored.size(), size);
            for (qint64 at = 0; at < size; at += pattern.size())
                QVERIFY(QByteArrayView(stored).sliced(at, std::min<qint64>(pattern.size(), size - at))
                        == QByteArrayView(pattern).first(std::min<qint64>(pattern.size(), size - at)));
        } else {
            QCOMPARE(notes(), 0);
            QCOMPARE(app->dialogs.messageTexts().last(),
                     QStringLiteral("Nothing was imported from packed.xml.\n\nThe file cannot be read: an attachment "
                                    "unpacks to more than %1 bytes, the most a stored document holds (line 2).")
                         .arg(QLocale().toString(Connection::maxLongBinarySize())));
        }
#ifndef LARKSPEN_SANITIZED // the sanitizer's own memory inflates the peak
        QVERIFY2(growth < 100LL * 1000 * 1000, qPrintable(QStringLiteral("peak grew by %1 MB").arg(growth >> 20)));
#endif
    }

    // Groups nested past any sane depth are refused with a clear message,
    // not a crash, and nothing is added.
    void deeplyNestedGroups()
    {
        constexpr int Depth = 200000;
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Root>\n";
        for (int i = 0; i < Depth; ++i)
            xml += "<Group><Name>g</Name>";
        xml += "<Entry><String><Key>Title</Key><Value>Deep</Value></String></Entry>";
        for (int i = 0; i < Depth; ++i)
            xml += "</Group>";
        xml += "</Root></KeePassFile>\n";
        start();
        QVERIFY(!import().importFile(writeFile("deep.xml", xml)));
        QCOMPARE(notes(), 0);
        QCOMPARE(app->dialogs.messageTexts().last(),
                 QStringLiteral("Nothing was imported from deep.xml.\n\nThe file cannot be read: its groups are "
                                "nested more than %1 deep (line 3).").arg(QLocale().toString(1000)));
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
