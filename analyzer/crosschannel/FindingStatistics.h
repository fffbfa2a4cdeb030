#pragma once

#include "analyzer/spectral/ErbBands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// What the masking and buildup analysers build their findings from: constant-memory
// histograms for medians, the confidence of a finding, and the named band a finding
// belongs to.
namespace tonvo::analyzer
{

//==============================================================================
/** A histogram of 1-dB bins with a running count, from which the masking and buildup
    analysers take their medians in constant memory however long a capture runs.
    Bin i holds values in [i - offset, i - offset + 1).
*/
template <std::size_t binCount>
struct LevelHistogram
{
    std::array<std::uint32_t, binCount> bins {};
    std::uint32_t count = 0;

    /** Counts one value in bin clamp(floor(value) + offset, 0, binCount - 1). */
    void add (double value, int offset) noexcept
    {
        const double position = std::floor (value) + offset;
        const auto last = (double) (binCount - 1);
        addToBin ((std::size_t) std::clamp (std::isnan (position) ? 0.0 : position, 0.0, last));
    }

    /** Counts one value in the given bin (clamped to the histogram). */
    void addToBin (std::size_t bin) noexcept
    {
        ++bins[std::min (bin, binCount - 1)];
        ++count;
    }

    /** Adds another histogram's bins and count to this one. */
    void merge (const LevelHistogram& other) noexcept
    {
        for (std::size_t i = 0; i < binCount; ++i)
            bins[i] += other.bins[i];

        count += other.count;
    }

    /** 0 when empty; else the centre (i - offset + 0.5) of the first bin whose running sum
        exceeds half the count (integer halving); `fallback` when no bin does. */
    float median (int offset, float fallback) const noexcept
    {
        if (count == 0)
            return 0.0f;

        const auto half = count / 2;
        std::uint64_t running = 0;

        for (std::size_t i = 0; i < binCount; ++i)
        {
            running += bins[i];

            if (running > half)
                return (float) ((int) i - offset) + 0.5f;
        }

        return fallback;
    }
};

/** A finding's confidence from the cells behind it: full at ten times the minimum it
    needs to be reported (120 by default), never below 0.05. */
inline float findingConfidence (std::uint32_t cells, std::int32_t minActiveFrames) noexcept
{
    const auto full = (float) minActiveFrames * 10.0f;

    if (! (full > 0.0f))
        return 1.0f;

    return std::min (std::max ((float) cells / full, 0.05f), 1.0f);
}

//==============================================================================
/** The named band (0 Sub .. 6 Air) whose [lower, upper) edges hold the centre of a
    finding's frequency span, or -1 when the centre lies outside 20 Hz .. 20 kHz. */
inline int namedBandOfSpan (float startHz, float endHz) noexcept
{
    const auto& edges = analyzer::NamedBands::edgesHz;
    const float centre = (startHz + endHz) / 2.0f;

    for (int k = 0; k < analyzer::NamedBands::numBands; ++k)
        if (edges[(std::size_t) k] <= centre && centre < edges[(std::size_t) k + 1])
            return k;

    return -1;
}

/** For each named band the highest `state` among the present events (anything with
    present, state, bandStartHz and bandEndHz) whose span is centred in it. */
template <typename Event>
std::array<std::int32_t, analyzer::NamedBands::numBands> highestStatePerNamedBand (const std::vector<Event>& events)
{
    static_assert (analyzer::NamedBands::numBands == 7);
    std::array<std::int32_t, analyzer::NamedBands::numBands> highest {};

    for (const auto& event : events)
    {
        const int band = namedBandOfSpan (event.bandStartHz, event.bandEndHz);

        if (event.present && band >= 0)
            highest[(std::size_t) band] = std::max (highest[(std::size_t) band], event.state);
    }

    return highest;
}

} // namespace tonvo::analyzer
