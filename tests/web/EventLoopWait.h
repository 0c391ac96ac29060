#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

// Waits with the event loop running. QTest's waits sleep between their
// passes, and the browser engine, which runs its own work through the
// event loop, then crawls.
namespace EventLoopWait {

inline bool until(const std::function<bool()> &done, int timeoutMs = 30000)
{
    QTimer wake; // the wait below returns at least this often
    wake.start(5);
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Windows closed meanwhile go, as they would between two events.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Lets the engine work for a while (to see that something does not happen).
inline void pause(int ms)
{
    until([] { return false; }, ms);
}

} // namespace EventLoopWait
