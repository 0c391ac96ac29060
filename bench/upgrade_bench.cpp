// Upgrades a database an older version of the program left, holding one
// document of 999,000,000 bytes in its cell (or the size in bytes given as
// the argument), and prints the upgrade's time and its peak memory growth;
// then takes a copy of the same file through the program's own start, as a
// user meets it (the checks and opens before the question, the upgrade, the
// load of the new file), and prints that time, whether the old file was
// left unwritten, and the time of the next start, which has nothing to
// upgrade. The references, taken in the same run: a plain copy of the
// same file, and the crypto floor, what the page cipher alone needs to read
// the old file once (check and decrypt) and write the new one once (encrypt
// and MAC).
#include "BenchMemory.h"
#include "BenchTiming.h"
#include "CipherLimit.h"
#include "OlderLayout.h"

#include "ScriptedClock.h"
#include "ScriptedDialogs.h"
#include "ScriptedShell.h"

#include "app/DatabaseUpgrade.h"
#include "app/DurableFile.h"
#include "app/ProgramSession.h"
#include "db/CipherPages.h"
#include "db/DbPassword.h"
#include "db/LongValues.h"
#include "db/Sqlite.h"
#include "db/WholeFile.h"
#include "ui/AppState.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace {

constexpr qint64 Piece = 1 << 20;

// The document's bytes at an offset: different in every page, cheap to make.
void fill(char *into, qint64 n, qint64 offset)
{
    for (qint64 i = 0; i < n; ++i)
        into[i] = char(((offset + i) * 131 + ((offset + i) >> 12)) & 0xff);
}

// The older layout: no side tables, the link under its old name, an older
// stamp, and the document's bytes in its cell (written incrementally, so
// building the fixture needs no memory of the document's size). Returns the
// document's digest.
QByteArray buildOlderFile(const QString &path, const QString &key, qint64 size)
{
    OlderLayout::createFileBeforeLongValues(path, key);
    DatabaseFile file;
    file.open(path, key);
    file.execute(QStringLiteral("INSERT INTO Notes (ID, Description) VALUES (1, 'with a document');"
                                "INSERT INTO Documents (ID, RecID, Name, DocSize, Data) "
                                "VALUES (5, 1, 'large.bin', %1, zeroblob(%1));"
                                "UPDATE Options SET versionStamp = '2009.1', ReadOnlyProbe = NULL")
                     .arg(size));
    file.renameColumn(QStringLiteral("Notes"), QStringLiteral("Link"), QStringLiteral("FileLink"));
    sqlite3_blob *blob = nullptr;
    Sqlite::check(file.handle(), sqlite3_blob_open(file.handle(), "main", "Documents", "Data", 5, 1, &blob));
    std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob *)> closer(blob, sqlite3_blob_close);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    std::unique_ptr<char[]> buffer(new char[Piece]);
    for (qint64 done = 0; done < size; done += Piece) {
        const qint64 n = std::min(Piece, size - done);
        fill(buffer.get(), n, done);
        digest.addData(QByteArrayView(buffer.get(), n));
        Sqlite::check(file.handle(), sqlite3_blob_write(blob, buffer.get(), int(n), int(done)));
    }
    return digest.result();
}

// The document as the upgraded file gives it back, piece by piece.
QByteArray storedDigest(const QString &path, const QString &key)
{
    DatabaseFile file;
    file.open(path, key, true);
    Sqlite::Statement value(file.handle(), QStringLiteral("SELECT Data FROM Documents WHERE ID = 5"));
    if (!value.step())
        return {};
    const qint64 number = value.column(0).toLongLong();
    const qint64 size = LongValues::size(file.handle(), number);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    std::unique_ptr<char[]> buffer(new char[Piece]);
    for (qint64 done = 0; done < size; done += Piece) {
        const qint64 n = std::min(Piece, size - done);
        LongValues::read(file.handle(), number, done, n, buffer.get());
        digest.addData(QByteArrayView(buffer.get(), n));
    }
    return digest.result();
}

