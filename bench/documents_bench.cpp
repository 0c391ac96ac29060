// Stores a document (500 MB, or the size in bytes given as the argument, up
// to 2,147,483,647) and retrieves it again through the program's own Add and
// Open actions, and copies the same file with cp for comparison. The limits
// are what the page cipher alone allows on this machine: AES-256-CBC and
// HMAC-SHA512 over pages of the size the program's files have, measured with
// the same libcrypto calls.
#include "BenchDatabase.h"
#include "BenchMemory.h"
#include "CipherLimit.h"
#include "ScriptedDialogs.h"
#include "ScriptedShell.h"

#include "attachments/Documents.h"
#include "db/CipherPages.h"
#include "ui/MainContext.h"
#include "ui/TextBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

qint64 documentSize = 500LL * 1000 * 1000;

void writeRandomFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray piece(4 * 1024 * 1024, Qt::Uninitialized);
    for (qint64 left = documentSize; left > 0; left -= piece.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(piece.data()),
                                              piece.size() / 4);
        file.write(piece.constData(), qMin<qint64>(left, piece.size()));
    }
}

double mbPerSecond(qint64 nanoseconds)
{
    return (double(documentSize) / 1e6) / (double(nanoseconds) / 1e9);
}

void print(const char *name, double value, const char *unit)
{
    std::printf("%s: %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc > 1) {
        bool ok = false;
        documentSize = QByteArray(argv[1]).toLongLong(&ok);
        if (!ok || documentSize < 1 || documentSize > 2147483647LL) {
            std::fprintf(stderr, "usage: documents [size in bytes, 1 to 2147483647]\n");
            return 2;
        }
    }
    const double cryptoLimit = CipherLimit::mbPerSecond(true, CipherPages::NewFileSize);
    const double decryptLimit = CipherLimit::mbPerSecond(false, CipherPages::NewFileSize);

    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath(QStringLiteral("document.bin"));
    writeRandomFile(source);

    BenchDatabase database;
    MainContext &ctx = database.ctx;
    TextBox idBox(TextBox::Lines::Single);
    idBox.setText(QStringLiteral("1"));
    ctx.fieldBox[RecordField::Id] = &idBox;
    ctx.documentStore = std::make_unique<Recordset>();
    ctx.documentStore->open(QStringLiteral("Select * from Documents"), ctx.connection);

    ScriptedDialogs dialogs;
    ScriptedShell shell;
    Documents documents(ctx);
    documents.reopenList();

    // Store: the open dialog names the file, the size caution is answered OK.
    dialogs.answerText(source);
    qint64 baseline = BenchMemory::resetPeak();
    QElapsedTimer timer;
    timer.start();
    qint64 cpuStart = CipherLimit::cpuNs();
    documents.perform(Documents::Add);
    const qint64 storeNs = timer.nsecsElapsed();
    const qint64 storeCpuNs = CipherLimit::cpuNs() - cpuStart;
    if (!dialogs.messageTexts().filter(QStringLiteral("not stored")).isEmpty()) {
        std::fprintf(stderr, "the document was not stored\n");
        return 1;
    }
    qint64 peakGrowth = BenchMemory::statusKb("VmHWM:") - baseline;

    // Retrieve: the temporary file is written, the viewer is not started.
    ctx.documentList->moveFirst();
    dialogs.answerButton(QMessageBox::Cancel);
    baseline = BenchMemory::resetPeak();
    timer.restart();
    cpuStart = CipherLimit::cpuNs();
    documents.perform(Documents::Open);
    const qint64 retrieveNs = timer.nsecsElapsed();
    const qint64 retrieveCpuNs = CipherLimit::cpuNs() - cpuStart;
    peakGrowth = qMax(peakGrowth, BenchMemory::statusKb("VmHWM:") - baseline);
    if (QFile(documents.temporaryFile(QStringLiteral("document.bin"))).size() != documentSize) {
        std::fprintf(stderr, "retrieved document has the wrong size\n");
        return 1;
    }

    timer.restart();
    const int cp = QProcess::execute(QStringLiteral("cp"),
                                     {source, elsewhere.filePath(QStringLiteral("copy.bin"))});
    const qint64 cpNs = timer.nsecsElapsed();
    if (cp != 0) {
        std::fprintf(stderr, "cp failed\n");
        return 1;
    }

    // The store ends with the file on disk (the database commits with fsync);
    // cp alone only reaches the page cache. The same copy made durable shows
    // how much of the store's time the disk takes.
    const QString durable = elsewhere.filePath(QStringLiteral("durable.bin"));
    timer.restart();
    const bool copied = QProcess::execute(QStringLiteral("cp"), {source, durable}) == 0
                        && QProcess::execute(QStringLiteral("sync"), {durable}) == 0;
    const qint64 cpSyncNs = timer.nsecsElapsed();
    if (!copied) {
        std::fprintf(stderr, "cp and sync failed\n");
        return 1;
    }

    const double store = mbPerSecond(storeNs);
    const double retrieve = mbPerSecond(retrieveNs);
    const double copy = mbPerSecond(cpNs);
    print("document_mb", double(documentSize) / 1e6, "MB");
    print("crypto_limit_mb_s", cryptoLimit, "MB/s");
    print("decrypt_limit_mb_s", decryptLimit, "MB/s");
    print("store_mb_s", store, "MB/s");
    print("store_cpu_mb_s", mbPerSecond(storeCpuNs), "MB/s");
    print("store_vs_limit_ratio", store / cryptoLimit, "x");
    print("store_cpu_vs_limit_ratio", mbPerSecond(storeCpuNs) / cryptoLimit, "x");
    print("retrieve_mb_s", retrieve, "MB/s");
    print("retrieve_cpu_mb_s", mbPerSecond(retrieveCpuNs), "MB/s");
    print("retrieve_vs_limit_ratio", retrieve / decryptLimit, "x");
    print("retrieve_cpu_vs_limit_ratio", mbPerSecond(retrieveCpuNs) / decryptLimit, "x");
    print("cp_mb_s", copy, "MB/s");
    print("store_vs_cp_ratio", store / copy, "x");
    print("retrieve_vs_cp_ratio", retrieve / copy, "x");
    print("cp_fsync_mb_s", mbPerSecond(cpSyncNs), "MB/s");
    print("store_vs_cp_fsync_ratio", store / mbPerSecond(cpSyncNs), "x");
    print("peak_rss_growth_mb", double(peakGrowth) / 1024.0, "MB");
    return 0;
}
