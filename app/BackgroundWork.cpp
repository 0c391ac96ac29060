/*
 * Runs a function on a new thread while a local event loop keeps this thread handling events, then
 * hands back any exception the function threw.
 */
#include "BackgroundWork.h"

#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>

void BackgroundWork::run(const std::function<void()> &work)
{
    std::exception_ptr failure;
    // Exceptions cannot leave the thread, so the lambda stores one in failure, captured by
    // reference, for this thread to rethrow.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    // Waiting ensures the thread has fully ended before failure is read and unique_ptr deletes the
    // thread.
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
}
