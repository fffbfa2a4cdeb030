#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tonvo::analyzer
{

/** Percentile p of a histogram holding `total` values: the first bin at which the
    running count reaches ceil(total x p), at least 1; -1 when no bin reaches it.
    countAt (bin) gives a bin's count. */
template <typename CountAt>
int percentileBin (CountAt&& countAt, int numBins, std::uint64_t total, double p) noexcept
{
    const double wanted = std::ceil ((double) total * p);
    const std::uint64_t target = wanted > 1.0 ? (std::uint64_t) wanted : 1;
    std::uint64_t running = 0;

    for (int bin = 0; bin < numBins; ++bin)
    {
        running += countAt (bin);

        if (running >= target)
            return bin;
    }

    return -1;
}

/** Several percentiles of one histogram in one walk: the same bins percentileBin gives
    for each (ps ascending). */
template <typename CountAt, std::size_t count>
std::array<int, count> percentileBins (CountAt&& countAt, int numBins, std::uint64_t total,
                                       const std::array<double, count>& ps) noexcept
{
    std::array<std::uint64_t, count> targets {};
    std::array<int, count> bins {};

    for (std::size_t i = 0; i < count; ++i)
    {
        const double wanted = std::ceil ((double) total * ps[i]);
        targets[i] = wanted > 1.0 ? (std::uint64_t) wanted : 1;
        bins[i] = -1;
    }

    std::uint64_t running = 0;
    std::size_t next = 0;

    for (int bin = 0; bin < numBins && next < count; ++bin)
    {
        running += countAt (bin);

        while (next < count && running >= targets[next])
            bins[next++] = bin;
    }

    return bins;
}

} // namespace tonvo::analyzer
