/*
 * Runs one child from the parent's side. It forks and execs the program in child mode with a pipe
 * on descriptor 3, reads its report lines, and sends SIGKILL a set time after "begin" or, with no
 * time given, once "done" arrives. The words begin, done and error set flags, and any other line
 * is kept as a report. After the kill the rest of the pipe is drained, and the exit status decides
 * the failure text.
 */
#include "ChildRun.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Crash {

namespace {

// How long a child may take to reach its operation, or to end it.
constexpr double PatienceMs = 300000;

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Reads what is there into `pending` and takes out the complete lines;
// false once the child's end of the pipe is closed.
bool readLines(int fd, QByteArray &pending, ChildRun &run, double &doneAt)
{
    char buffer[65536];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // EINTR and EAGAIN leave the pipe counted as open; any other error, or end of file (got is 0),
    // closes it.
    if (got < 0)
        return errno == EINTR || errno == EAGAIN;
    if (got == 0)
        return false;
    pending.append(buffer, got);
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
        // Only complete lines are parsed; a partial line stays in pending for the next read.
        const Report report = Report::parse(pending.left(end));
        pending.remove(0, end + 1);
        if (report.word == "begin")
            run.begun = true;
        else if (report.word == "done") {
            run.finished = true;
            doneAt = nowMs();
        } else if (report.word == "error")
            run.failure = report.text(0);
        else
            run.reports << report;
    }
    return true;
}

// Waits for input until `deadline` (ms, monotonic); false when the time is up.
bool waitForInput(int fd, double deadline)
{
    const double left = deadline - nowMs();
    if (left <= 0)
        return false;
    // Splits the time left into seconds and nanoseconds: 2500.5 ms gives 2 s and 500,500,000 ns.
    timespec timeout{time_t(left / 1e3), long(std::fmod(left, 1e3) * 1e6)};
    pollfd p{fd, POLLIN, 0};
    // A hangup also ends the wait, so after the child dies the next read returns 0.
    return ::ppoll(&p, 1, &timeout, nullptr) > 0;
}

} // namespace

ChildRun ChildRun::run(const QString &program, Kind kind, const Folders &folders, quint32 seed,
                       double killAfterMs)
{
    ChildRun run;
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of the exec'd program; the child's dup2 onto 3 makes a copy
    // without that flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.failure = QStringLiteral("no pipe");
        return run;
    }
    // Everything exec needs is made before the fork.
    const QByteArray path = QFile::encodeName(program);
    const QByteArray kindArg = kindName(kind);
    const QByteArray folderArg = QFile::encodeName(folders.root);
    const QByteArray seedArg = QByteArray::number(seed);
    const QByteArray log = QFile::encodeName(folders.root + QStringLiteral("/child.log"));
    const char *argv[] = {path.constData(), "--child", kindArg.constData(), folderArg.constData(),
                          seedArg.constData(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 3);
        const int logFd = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (logFd >= 0) {
            ::dup2(logFd, 1);
            ::dup2(logFd, 2);
        }
        ::execv(path.constData(), const_cast<char *const *>(argv));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent closed its write end, so end of file comes once the child is gone.
    const int fd = pipeFds[0];
    QByteArray pending;
    double begunAt = 0;
    double doneAt = 0;
    bool open = true;
    const double started = nowMs();
    while (open && !run.begun && run.failure.isEmpty()) {
        if (!waitForInput(fd, started + PatienceMs))
            break;
        open = readLines(fd, pending, run, doneAt);
        // begunAt ends up as the time of the read that brought "begin".
        begunAt = nowMs();
    }
    if (run.begun) {
        // A negative killAfterMs waits up to PatienceMs for "done" instead.
        const double deadline = begunAt + (killAfterMs < 0 ? PatienceMs : killAfterMs);
        while (open && !run.finished && run.failure.isEmpty() && waitForInput(fd, deadline))
            open = readLines(fd, pending, run, doneAt);
    }
    const double killedAt = nowMs();
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // What it wrote before it died.
    while (open)
        open = readLines(fd, pending, run, doneAt);
    ::close(fd);
    run.operationMs = (run.finished ? doneAt : killedAt) - begunAt;
    // The run fails if the child died of anything but this SIGKILL, never began, or was given
    // unlimited time and never sent "done". An error the child sent itself takes precedence over
    // all three.
    if (run.failure.isEmpty() && !(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL))
        run.failure = QStringLiteral("the child ended by itself (status %1)").arg(status);
    else if (run.failure.isEmpty() && !run.begun)
        run.failure = QStringLiteral("the child never began its operation");
    else if (run.failure.isEmpty() && killAfterMs < 0 && !run.finished)
        run.failure = QStringLiteral("the operation did not end");
    return run;
}

} // namespace Crash
