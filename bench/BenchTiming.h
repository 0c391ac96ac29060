#pragma once

// Timing and printing shared by the benchmarks.

#include <QElapsedTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace BenchTiming {

inline double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Processor time of this process (or of its waited-for children), so that
// figures taken on a busy machine can be told apart from the work itself.
inline double cpuMs(int who = RUSAGE_SELF)
{
    rusage u{};
    getrusage(who, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3
           + (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1e3;
}

// Wall and processor time of one figure, in ms.
struct Timed {
    double wall = 0;
    double cpu = 0;
};

// Median of several runs of `run`, each timed after `prepare`.
inline double median(int runs, const std::function<void()> &prepare, const std::function<void()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        run();
        times.push_back(ms(t));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The run with the median wall time, with its processor time.
inline Timed medianTimed(int runs, const std::function<void()> &prepare, const std::function<void()> &run)
{
    std::vector<Timed> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer t;
        const double cpu = cpuMs();
        t.start();
        run();
        times.push_back({ms(t), cpuMs() - cpu});
    }
    std::sort(times.begin(), times.end(), [](const Timed &a, const Timed &b) { return a.wall < b.wall; });
    return times[times.size() / 2];
}

inline void print(const char *name, double value, const char *unit)
{
    std::printf("%s: %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// "<name>_ms" and "<name>_cpu_ms".
inline void print(const char *name, const Timed &t)
{
    std::printf("%s_ms: %.3f ms\n%s_cpu_ms: %.3f ms\n", name, t.wall, name, t.cpu);
    std::fflush(stdout);
}

} // namespace BenchTiming
