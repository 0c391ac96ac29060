#pragma once

// Processor time and resident memory of this process and every process it
// started (a browser engine's own processes), read from /proc.

#include <QDir>
#include <QFile>
#include <QHash>

#include <unistd.h>

namespace ProcessTree {

struct Usage {
    double cpuMs = 0; // user and system time, with that of children already ended
    qint64 rssKb = 0;
};

inline Usage now()
{
    QHash<qint64, qint64> parentOf;
    QHash<qint64, Usage> usage;
    const double tickMs = 1000.0 / double(sysconf(_SC_CLK_TCK));
    const qint64 pageKb = sysconf(_SC_PAGESIZE) / 1024;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name may hold spaces; the fields follow its ")".
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() < 22)
            continue;
        parentOf.insert(pid, f[1].toLongLong());
        usage.insert(pid, {double(f[11].toLongLong() + f[12].toLongLong() + f[13].toLongLong()
                                  + f[14].toLongLong()) * tickMs,
                           f[21].toLongLong() * pageKb});
    }
    Usage total;
    for (auto it = usage.cbegin(); it != usage.cend(); ++it) {
        for (qint64 p = it.key(); p > 1; p = parentOf.value(p, 0)) {
            if (p == getpid()) {
                total.cpuMs += it->cpuMs;
                total.rssKb += it->rssKb;
                break;
            }
        }
    }
    return total;
}

} // namespace ProcessTree
