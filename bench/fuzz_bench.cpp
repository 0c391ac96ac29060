// Runs each fuzz target for a fixed time and prints what it did: inputs
// tried, inputs that crashed (also timeouts and memory blow-ups), and the
// processor time. A crashing input is kept under build/fuzz/artifacts/ and
// the target is started again for the rest of its time.
//
//   bench/fuzz [seconds per target, default 60]

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Target {
    const char *name;
    const char *binary;
    int maxLength; // bytes of one input: enough for every field it reads
    const char *dictionary; // words of its input language, in fuzz/, or null
    bool fullLength;        // long inputs from the start: each edit and byte change takes several
};

const Target Targets[] = {
    {"criteria", "criteria_fuzzer", 512, "criteria.dict", false},
    {"jpeg", "jpeg_fuzzer", 4096, nullptr, false},
    {"database", "database_fuzzer", 512, nullptr, true},
};

// A crash loop this long means the target cannot run at all.
constexpr int MaxRestarts = 20;

double childCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the target once with its output in `log`; returns its exit status.
int runOnce(const QString &binary, const QStringList &arguments, const QString &log)
{
    std::vector<QByteArray> args{QFile::encodeName(binary)};
    for (const QString &a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const QByteArray path = QFile::encodeName(log);
        if (std::freopen(path.constData(), "w", stderr) && std::freopen(path.constData(), "a", stdout))
            execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

qint64 executedUnits(const QByteArray &log)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("stat::number_of_executed_units: (\\d+)")).match(QString::fromLatin1(log));
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

// The line that says why the target stopped, for the person running the bench.
QByteArray reason(const QByteArray &log)
{
    for (const QByteArray &line : log.split('\n'))
        if (line.contains("FUZZ FAILURE") || line.contains("ERROR: ") || line.contains("runtime error"))
            return line.trimmed();
    return "no reason printed";
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (seconds < 1) {
        std::fprintf(stderr, "usage: fuzz [seconds per target]\n");
        return 2;
    }
    const QString fuzzDir = QStringLiteral(LARKSPEN_FUZZ_DIR);
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "fuzz bench: no temporary folder\n");
        return 1;
    }
    if (const char *symbolizer = LARKSPEN_LLVM_SYMBOLIZER; *symbolizer)
        setenv("ASAN_SYMBOLIZER_PATH", symbolizer, 0);

    qint64 allUnits = 0;
    int allCrashes = 0;
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = childCpuSeconds();
    for (const Target &t : Targets) {
        const QString binary = fuzzDir + QLatin1Char('/') + QLatin1String(t.binary);
        if (!QFile::exists(binary)) {
            std::fprintf(stderr, "fuzz bench: %s is missing (is clang installed?)\n", qPrintable(binary));
            return 1;
        }
        // The corpus starts empty: each target makes its own valid inputs
        // from nothing, the database target from a file it builds itself.
        const QString corpus = scratch.filePath(QLatin1String(t.name));
        const QString artifacts = fuzzDir + QStringLiteral("/artifacts/") + QLatin1String(t.name) + QLatin1Char('/');
        QDir().mkpath(corpus);
        QDir().mkpath(artifacts);
        const QString log = scratch.filePath(QLatin1String(t.name) + QStringLiteral(".log"));
        const double cpuBefore = childCpuSeconds();
        QElapsedTimer spent;
        spent.start();
        qint64 units = 0;
        int crashes = 0;
        for (int restarts = 0; restarts < MaxRestarts; ++restarts) {
            const qint64 left = seconds - spent.elapsed() / 1000;
            if (left < 1)
                break;
            QStringList arguments{corpus, QStringLiteral("-max_total_time=%1").arg(left),
                                  QStringLiteral("-max_len=%1").arg(t.maxLength), QStringLiteral("-timeout=10"),
                                  QStringLiteral("-rss_limit_mb=3072"), QStringLiteral("-print_final_stats=1"),
                                  QStringLiteral("-artifact_prefix=") + artifacts};
            if (t.fullLength)
                arguments << QStringLiteral("-len_control=0");
            if (t.dictionary)
                arguments << QStringLiteral("-dict=" LARKSPEN_FUZZ_SOURCE_DIR "/") + QLatin1String(t.dictionary);
            const int status = runOnce(binary, arguments, log);
            QFile file(log);
            const QByteArray output = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            units += executedUnits(output);
            if (status == 0)
                break;
            ++crashes;
            std::fprintf(stderr, "fuzz bench: %s stopped (status %d): %s\n", t.name, status, reason(output).constData());
        }
        const double cpu = childCpuSeconds() - cpuBefore;
        std::printf("%s_executions: %lld\n", t.name, static_cast<long long>(units));
        std::printf("%s_crashes: %d\n", t.name, crashes);
        std::printf("%s_executions_per_s: %.0f /s\n", t.name, double(units) / (double(spent.elapsed()) / 1000.0));
        std::printf("%s_cpu_s: %.1f s\n", t.name, cpu);
        std::fflush(stdout);
        allUnits += units;
        allCrashes += crashes;
    }
    std::printf("fuzz_executions: %lld\n", static_cast<long long>(allUnits));
    std::printf("fuzz_crashes: %d\n", allCrashes);
    std::printf("fuzz_cpu_s: %.1f s\n", childCpuSeconds() - cpuStart);
    std::printf("fuzz_wall_s: %.1f s\n", double(wall.elapsed()) / 1000.0);
    return allCrashes == 0 ? 0 : 1;
}
