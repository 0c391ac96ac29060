// Database layer benchmark: Notes rows of realistic text (100,000, or the
// number given as the argument) and 1,000 pictures of 200 KB in an encrypted
// file, the pictures kept apart from their rows as the program keeps them,
// then the client-side recordset's open, Find, Filter and Sort against a
// plain SQL scan of the same file, then the main window's quick search and
// category filter on that file; last, what SQLCipher's memory security
// would cost the open, a write and the quick search. Prints "name: value
// unit" lines, processor time beside wall time.

#include "BenchTiming.h"
#include "SearchFigures.h"

#include "db/CipherPages.h"
#include "db/Connection.h"
#include "db/DbPassword.h"
#include "db/LongValues.h"
#include "db/Recordset.h"
#include "db/Schema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

// The key functions are only declared with SQLITE_HAS_CODEC.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <sys/mman.h>

using BenchTiming::cpuMs;
using BenchTiming::medianTimed;
using BenchTiming::ms;
using BenchTiming::print;

namespace {

int Rows = 100000;
constexpr int Pictures = 1000;
constexpr int PictureBytes = 200 * 1024;
// A word that appears in one description only, near the end: Find and the
// SQL scan both have to look at (almost) every row.
const QString RareTerm = QStringLiteral("quasar");
int rareRow(int rows)
{
    return rows - rows / 100;
}

const char *const Words[] = {
    "account", "bank", "savings", "loan", "mortgage", "insurance", "policy", "doctor", "dentist", "garden",
    "school", "invoice", "receipt", "warranty", "travel", "flight", "hotel", "booking", "passport", "visa",
    "car", "service", "repair", "tyres", "rent", "lease", "water", "electric", "gas", "phone", "internet",
    "broadband", "mobile", "contract", "pension", "tax", "return", "refund", "club", "membership", "gym",
    "library", "card", "credit", "debit", "online", "shop", "order", "delivery", "password", "login",
    "email", "office", "work", "project", "meeting", "notes", "family", "birthday", "present", "recipe",
    "holiday", "cottage", "boat", "bicycle", "plumber", "builder", "roof", "window", "kitchen", "council",
    "parking", "permit", "vet", "pet", "cat", "dog", "charity", "donation", "subscription", "magazine",
    "newspaper", "software", "licence", "key", "serial", "backup", "printer", "camera", "music", "film",
};
const char *const Categories[] = {
    "Bank", "Business", "Contacts", "Credit Cards", "E-mail", "Education", "Family", "Health",
    "Home", "Insurance", "Internet", "Personal", "Shopping", "Software", "Tax", "Travel", "Work", "Xmas",
};
const char *const Names[] = {"Smith", "Jones", "Taylor", "Brown", "Williams", "Wilson", "Johnson", "Davies",
                             "Robinson", "Wright", "Thompson", "Evans", "Walker", "White", "Roberts", "Green"};

class TextMaker
{
public:
    QString words(int n)
    {
        QStringList picked;
        for (int i = 0; i < n; ++i)
            picked << QString::fromLatin1(Words[rng_.bounded(int(std::size(Words)))]);
        return picked.join(u' ');
    }
    QString sentence(int minWords, int maxWords)
    {
        QString text = words(minWords + rng_.bounded(maxWords - minWords + 1));
        text[0] = text[0].toUpper();
        return text + u'.';
    }
    QString lines(int minLines, int maxLines)
    {
        QStringList sentences;
        const int n = minLines + rng_.bounded(maxLines - minLines + 1);
        for (int i = 0; i < n; ++i)
            sentences << sentence(4, 12);
        return sentences.join(QStringLiteral("\r\n"));
    }
    QString name() { return QString::fromLatin1(Names[rng_.bounded(int(std::size(Names)))]); }
    int bounded(int n) { return rng_.bounded(n); }

private:
    QRandomGenerator rng_{20110101};
};

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * 4096 : 0;
}

