#pragma once

#include <cstdint>
#include <optional>

namespace tonvo::platform
{

//==============================================================================
/** How much memory the system can still hand out without swapping (the kernel's
    MemAvailable estimate). Linux grants far larger allocations than it can back and
    ends the process when the pages are touched, so work that would fill gigabytes (a
    decoded audio file) asks here first instead of trusting the allocation to fail.

    Tests replace the figure with their own source.
*/
struct AvailableMemory
{
    /** Available bytes; nothing when the system does not say. */
    static std::optional<std::uint64_t> bytes();

    /** A replacement source (nullptr restores the system's figure). */
    using Source = std::optional<std::uint64_t> (*)();
    static void setSourceForTesting (Source source) noexcept;
};

} // namespace tonvo::platform
