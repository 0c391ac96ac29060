// Kills the program with SIGKILL in the middle of the operations that write
// its database (record saves, storing and deleting documents, storing a
// picture, compaction, backup, the upgrade of an older file, setting and
// changing the start-up password, which re-key the file, merging another copy
// of the database), then starts it again on what the kill left and checks
// that nothing committed was lost, that a merge is in the file whole or not
// at all, and that the file opens with the old or the new password.
// Each iteration is one child process doing one random operation; the kill
// comes at a random moment within that operation's own duration, measured
// in this run: first in a calibration pass, and again whenever an operation
// finishes before its kill (the machine got quicker). The optional argument
// is the number of kills (1,000 by default), the second one the random seed;
// operation names after them ("password_change"…) limit the run to those.
#include "Check.h"
#include "Child.h"
#include "ChildRun.h"
#include "Fixtures.h"
#include "../BenchTiming.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace Crash;

namespace {

constexpr int CalibrationRuns = 3;

// Iterations allowed per kill asked for, so that a machine on which
// operations keep finishing first still ends.
constexpr int IterationsPerKill = 5;

struct Figures
{
    int iterations = 0;
    int recalibrations = 0;
    int openedWithOldPassword = 0;
    int openedWithNewPassword = 0;
    int openedWithNeither = 0;
    int kills = 0;
    int finishedBeforeKill = 0;
    int lostRecords = 0;
    int lostDocuments = 0;
    int unopenable = 0;
    int integrityFailures = 0;
    int leftoverFiles = 0;
    int brokenBackups = 0;
    int backupLeftovers = 0;
    int childFailures = 0;
    int committedSaves = 0;
    std::map<Kind, int> killsOf;
};

void describe(const QString &where, Kind kind, const ChildRun &run, const Outcome &outcome)
{
    QStringList lines = outcome.notes;
    if (!run.failure.isEmpty())
        lines.prepend(QStringLiteral("child: ") + run.failure);
    if (!outcome.leftovers.isEmpty())
        lines << QStringLiteral("left in the program's folder: ") + outcome.leftovers.join(QStringLiteral(", "));
    if (!outcome.backupLeftovers.isEmpty())
        lines << QStringLiteral("left beside the backup: ") + outcome.backupLeftovers.join(QStringLiteral(", "));
    if (lines.isEmpty())
        return;
    std::fprintf(stderr, "%s (%s, %.1f ms into it%s):\n  %s\n", qPrintable(where), kindName(kind),
                 run.operationMs, run.finished ? ", after its end" : "",
                 qPrintable(lines.join(QStringLiteral("\n  "))));
}

// The operation's duration: the median of a few uninterrupted runs, so that
// kills fall all along the operation, its last steps too.
double calibrate(const QString &program, Kind kind, const Fixtures &fixtures, const QString &root,
                 Figures &figures)
{
    std::vector<double> durations;
    for (int i = 0; i < CalibrationRuns; ++i) {
        const Folders folders{QStringLiteral("%1/calibrate-%2-%3").arg(root, kindName(kind)).arg(i)};
        fixtures.prepare(kind, folders);
        const ChildRun run = ChildRun::run(program, kind, folders, quint32(1000 + i), -1);
        Expectation expected(kind, fixtures.baseline());
        for (const Report &report : run.reports)
            expected.apply(report);
        const Outcome outcome = check(kind, folders, expected);
        if (!run.failure.isEmpty() || outcome.failed()) {
            describe(QStringLiteral("calibration"), kind, run, outcome);
            ++figures.childFailures;
        } else {
            QDir(folders.root).removeRecursively();
        }
        durations.push_back(run.operationMs);
    }
    std::sort(durations.begin(), durations.end());
    return durations[durations.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 5 && QByteArray(argv[1]) == "--child") {
        QApplication application(argc, argv);
        const auto kind = kindFromName(QString::fromLatin1(argv[2]));
        if (!kind)
            return 2;
        return runChild(*kind, Folders{QString::fromLocal8Bit(argv[3])}, QByteArray(argv[4]).toUInt());
    }
    int kills = 1000;
    quint32 seed = QRandomGenerator::system()->generate();
    bool ok = true;
    if (argc > 1)
        kills = QByteArray(argv[1]).toInt(&ok);
    if (ok && argc > 2)
        seed = QByteArray(argv[2]).toUInt(&ok);
    std::vector<Kind> kinds;
    for (int i = 3; ok && i < argc; ++i) {
        const auto kind = kindFromName(QString::fromLatin1(argv[i]));
        ok = kind.has_value();
        if (ok)
            kinds.push_back(*kind);
    }
    if (kinds.empty())
        kinds.assign(allKinds.begin(), allKinds.end());
    if (!ok || kills < 1) {
        std::fprintf(stderr, "usage: crash [kills, default 1000] [seed] [operation…]\n");
        return 2;
    }
    QApplication application(argc, argv);
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = BenchTiming::cpuMs();

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/larkspen-crash-XXXXXX"));
    QDir().mkpath(root.filePath(QStringLiteral("fixtures")));
    const Fixtures fixtures(root.filePath(QStringLiteral("fixtures")));
    const QString program = QCoreApplication::applicationFilePath();
    Figures figures;
    std::map<Kind, double> durationMs;
    for (Kind kind : kinds) {
        durationMs[kind] = calibrate(program, kind, fixtures, root.path(), figures);
        std::printf("duration_%s: %.1f ms\n", kindName(kind), durationMs[kind]);
        std::fflush(stdout);
    }

    QRandomGenerator random(seed);
    const QString kept = QDir::tempPath() + QStringLiteral("/larkspen-crash-failures");
    for (int i = 0; figures.kills < kills && i < kills * IterationsPerKill; ++i) {
        const Kind kind = kinds[size_t(random.bounded(int(kinds.size())))];
        const Folders folders{QStringLiteral("%1/%2").arg(root.path()).arg(i)};
        fixtures.prepare(kind, folders);
        const double killAfter = random.generateDouble() * durationMs[kind];
        const ChildRun run = ChildRun::run(program, kind, folders, random.generate(), killAfter);
        Expectation expected(kind, fixtures.baseline());
        for (const Report &report : run.reports)
            expected.apply(report);
        const Outcome outcome = check(kind, folders, expected);

        ++figures.iterations;
        if (!run.failure.isEmpty())
            ++figures.childFailures;
        else if (run.finished) {
            ++figures.finishedBeforeKill;
            // The operation is quicker now than when it was measured.
            durationMs[kind] = calibrate(program, kind, fixtures, root.path(), figures);
            ++figures.recalibrations;
        } else {
            ++figures.kills;
            ++figures.killsOf[kind];
        }
        figures.committedSaves += expected.committedSaves;
        figures.lostRecords += outcome.lostRecords;
        figures.lostDocuments += outcome.lostDocuments;
        figures.unopenable += outcome.unopenable ? 1 : 0;
        figures.integrityFailures += outcome.integrityFailed ? 1 : 0;
        figures.leftoverFiles += int(outcome.leftovers.size());
        figures.brokenBackups += outcome.brokenBackup ? 1 : 0;
        figures.backupLeftovers += int(outcome.backupLeftovers.size());
        if (changesKey(kind)) {
            if (outcome.openedWith == 0)
                ++figures.openedWithOldPassword;
            else if (outcome.openedWith > 0)
                ++figures.openedWithNewPassword;
            else
                ++figures.openedWithNeither;
        }

        describe(QStringLiteral("iteration %1").arg(i), kind, run, outcome);
        if (outcome.failed() || !run.failure.isEmpty()) {
            // Kept for a look at what the kill left.
            QDir().mkpath(kept);
            QDir().rename(folders.root, QStringLiteral("%1/%2-%3").arg(kept).arg(seed).arg(i));
        } else {
            QDir(folders.root).removeRecursively();
        }
        if ((i + 1) % 10 == 0)
            std::fprintf(stderr,
                         "%d iterations, %d kills, %d finished first, %d failed checks, %d re-keyed files opening "
                         "with neither password, %.0f s\n",
                         i + 1, figures.kills, figures.finishedBeforeKill,
                         figures.unopenable + figures.integrityFailures + figures.lostRecords + figures.lostDocuments,
                         figures.openedWithNeither, double(wall.elapsed()) / 1e3);
    }

    const auto line = [](const char *name, qint64 value, const char *unit = "") {
        std::printf("%s: %lld%s%s\n", name, static_cast<long long>(value), *unit ? " " : "", unit);
    };
    line("seed", seed);
    line("iterations", figures.iterations);
    line("kills", figures.kills);
    line("finished_before_kill", figures.finishedBeforeKill);
    line("recalibrations", figures.recalibrations);
    line("lost_records", figures.lostRecords);
    line("lost_documents", figures.lostDocuments);
    line("unopenable_databases", figures.unopenable);
    line("integrity_failures", figures.integrityFailures);
    line("leftover_files", figures.leftoverFiles);
    line("broken_backups", figures.brokenBackups);
    line("backup_leftover_files", figures.backupLeftovers);
    line("child_failures", figures.childFailures);
    line("committed_saves_checked", figures.committedSaves);
    line("rekeyed_opened_with_old_password", figures.openedWithOldPassword);
    line("rekeyed_opened_with_new_password", figures.openedWithNewPassword);
    line("rekeyed_opened_with_neither_password", figures.openedWithNeither);
    for (Kind kind : kinds)
        line(qPrintable(QStringLiteral("kills_") + QLatin1String(kindName(kind))), figures.killsOf[kind]);
    BenchTiming::print("cpu_s", (BenchTiming::cpuMs() - cpuStart + BenchTiming::cpuMs(RUSAGE_CHILDREN)) / 1e3, "s");
    BenchTiming::print("wall_s", double(wall.elapsed()) / 1e3, "s");
    return 0;
}