// Inode, size and modification time: what any write to the file changes.
struct FileIdentity
{
    explicit FileIdentity(const QString &path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            values = {qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
    }
    bool operator==(const FileIdentity &other) const = default;
    std::vector<qint64> values;
};

// The program's start on the folder, every question answered with OK; the
// messages it showed, or nothing when it did not end with its main window.
std::optional<QStringList> startProgram(const QString &folder)
{
    ScriptedDialogs dialogs;
    ScriptedShell shell;
    ScriptedClock clock;
    ProgramSession session(folder);
    session.start();
    if (!session.mainWindow() || session.hasEnded())
        return std::nullopt;
    return dialogs.messageTexts();
}

BenchTiming::Timed timed(const std::function<void()> &work)
{
    const double cpu = BenchTiming::cpuMs();
    QElapsedTimer t;
    t.start();
    work();
    return {BenchTiming::ms(t), BenchTiming::cpuMs() - cpu};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 size = argc > 1 ? QByteArray(argv[1]).toLongLong() : 999000000;
    QTemporaryDir folder;
    AppState state;
    state.appFolder = folder.path();
    const QString key = DbPassword::current();
    state.dbPassword = key;
    const QString database = state.file(QStringLiteral("Larkspen.mdb"));
    const QByteArray digest = buildOlderFile(database, key, size);

    // The reference: the same file copied byte for byte, into the folder
    // the program's start works on later.
    QTemporaryDir startFolder;
    const QString startDatabase = startFolder.filePath(QStringLiteral("Larkspen.mdb"));
    QElapsedTimer t;
    const double copyCpu = BenchTiming::cpuMs();
    t.start();
    DurableFile::copy(database, startDatabase);
    const BenchTiming::Timed copy{BenchTiming::ms(t), BenchTiming::cpuMs() - copyCpu};

    const qint64 oldBytes = QFileInfo(database).size();
    const qint64 before = BenchMemory::resetPeak();
    const double cpu = BenchTiming::cpuMs();
    t.start();
    DatabaseUpgrade(state).UpgradeDataBase();
    const BenchTiming::Timed upgrade{BenchTiming::ms(t), BenchTiming::cpuMs() - cpu};
    const qint64 peak = BenchMemory::statusKb("VmHWM:");
    const qint64 newBytes = QFileInfo(database).size();
    const double floorMs = double(oldBytes) / 1e3 / CipherLimit::mbPerSecond(false, CipherPages::EarlierFileSize)
                           + double(newBytes) / 1e3 / CipherLimit::mbPerSecond(true, CipherPages::NewFileSize);

    BenchTiming::print("document_mb", double(size) / 1e6, "MB");
    BenchTiming::print("upgrade", upgrade);
    BenchTiming::print("file_copy", copy);
    BenchTiming::print("upgrade_vs_file_copy_ratio", upgrade.wall / copy.wall, "");
    BenchTiming::print("crypto_floor_ms", floorMs, "ms");
    BenchTiming::print("upgrade_vs_crypto_floor_ratio", upgrade.wall / floorMs, "");
    BenchTiming::print("upgrade_cpu_vs_crypto_floor_ratio", upgrade.cpu / floorMs, "");
    BenchTiming::print("upgrade_peak_growth_mb", double(peak - before) / 1024.0, "MB");
    const bool exact = storedDigest(database, key) == digest;
    BenchTiming::print("document_exact", exact ? 1 : 0, "");

    const FileIdentity oldFile(startDatabase);
    std::optional<QStringList> messages;
    const BenchTiming::Timed start = timed([&] { messages = startProgram(startFolder.path()); });
    const bool started = messages && messages->value(1).startsWith(QStringLiteral("DataBase Updated."));
    const bool untouched = FileIdentity(startFolder.filePath(QStringLiteral("LarkspenWas.mdb"))) == oldFile;
    // The same start once more, with nothing to upgrade: what any start costs.
    const BenchTiming::Timed again = timed([&] { messages = startProgram(startFolder.path()); });
    const bool startedAgain = messages && messages->isEmpty();
    BenchTiming::print("start_with_upgrade", start);
    BenchTiming::print("start_with_upgrade_vs_crypto_floor_ratio", start.wall / floorMs, "");
    BenchTiming::print("start_with_upgrade_cpu_vs_crypto_floor_ratio", start.cpu / floorMs, "");
    BenchTiming::print("start_upgraded", started ? 1 : 0, "");
    BenchTiming::print("start_left_old_file_unwritten", untouched ? 1 : 0, "");
    BenchTiming::print("start_again", again);
    BenchTiming::print("start_upgrade_part_vs_crypto_floor_ratio", (start.wall - again.wall) / floorMs, "");
    BenchTiming::print("start_upgrade_part_cpu_vs_crypto_floor_ratio", (start.cpu - again.cpu) / floorMs, "");
    return exact && started && untouched && startedAgain ? 0 : 1;
}
