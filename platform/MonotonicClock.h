#pragma once

#include <cstdint>

namespace tonvo::platform
{

//==============================================================================
/** The one millisecond clock of the system.

    Heartbeats, publication stamps and lease ages are written by one process and
    judged by another, so every plug-in reads the same clock: CLOCK_MONOTONIC, which
    counts from the same origin in every process of the machine and never jumps with
    the wall clock. Both readings are safe on the audio thread (no lock, no allocation;
    clock_gettime is served by the vDSO).

    Tests replace the clock with their own source, so that no test waits in real time.
*/
struct MonotonicClock
{
    /** Milliseconds as a whole number; 0 is never a valid reading, so it can mean "never". */
    static std::uint64_t nowMs() noexcept;

    /** Milliseconds with their fraction. */
    static double nowMsPrecise() noexcept;

    /** A replacement source of fractional milliseconds (nullptr restores the real clock). */
    using Source = double (*)() noexcept;
    static void setSourceForTesting (Source source) noexcept;
};

} // namespace tonvo::platform