// Bytes this process has read from files so far, on every thread: the
// open reads on two connections, and only the engine reads meanwhile.
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Fills the file through the engine directly, in one transaction.
qint64 generate(const QString &path, const QString &key, int rows)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
    const QByteArray keyBytes = key.toUtf8();
    check(sqlite3_key(db, keyBytes.constData(), int(keyBytes.size())), db, "key");
    CipherPages::apply(db, true, CipherPages::NewFileSize);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO Notes (Description, Category, Date, Comment, FileID, Link, Note, Address, "
                             "Phone, Email, Company, UserID, Pwd, Photo, PhotoType, PhotoSize) "
                             "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                             -1, &st, nullptr),
          db, "prepare");
    TextMaker make;
    QByteArray picture(PictureBytes, Qt::Uninitialized);
    qint64 textBytes = 0;
    for (int row = 0; row < rows; ++row) {
        QString description = make.sentence(3, 7);
        if (row == rareRow(rows))
            description += u' ' + RareTerm;
        const QString surname = make.name();
        const QStringList texts = {
            description,
            QString::fromLatin1(Categories[make.bounded(int(std::size(Categories)))]),
            QStringLiteral("%1/%2/%3").arg(1 + make.bounded(12)).arg(1 + make.bounded(28)).arg(2000 + make.bounded(25)),
            make.lines(1, 4),
            QStringLiteral("REF-%1").arg(row),
            QStringLiteral("https://www.%1.example/login").arg(surname.toLower()),
            make.lines(2, 8),
            QStringLiteral("%1 %2 Street\r\nTown %3").arg(make.bounded(200)).arg(make.name()).arg(make.bounded(90)),
            QStringLiteral("0%1 %2").arg(1000 + make.bounded(9000)).arg(100000 + make.bounded(900000)),
            QStringLiteral("%1.%2@mail.example").arg(make.name().toLower(), surname.toLower()),
            surname + QStringLiteral(" & Co"),
            surname.toLower() + QString::number(make.bounded(100)),
            QStringLiteral("pw%1").arg(make.bounded(1000000)),
        };
        for (int i = 0; i < texts.size(); ++i) {
            const QByteArray utf8 = texts[i].toUtf8();
            textBytes += utf8.size();
            check(sqlite3_bind_text(st, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT), db, "bind");
        }
        if (row % (Rows / Pictures) == 0) {
            for (int i = 0; i < PictureBytes; i += 4)
                *reinterpret_cast<quint32 *>(picture.data() + i) = quint32(make.bounded(1 << 30));
            qint64 given = 0;
            const qint64 value = LongValues::write(db, PictureBytes, [&](char *into, qint64 max) {
                const qint64 n = std::min(max, PictureBytes - given);
                std::memcpy(into, picture.constData() + given, size_t(n));
                given += n;
                return n;
            });
            check(sqlite3_bind_int64(st, 14, value), db, "bind");
            check(sqlite3_bind_text(st, 15, "jpg", 3, SQLITE_STATIC), db, "bind");
            check(sqlite3_bind_int(st, 16, PictureBytes), db, "bind");
            textBytes += 3;
        } else {
            sqlite3_bind_null(st, 14);
            sqlite3_bind_null(st, 15);
            sqlite3_bind_null(st, 16);
        }
        check(sqlite3_step(st), db, "insert");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
    return textBytes;
}

