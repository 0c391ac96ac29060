// Stores a 500 MB document and retrieves it again through the program's own
// Add and Open actions, and copies the same file with cp for comparison.
#include "BenchMemory.h"
#include "ScriptedDialogs.h"
#include "ScriptedShell.h"

#include "attachments/Documents.h"
#include "db/DbPassword.h"
#include "db/Schema.h"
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

constexpr qint64 documentSize = 500LL * 1000 * 1000;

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
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath(QStringLiteral("document.bin"));
    writeRandomFile(source);

    AppState app;
    app.appFolder = folder.path();
    app.dbPassword = DbPassword::defaultValue();
    const QString database = app.file(QStringLiteral("Larkspen.mdb"));
    Schema::createEmptyDatabase(database, app.dbPassword);

    MainContext ctx;
    ctx.app = &app;
    TextBox idBox(TextBox::Lines::Single);
    idBox.setText(QStringLiteral("1"));
    ctx.TextField[0] = &idBox;
    ctx.cn.open(database, app.dbPassword);
    ctx.rsStoreDocuments = std::make_unique<Recordset>();
    ctx.rsStoreDocuments->open(QStringLiteral("Select * from Documents"), ctx.cn);

    ScriptedDialogs dialogs;
    ScriptedShell shell;
    Documents documents(ctx);
    documents.RefreshDocumentList();

    // Store: the open dialog names the file, the size caution is answered OK.
    dialogs.answerText(source);
    qint64 baseline = BenchMemory::resetPeak();
    QElapsedTimer timer;
    timer.start();
    documents.ImageDocsClick(Documents::Add);
    const qint64 storeNs = timer.nsecsElapsed();
    qint64 peakGrowth = BenchMemory::statusKb("VmHWM:") - baseline;

    // Retrieve: the temporary file is written, the viewer is not started.
    ctx.rsRetrieveDocuments->moveFirst();
    dialogs.answerButton(QMessageBox::Cancel);
    baseline = BenchMemory::resetPeak();
    timer.restart();
    documents.ImageDocsClick(Documents::Open);
    const qint64 retrieveNs = timer.nsecsElapsed();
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
    print("store_mb_s", store, "MB/s");
    print("retrieve_mb_s", retrieve, "MB/s");
    print("cp_mb_s", copy, "MB/s");
    print("store_vs_cp_ratio", store / copy, "x");
    print("retrieve_vs_cp_ratio", retrieve / copy, "x");
    print("cp_fsync_mb_s", mbPerSecond(cpSyncNs), "MB/s");
    print("store_vs_cp_fsync_ratio", store / mbPerSecond(cpSyncNs), "x");
    print("peak_rss_growth_mb", double(peakGrowth) / 1024.0, "MB");
    return 0;
}
