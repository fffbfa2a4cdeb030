#pragma once

#include "platform/MonotonicClock.h"

#include <cstdint>

namespace tonvo::ui
{

//==============================================================================
/**
    Times one piece of message-thread work (a paint, a timer tick) into a caller's
    running figures: when the scope ends, however it ends, the elapsed milliseconds
    raise the maximum when larger, add to the total and count once.

    It reads the system's one monotonic clock at its finest resolution, so tests drive
    it with their fake clock. Null pointers are skipped.
*/
class ScopedUiTimer
{
public:
    ScopedUiTimer (double* maxMs, double* totalMs, std::int32_t* count) noexcept
        : start (tonvo::platform::MonotonicClock::nowMsPrecise()), maximum (maxMs), total (totalMs), counter (count)
    {
    }

    ~ScopedUiTimer()
    {
        const double elapsed = tonvo::platform::MonotonicClock::nowMsPrecise() - start;

        if (maximum != nullptr && elapsed > *maximum)
            *maximum = elapsed;

        if (total != nullptr)
            *total += elapsed;

        if (counter != nullptr)
            ++*counter;
    }

    ScopedUiTimer (const ScopedUiTimer&) = delete;
    ScopedUiTimer& operator= (const ScopedUiTimer&) = delete;

private:
    double start;
    double* maximum;
    double* total;
    std::int32_t* counter;
};

} // namespace tonvo::ui
