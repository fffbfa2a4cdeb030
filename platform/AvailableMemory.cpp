/*
 * Answers from the test source when one is set, otherwise by scanning /proc/meminfo afresh on each
 * call.
 */
#include "platform/AvailableMemory.h"

#include "platform/NumberText.h"

#include <atomic>
#include <fstream>
#include <algorithm>
#include <string>
#include <string_view>

namespace tonvo::platform
{

namespace
{
    std::atomic<AvailableMemory::Source> testSource { nullptr };
}

std::optional<std::uint64_t> AvailableMemory::bytes()
{
    if (auto source = testSource.load (std::memory_order_acquire))
        return source();

    // The line reads "MemAvailable:   12345678 kB".
    std::ifstream meminfo ("/proc/meminfo");
    std::string line;
    const std::string label = "MemAvailable:";

    while (std::getline (meminfo, line))
    {
        // The length test runs before the suffix test and keeps the unsigned subtractions here and
        // below from wrapping.
        if (line.compare (0, label.size(), label) != 0 || line.size() < label.size() + 3
            || line.compare (line.size() - 3, 3, " kB") != 0)
            continue;

        auto digits = std::string_view (line).substr (label.size(), line.size() - 3 - label.size());
        // With nothing but blanks the search gives npos; min cuts that to the view's length, which
        // remove_prefix must not exceed.
        digits.remove_prefix (std::min (digits.find_first_not_of (' '), digits.size()));

        const auto kilobytes = NumberText::parseInteger (digits);

        if (! kilobytes || *kilobytes < 0)
            return std::nullopt;

        // 12345678 kB becomes 12641974272 bytes.
        return (std::uint64_t) *kilobytes * 1024u;
    }

    return std::nullopt;
}

void AvailableMemory::setSourceForTesting (Source source) noexcept
{
    testSource.store (source, std::memory_order_release);
}

} // namespace tonvo::platform
