/*
 * Declares the Clock that reads the system time and really sleeps.
 */
#pragma once

#include "Clock.h"

class SystemClock : public Clock
{
public:
    QDateTime now() const override;
    void sleep(int milliseconds) override;
};
