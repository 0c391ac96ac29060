/*
 * Serves the installed test clock while one is set, else the system clock.
 */
#include "Clock.h"

#include "SystemClock.h"

namespace {
Clock *installed = nullptr;
}

Clock &Clock::instance()
{
    static SystemClock real;
    return installed ? *installed : real;
}

void Clock::install(Clock *clock)
{
    installed = clock;
}
