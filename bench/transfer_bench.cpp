// Moving 100,000 records in and out (or the number given): a KeePassXC XML
// export and KeePassXC's CSV imported into a new database, the records
// exported as CSV, and that CSV imported again. References from the same
// run: the database part of an import alone (the same rows appended in one
// transaction, no file read) and the opening of the recordset an export
// reads; a CSV 200,000 columns wide against the same cells in rows.
#include "BenchTiming.h"

#include "db/Connection.h"
#include "db/DbPassword.h"
#include "db/Recordset.h"
#include "db/RowAppender.h"
#include "db/Schema.h"
#include "records/CsvExport.h"
#include "records/CsvFormat.h"
#include "records/CsvImport.h"
#include "records/ExportFile.h"
#include "records/ImportWriter.h"
#include "records/KeePassXml.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

using BenchTiming::Timed;

// An entry as KeePassXC exports it, most of them in a group three deep.
struct Entry
{
    QString group, title, user, password, url, notes;
};

Entry entry(int i)
{
    return {QStringLiteral("Banking/Region %1/Branch %2").arg(i % 7).arg(i % 31),
            QStringLiteral("Account %1 Köln").arg(i),
            QStringLiteral("user%1@example.org").arg(i),
            QStringLiteral("pw-%1-Grüße, \"x\"").arg(i * 7919),
            QStringLiteral("https://site%1.example/login").arg(i % 997),
            i % 3 ? QString() : QStringLiteral("Customer number %1\nSecond line").arg(i)};
}

QByteArray keePassXml(int n)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<KeePassFile>\n"
                     "\t<Meta>\n\t\t<Generator>KeePassXC</Generator>\n\t</Meta>\n\t<Root>\n\t\t<Group>\n"
                     "\t\t\t<Name>Passwords</Name>\n";
    auto str = [](const char *key, const QString &value) {
        return QStringLiteral("\t\t\t\t<String>\n\t\t\t\t\t<Key>%1</Key>\n\t\t\t\t\t<Value>%2</Value>\n"
                              "\t\t\t\t</String>\n").arg(QLatin1String(key), value.toHtmlEscaped());
    };
    // One group per entry keeps the file simple; the path is what counts.
    for (int i = 0; i < n; ++i) {
        const Entry e = entry(i);
        const QStringList groups = e.group.split(u'/');
        QString text;
        for (const QString &g : groups)
            text += QStringLiteral("\t\t\t<Group>\n\t\t\t<Name>%1</Name>\n").arg(g);
        text += QStringLiteral("\t\t\t<Entry>\n\t\t\t\t<UUID>pG8CnAw2SemrpD6d9G3p9Q==</UUID>\n\t\t\t\t<IconID>0</IconID>\n"
                               "\t\t\t\t<Times>\n\t\t\t\t\t<ExpiryTime>2026-12-14T01:05:18Z</ExpiryTime>\n"
                               "\t\t\t\t\t<Expires>False</Expires>\n\t\t\t\t</Times>\n")
                + str("Notes", e.notes) + str("Password", e.password) + str("Title", e.title)
                + str("URL", e.url) + str("UserName", e.user)
                + QStringLiteral("\t\t\t\t<AutoType>\n\t\t\t\t\t<Enabled>True</Enabled>\n\t\t\t\t</AutoType>\n"
                                 "\t\t\t\t<History/>\n\t\t\t</Entry>\n");
        for (int k = 0; k < groups.size(); ++k)
            text += QStringLiteral("\t\t\t</Group>\n");
        xml += text.toUtf8();
    }
    return xml + "\t\t</Group>\n\t</Root>\n</KeePassFile>\n";
}

QByteArray keePassCsv(int n)
{
    QByteArray csv = CsvFormat::row({"Group", "Title", "Username", "Password", "URL", "Notes", "TOTP", "Icon",
                                     "Last Modified", "Created"});
    for (int i = 0; i < n; ++i) {
        const Entry e = entry(i);
        csv += CsvFormat::row({QStringLiteral("Passwords/") + e.group, e.title, e.user, e.password, e.url, e.notes,
                               QString(), QStringLiteral("0"), QStringLiteral("2026-12-14T01:05:18Z"),
                               QStringLiteral("2026-12-14T01:05:18Z")});
    }
    return csv;
}

QString freshDatabase(const QTemporaryDir &dir, const char *name)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    Schema::createEmptyDatabase(path, DbPassword::defaultValue());
    return path;
}

template<typename Work>
Timed timed(Work work)
{
    QElapsedTimer t;
    const double cpu = BenchTiming::cpuMs();
    t.start();
    work();
    return {BenchTiming::ms(t), BenchTiming::cpuMs() - cpu};
}

