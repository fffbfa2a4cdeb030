/*
 * Reads CLOCK_MONOTONIC in milliseconds, or the test source when one is set; nowMs rounds down
 * what nowMsPrecise returns, so both follow the same source.
 */
#include "platform/MonotonicClock.h"

#include <atomic>
#include <cmath>
#include <ctime>

namespace tonvo::platform
{

namespace
{
    std::atomic<MonotonicClock::Source> testSource { nullptr };
    static_assert (std::atomic<MonotonicClock::Source>::is_always_lock_free);

    double systemMs() noexcept
    {
        timespec ts {};
        clock_gettime (CLOCK_MONOTONIC, &ts);
        return (double) ts.tv_sec * 1000.0 + (double) ts.tv_nsec / 1.0e6;
    }
}

double MonotonicClock::nowMsPrecise() noexcept
{
    if (auto source = testSource.load (std::memory_order_acquire))
        return source();

    return systemMs();
}

std::uint64_t MonotonicClock::nowMs() noexcept
{
    const auto ms = nowMsPrecise();

    // Written as a negation so that NaN, which fails every comparison, also ends here.
    if (! (ms >= 1.0))
        return 1; // keeps 0 free for "never", also for a fake clock set to 0

    // This is the largest double below 2^64; converting anything from 2^64 up would be undefined.
    if (ms >= 18446744073709549568.0)
        return UINT64_MAX;

    return (std::uint64_t) std::floor (ms);
}

void MonotonicClock::setSourceForTesting (Source source) noexcept
{
    testSource.store (source, std::memory_order_release);
}

} // namespace tonvo::platform
