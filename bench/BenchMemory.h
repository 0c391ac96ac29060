#pragma once

// Resident memory of the benchmark process, from /proc/self.

#include <QByteArray>
#include <QFile>

namespace BenchMemory {

// A "VmRSS:"-style line of /proc/self/status, in kB.
inline qint64 statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Starts a new peak-memory measurement ("VmHWM:"); returns the resident size now.
inline qint64 resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusKb("VmRSS:");
}

} // namespace BenchMemory
