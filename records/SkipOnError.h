#pragma once

#include "db/DbError.h"

#include <functional>

// Runs one step of a handler whose steps ignore their own database failure
// and go on with the next.
inline void skipOnError(const std::function<void()> &step)
{
    try {
        step();
    } catch (const DbError &) {
    }
}
