#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tonvo::analyzer
{

//==============================================================================
/**
    A stored list of loudness values that answers the gating questions of integrated
    loudness and loudness range without walking the list on every refresh.

    Every value at or above -70 LUFS is also counted, with its power, in the 701 bins
    of 0.1 dB of the loudness histogram (bin b near -70 + 0.1 b). Bins are monotonic in
    the value, so a gate at threshold t keeps every bin above t's bin whole and drops
    every bin below it; only the values in t's own bin need a look, and each bin chains
    its values for that. A question costs a pass over the bins, not over the list.
*/
class GatedLoudnessList
{
public:
    static constexpr int numBins = 701;
    static constexpr double floorLufs = -70.0;

    /** Values counted by a gate and the sum of their powers. */
    struct Gated
    {
        std::uint32_t count = 0;
        double powerSum = 0.0;
    };

    /** The loudness histogram of the values kept by a gate. */
    struct Spread
    {
        std::uint32_t count = 0;   ///< values kept
        float p10 = 0.0f;          ///< 10th percentile (bin level)
        float p90 = 0.0f;          ///< 90th percentile (bin level)
        float p95 = 0.0f;          ///< 95th percentile (bin level)
        float minimum = 0.0f;      ///< smallest kept value
        float maximum = 0.0f;      ///< largest kept value
    };

    /** Reserves room for `limit` values, the size at which appends stop; a value's power
        is 10^((value + powerOffsetDb) / 10). Allocates. */
    void prepare (std::size_t limit, double powerOffsetDb);

    /** Empties the list, keeping its storage. */
    void clear() noexcept;

    /** Appends a value; false (and nothing stored) when the list is at its limit. */
    bool append (float value) noexcept;

    std::size_t size() const noexcept   { return values.size(); }
    bool empty() const noexcept         { return values.empty(); }
    /** The latest value (the list must not be empty). */
    float back() const noexcept         { return values.back(); }
    /** The largest value (the list must not be empty). */
    float maximum() const noexcept      { return largest; }

    /** Values above the threshold (at or above when inclusive), the threshold taken as
        at least -70, and their power sum. */
    Gated above (double threshold, bool inclusive) const noexcept;

    /** The percentiles, minimum and maximum of the values at or above the gate (which
        is taken as at least -70). */
    Spread spreadFrom (double gate) const noexcept;

private:
    static int binOf (double value) noexcept;

    template <typename Visit>
    void forEachInBin (int bin, Visit&& visit) const noexcept
    {
        for (auto i = headOfBin[(std::size_t) bin]; i >= 0; i = nextInBin[(std::size_t) i])
            visit (values[(std::size_t) i], powers[(std::size_t) i]);
    }

    std::size_t limit = 0;
    double powerOffsetDb = 0.0;
    std::vector<float> values;
    std::vector<double> powers;
    std::vector<std::int32_t> nextInBin;
    std::array<std::int32_t, numBins> headOfBin {};
    std::array<std::uint32_t, numBins> binCount {};
    std::array<double, numBins> binPower {};
    float largest = 0.0f;
};

} // namespace tonvo::analyzer
