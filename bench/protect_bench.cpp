// What the start-up password as the file's key costs: protecting a database
// of 100 MB and of 1 GB (held against a plain copy of the same file in the
// same run), the start with a protected file against an unprotected one,
// and the start on a 100 GB sparse file that is not a database (it must be
// refused at once). Sizes in MB can be given as arguments.
#include "BenchTiming.h"
#include "ScriptedClock.h"
#include "ScriptedDialogs.h"
#include "ScriptedShell.h"

#include "app/DurableFile.h"
#include "app/FileProtection.h"
#include "app/MainWindow.h"
#include "app/PasswordPrompt.h"
#include "app/ProgramSession.h"
#include "app/StartupPassword.h"
#include "db/DbPassword.h"
#include "db/Schema.h"
#include "db/WholeFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

const QString Password = QStringLiteral("bench password");

// A database of about `megabytes` MB of records keyed with the settings key.
void buildDatabase(const QString &path, int megabytes)
{
    const FileKey key(DbPassword::current());
    Schema::createEmptyDatabase(path, key);
    DatabaseFile file;
    file.open(path, key);
    // Notes of 8,000 characters each: every page of the file holds data.
    file.execute(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                                "INSERT INTO Notes (Description, Note) SELECT 'record ' || x, hex(randomblob(4000)) FROM n")
                     .arg(qint64(megabytes) * 1000 * 1000 / 8000));
}

BenchTiming::Timed timed(const std::function<void()> &work)
{
    QElapsedTimer t;
    const double cpu = BenchTiming::cpuMs();
    t.start();
    work();
    return {BenchTiming::ms(t), BenchTiming::cpuMs() - cpu};
}

// From the start of the program to its main window on screen, answering the
// password prompt of a protected file.
BenchTiming::Timed startToWindow(const QString &folder, const QString &password)
{
    ScriptedDialogs dialogs;
    ScriptedClock clock;
    ScriptedShell shell;
    ProgramSession session(folder);
    const BenchTiming::Timed t = timed([&] {
        session.start();
        if (PasswordPrompt *prompt = session.filePrompt()) {
            prompt->passwordBox->setText(password);
            prompt->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        }
    });
    if (!session.mainWindow() || !session.mainWindow()->isVisible() || !dialogs.messageTexts().isEmpty())
        std::fprintf(stderr, "the start did not show the main window\n");
    session.state().exitCleanupArmed = false;
    session.unloadMainWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return t;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QList<int> sizes = {100, 1000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes << QByteArray(argv[i]).toInt();
    }
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/larkspen-protect-XXXXXX"));
    const FileKey settingsKey(DbPassword::current());

    for (const int megabytes : sizes) {
        const QString folder = root.filePath(QString::number(megabytes));
        QDir().mkpath(folder);
        const QString database = folder + QStringLiteral("/Larkspen.mdb");
        buildDatabase(database, megabytes);
        const QByteArray name = QByteArray::number(megabytes) + "mb";
        BenchTiming::print(("file_" + name + "_bytes").constData(), double(QFileInfo(database).size()), "bytes");

        const QString copy = folder + QStringLiteral("/copy.mdb");
        const BenchTiming::Timed reference = timed([&] { DurableFile::copy(database, copy); });
        QFile::remove(copy);
        BenchTiming::print(("plain_copy_" + name).constData(), reference);

        const BenchTiming::Timed unprotectedStart = startToWindow(folder, QString());
        const BenchTiming::Timed protect = timed([&] {
            FileProtection::changeKey(database, settingsKey, FileProtection::newKey(Password),
                                      StartupPassword::stored(Password));
        });
        BenchTiming::print(("protect_" + name).constData(), protect);
        BenchTiming::print(("protect_" + name + "_to_plain_copy").constData(), protect.wall / reference.wall, "x");
        const BenchTiming::Timed protectedStart = startToWindow(folder, Password);
        BenchTiming::print(("start_unprotected_" + name).constData(), unprotectedStart);
        BenchTiming::print(("start_protected_" + name).constData(), protectedStart);
        BenchTiming::print(("start_protected_extra_" + name).constData(),
                           BenchTiming::Timed{protectedStart.wall - unprotectedStart.wall,
                                              protectedStart.cpu - unprotectedStart.cpu});
        QDir(folder).removeRecursively();
    }

    // A file of 100 GB of nothing, named as the database: refused at once.
    const QString sparseFolder = root.filePath(QStringLiteral("sparse"));
    QDir().mkpath(sparseFolder);
    {
        QFile sparse(sparseFolder + QStringLiteral("/Larkspen.mdb"));
        if (!sparse.open(QIODevice::WriteOnly) || !sparse.resize(qint64(100) << 30)) {
            std::fprintf(stderr, "cannot make the sparse file\n");
            return 1;
        }
    }
    ScriptedDialogs dialogs;
    ScriptedClock clock;
    ScriptedShell shell;
    ProgramSession session(sparseFolder);
    const BenchTiming::Timed refusal = timed([&] { session.start(); });
    if (!session.hasEnded() || session.filePrompt() || dialogs.messageTexts().size() != 1)
        std::fprintf(stderr, "the sparse file was not refused\n");
    BenchTiming::print("sparse_100gb_start_refusal", refusal);
    return 0;
}