int count(Connection &connection)
{
    Recordset rs;
    rs.open(QStringLiteral("Select count(*) from Notes"), connection);
    return rs.value(0).toInt();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    BenchTiming::print("records", n, "records");

    const QByteArray xml = keePassXml(n);
    const QByteArray keePassCsvBytes = keePassCsv(n);
    BenchTiming::print("keepassxc_xml_size", double(xml.size()) / 1e6, "MB");

    // Each import goes into a database of its own, one transaction.
    auto importInto = [&](const char *name, const std::function<ImportedRecords()> &read) {
        Connection connection;
        connection.open(freshDatabase(dir, name), DbPassword::defaultValue());
        const Timed t = timed([&] { ImportWriter::write(connection, read(), {}); });
        if (count(connection) != n)
            qFatal("the import of %s lost records", name);
        return t;
    };
    const Timed xmlImport = importInto("xml.mdb", [&] {
        QBuffer file(const_cast<QByteArray *>(&xml));
        file.open(QIODevice::ReadOnly);
        return KeePassXml::read(file, {});
    });
    BenchTiming::print("import_keepassxc_xml", xmlImport);
    const Timed csvImport = importInto("csv.mdb", [&] { return CsvImport::read(keePassCsvBytes, {}); });
    BenchTiming::print("import_keepassxc_csv", csvImport);

    // Reference: the same rows appended without reading any file.
    const ImportedRecords parsed = CsvImport::read(keePassCsvBytes, {});
    {
        Connection connection;
        connection.open(freshDatabase(dir, "rows.mdb"), DbPassword::defaultValue());
        const Timed rows = timed([&] { ImportWriter::write(connection, parsed, {}); });
        BenchTiming::print("append_rows_only", rows);
        BenchTiming::print("import_xml_vs_rows_only_ratio", xmlImport.wall / rows.wall, "x");
        BenchTiming::print("import_csv_vs_rows_only_ratio", csvImport.wall / rows.wall, "x");
    }

    // Export of every record and every field, as the program does it.
    const QString database = dir.filePath(QStringLiteral("csv.mdb"));
    const QString exported = dir.filePath(QStringLiteral("export.csv"));
    Connection connection;
    connection.open(database, DbPassword::defaultValue());
    Recordset rs;
    const Timed open = timed([&] { rs.open(QStringLiteral("Select * from Notes"), connection); });
    const QStringList fields = {"ID",      "Description", "Category", "Date",   "Comment",
                                "Address", "Phone",       "Email",    "Company", "Link",
                                "FileID",  "Note",        "UserID",   "Pwd"};
    const Timed exportCsv = timed([&] {
        ExportFile file(exported, ExportFile::Mode::OwnerOnly);
        CsvExport::write(file.open(), rs, fields);
        file.commit();
    });
    BenchTiming::print("recordset_open", open);
    BenchTiming::print("export_csv", exportCsv);
    BenchTiming::print("export_csv_vs_recordset_open_ratio", exportCsv.wall / open.wall, "x");

    QFile file(exported);
    file.open(QIODevice::ReadOnly);
    const QByteArray own = file.readAll();
    BenchTiming::print("export_csv_size", double(own.size()) / 1e6, "MB");
    const Timed ownImport = importInto("own.mdb", [&] { return CsvImport::read(own, {}); });
    BenchTiming::print("import_exported_csv", ownImport);

    // A CSV of 200,000 columns (two records) read against the same cells as
    // 200,000 rows of three: the pace must not depend on the file's shape.
    // The longest wait between two looks at Cancel is how long a cancel can
    // take to be seen.
    constexpr int Wide = 200000;
    QByteArray wide = "Description", tall = "Description,Note,Shoe size\r\n";
    for (int i = 1; i < Wide; ++i)
        wide += ",c" + QByteArray::number(i);
    wide += "\r\n";
    for (int r = 0; r < 2; ++r) {
        wide += "Record";
        for (int i = 1; i < Wide; ++i)
            wide += ",v";
        wide += "\r\n";
    }
    for (int r = 0; r < Wide; ++r)
        tall += "Record,v,v\r\n";
    QElapsedTimer sinceLook;
    double longestGap = 0;
    const Timed wideRead = timed([&] {
        sinceLook.start();
        CsvImport::read(wide, [&](int) {
            longestGap = std::max(longestGap, BenchTiming::ms(sinceLook));
            sinceLook.restart();
            return true;
        });
    });
    const Timed tallRead = timed([&] { CsvImport::read(tall, {}); });
    BenchTiming::print("read_wide_csv", wideRead);
    BenchTiming::print("read_tall_csv", tallRead);
    BenchTiming::print("read_wide_vs_tall_csv_ratio", wideRead.wall / tallRead.wall, "x");
    BenchTiming::print("read_wide_csv_longest_cancel_wait_ms", longestGap, "ms");
    return 0;
}