// What the system charges for memory this process has not had before, taken
// the way an open takes it: 2 MB-aligned blocks that may be backed by huge
// pages, written by two threads. On a virtual machine this is most of what
// sets a first open apart from a later one, and it swings with the host.
BenchTiming::Timed freshMemory(qint64 bytes)
{
    constexpr size_t Huge = size_t(2) << 20;
    const size_t size = (size_t(bytes) + 2 * Huge - 1) / (2 * Huge) * (2 * Huge);
    auto *p = static_cast<char *>(std::aligned_alloc(Huge, size));
    if (!p) {
        std::fprintf(stderr, "could not take %zu bytes for the fresh-memory figure\n", size);
        std::exit(1);
    }
    madvise(p, size, MADV_HUGEPAGE);
    QElapsedTimer t;
    const double cpu = cpuMs();
    t.start();
    {
        std::jthread other([p, size] { std::memset(p + size / 2, 1, size / 2); });
        std::memset(p, 1, size / 2);
    }
    const BenchTiming::Timed taken{ms(t), cpuMs() - cpu};
    std::free(p);
    return taken;
}

} // namespace

int main(int argc, char *argv[])
{
    // The quick search figures bring up the main window: headless is enough.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1) {
        bool ok = false;
        Rows = QByteArray(argv[1]).toInt(&ok);
        if (!ok || Rows < 1000) {
            std::fprintf(stderr, "usage: db [number of records, at least 1000]\n");
            return 2;
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Larkspen.mdb"));
    const QString key = DbPassword::defaultValue();
    Schema::createEmptyDatabase(path, key);
    QElapsedTimer t;
    t.start();
    const qint64 textBytes = generate(path, key, Rows);
    print("generate_ms", ms(t), "ms");
    print("rows", Rows, "rows");
    print("file_mb", double(QFileInfo(path).size()) / 1048576.0, "MB");
    print("text_mb", double(textBytes) / 1048576.0, "MB");

    Connection connection;
    t.restart();
    connection.open(path, key);
    print("connection_open_ms", ms(t), "ms");

    // Open: time, resident memory growth, pages the engine had to read.
    const qint64 rssBefore = residentBytes();
    const qint64 readBefore = bytesRead();
    Recordset rs;
    rs.setCursorLocation(Recordset::Cursor::Client);
    t.restart();
    const double openCpu = cpuMs();
    rs.open(QStringLiteral("Select * from Notes"), connection);
    const double openMs = ms(t);
    print("open_ms", openMs, "ms");
    print("open_cpu_ms", cpuMs() - openCpu, "ms");
    const qint64 rssGrowth = residentBytes() - rssBefore;
    // Bytes read on open beyond every page that holds no picture data: what
    // the engine would have had to fetch of the pictures.
    const qint64 fileBytes = QFileInfo(path).size();
    const qint64 pictureBytes = qint64(Pictures) * PictureBytes;
    const qint64 readBytes = bytesRead() - readBefore;
    print("open_rss_growth_mb", double(rssGrowth) / 1048576.0, "MB");
    print("open_rss_vs_text", double(rssGrowth) / double(textBytes), "x");
    print("open_bytes_read_mb", double(readBytes) / 1048576.0, "MB");
    print("blob_bytes_read_on_open", double(std::max<qint64>(0, readBytes - (fileBytes - pictureBytes))), "bytes");
    if (rs.recordCount() != Rows)
        std::fprintf(stderr, "unexpected row count %d\n", rs.recordCount());
    // The first open takes its memory fresh from the system, which on a
    // virtual machine costs about as much as the reading; a later open
    // reuses what the one before gave back.
    const BenchTiming::Timed openLater = medianTimed(3, [&] { rs.close(); }, [&] {
        rs.open(QStringLiteral("Select * from Notes"), connection);
    });
    print("open_later", openLater);

    const QString criterion = QStringLiteral("Description Like '*%1*'").arg(RareTerm);
    // Each Find follows one for another text, so none starts where the last stopped.
    const double findMs = medianTimed(5, [&] {
        rs.moveFirst();
        rs.find(QStringLiteral("Description Like '*#*'"));
        rs.moveFirst();
    }, [&] { rs.find(criterion); }).wall;
    if (rs.eof())
        std::fprintf(stderr, "find found nothing\n");
    print("find_ms", findMs, "ms");

    const BenchTiming::Timed filter = medianTimed(5, [&] { rs.clearFilter(); },
                                                  [&] { rs.setFilter(QStringLiteral("Category Like '*x*'")); });
    const double filterMs = filter.wall;
    print("filter", filter);
    print("filter_rows", rs.recordCount(), "rows");
    rs.clearFilter();

    print("sort", medianTimed(5, [&] { rs.setSort(QString()); }, [&] { rs.setSort(QStringLiteral("Description")); }));

    // The same search in SQL on its own handle, with the engine's LIKE.
    sqlite3 *raw = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr), raw, "open");
    const QByteArray keyBytes = key.toUtf8();
    check(sqlite3_key(raw, keyBytes.constData(), int(keyBytes.size())), raw, "key");
    CipherPages::apply(raw, true, CipherPages::NewFileSize);
    const QByteArray sql = QStringLiteral("SELECT * FROM Notes WHERE Description LIKE '%%1%'").arg(RareTerm).toUtf8();
    int sqlRows = 0;
    const BenchTiming::Timed scan = medianTimed(5, [] {}, [&] {
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(raw, sql.constData(), -1, &st, nullptr), raw, "prepare");
        sqlRows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                sqlite3_column_bytes(st, c);
            ++sqlRows;
        }
        sqlite3_finalize(st);
    });
    sqlite3_close(raw);
    const double sqlMs = scan.wall;
    print("sql_like", scan);
    print("open_vs_sql_scan_ratio", openMs / sqlMs, "x");
    print("open_later_vs_sql_scan_ratio", openLater.wall / sqlMs, "x");
    // Memory given back lately (by the later opens, the sort) would come back
    // cheaply; the host takes it back within about two seconds.
    QThread::sleep(5);
    print("fresh_memory_as_open", freshMemory(rssGrowth));
    print("find_vs_sql_ratio", findMs / sqlMs, "x");
    print("filter_vs_sql_ratio", filterMs / sqlMs, "x");

    // A tenth of the records written again, the write of the figures below.
    const auto writeTenth = [&](const char *name) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        Schema::createEmptyDatabase(file, key);
        QElapsedTimer w;
        w.start();
        const double cpu = cpuMs();
        generate(file, key, Rows / 10);
        return BenchTiming::Timed{ms(w), cpuMs() - cpu};
    };
    const BenchTiming::Timed write = writeTenth("write.mdb");
    print("write_tenth", write);
    rs.close();
    connection.close();
    bool searched = printSearchFigures(dir.path(), Rows, RareTerm, QStringLiteral("Bank"), sqlMs);

    // The cipher's memory security (its memory locked against swapping and
    // wiped when freed), which the program leaves off: what it would cost.
    // Once on it stays on for the process, so it is measured last.
    sqlite3 *setting = nullptr;
    check(sqlite3_open(":memory:", &setting), setting, "open");
    check(sqlite3_exec(setting, "PRAGMA cipher_memory_security = ON", nullptr, nullptr, nullptr), setting,
          "memory security");
    sqlite3_close(setting);
    connection.open(path, key);
    const BenchTiming::Timed secureOpen = medianTimed(3, [&] { rs.close(); }, [&] {
        rs.open(QStringLiteral("Select * from Notes"), connection);
    });
    rs.close();
    connection.close();
    print("memory_security_open_later", secureOpen);
    print("memory_security_open_later_cpu_ratio", secureOpen.cpu / openLater.cpu, "x");
    const BenchTiming::Timed secureWrite = writeTenth("write-secure.mdb");
    print("memory_security_write_tenth", secureWrite);
    print("memory_security_write_tenth_cpu_ratio", secureWrite.cpu / write.cpu, "x");
    searched = printSearchFigures(dir.path(), Rows, RareTerm, QStringLiteral("Bank"), sqlMs, "memory_security_")
               && searched;
    return sqlRows == 1 && searched ? 0 : 1;
}
