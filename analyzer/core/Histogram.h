#pragma once

#include <cmath>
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

} // namespace tonvo::analyzer
