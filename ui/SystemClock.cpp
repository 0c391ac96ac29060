/*
 * The real clock: now gives the local date and time, and sleep waits the given milliseconds while
 * still handling events, napping at most 10 ms at a time.
 */
#include "SystemClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

void SystemClock::sleep(int milliseconds)
{
    // Keep the windows painted while waiting.
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(deadline.remainingTime()));
        QThread::msleep(qMin<qint64>(10, deadline.remainingTime()));
    }
}
