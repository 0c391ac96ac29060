#pragma once

// The peak resident memory of the test's own process, as the system counts
// it, for assertions on how much memory a piece of work may take.

#include <QFile>

// Peak resident memory of this process so far, in bytes.
inline qint64 peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// Starts the peak over from the memory in use now (where the system allows
// it); returns the peak from there.
inline qint64 resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    return peakResident();
}
