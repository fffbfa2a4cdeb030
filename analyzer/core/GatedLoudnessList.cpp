/*
 * Keeps loudness values in arrival order and, beside them, a count, a power sum and a linked chain
 * for each 0.1 dB bin. append updates all of these together, so above and spreadFrom can take
 * whole bins from the totals and walk a chain just where the gate cuts through a bin. prepare has
 * to run first, because a limit of 0 refuses every append. Indices rather than pointers link the
 * chains, and clear drops values and chain heads together so that no head outlives its value.
 */
#include "analyzer/core/GatedLoudnessList.h"

#include "analyzer/core/Histogram.h"
#include "analyzer/core/LevelMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonvo::analyzer
{

void GatedLoudnessList::prepare (std::size_t newLimit, double newPowerOffsetDb)
{
    // Chain links are 32-bit; no capture is that long.
    limit = std::min<std::size_t> (newLimit, (std::size_t) std::numeric_limits<std::int32_t>::max());
    powerOffsetDb = newPowerOffsetDb;
    // Written once here, so that the audio thread never takes a page fault as the
    // lists grow into memory the system has not handed over yet.
    values.assign (limit, 0.0f);
    powers.assign (limit, 0.0);
    nextInBin.assign (limit, -1);
    clear();
}

void GatedLoudnessList::clear() noexcept
{
    values.clear();
    powers.clear();
    nextInBin.clear();
    // -1 ends a chain, since forEachInBin stops at a negative index; 0 would point at the first
    // value.
    headOfBin.fill (-1);
    binCount.fill (0);
    binPower.fill (0.0);
    largest = 0.0f;
}

int GatedLoudnessList::binOf (double value) noexcept
{
    // Rounds to the nearest bin: -23.04 gives 469.6 and so bin 470, whose level is -23.0. Values
    // above 0 LUFS share the last bin, 700.
    return nearestIndex ((value - floorLufs) * 10.0, numBins - 1);
}

bool GatedLoudnessList::append (float value) noexcept
{
    if (values.size() >= limit)
        return false;

    const double power = std::pow (10.0, ((double) value + powerOffsetDb) / 10.0);
    const auto index = (std::int32_t) values.size();
    // The first value replaces the 0 left by clear, which would otherwise beat every negative
    // loudness.
    largest = values.empty() ? value : std::max (largest, value);
    values.push_back (value);
    powers.push_back (power);
    nextInBin.push_back (-1);

    // A value below -70 still counts for size, back and maximum, but enters no bin, so no gate
    // finds it.
    if ((double) value >= floorLufs)
    {
        const auto bin = (std::size_t) binOf (value);
        // The new value goes in front of its chain, which takes constant time and leaves the chain
        // running from newest to oldest.
        nextInBin.back() = headOfBin[bin];
        headOfBin[bin] = index;
        ++binCount[bin];
        binPower[bin] += power;
    }

    return true;
}

GatedLoudnessList::Gated GatedLoudnessList::above (double threshold, bool inclusive) const noexcept
{
    threshold = std::max (threshold, floorLufs);

    // -70 itself is binned; a strict gate at -70 still has to look into bin 0.
    const int thresholdBin = binOf (threshold);
    Gated result;

    // For a threshold of -33.02 the bin is 370: bins from 371 up count whole, and the values in
    // bin 370 are compared one by one below.
    for (int bin = thresholdBin + 1; bin < numBins; ++bin)
    {
        result.count += binCount[(std::size_t) bin];
        result.powerSum += binPower[(std::size_t) bin];
    }

    forEachInBin (thresholdBin, [&] (float value, double power)
    {
        if (inclusive ? (double) value >= threshold : (double) value > threshold)
        {
            ++result.count;
            result.powerSum += power;
        }
    });

    return result;
}

GatedLoudnessList::Spread GatedLoudnessList::spreadFrom (double gate) const noexcept
{
    gate = std::max (gate, floorLufs);
    const int gateBin = binOf (gate);

    std::uint32_t keptInGateBin = 0;
    float smallestInGateBin = std::numeric_limits<float>::max();

    forEachInBin (gateBin, [&] (float value, double)
    {
        if ((double) value >= gate)
        {
            ++keptInGateBin;
            smallestInGateBin = std::min (smallestInGateBin, value);
        }
    });

    // The histogram as seen through the gate: nothing below its bin, the checked count in it, full
    // counts above.
    auto keptAt = [&] (int bin) -> std::uint32_t
    {
        return bin < gateBin ? 0u : bin == gateBin ? keptInGateBin : binCount[(std::size_t) bin];
    };

    Spread spread;

    for (int bin = gateBin; bin < numBins; ++bin)
        spread.count += keptAt (bin);

    if (spread.count == 0)
        return spread;

    auto levelOf = [] (int bin) { return bin < 0 ? 0.0f : (float) (floorLufs + 0.1 * bin); };

    const auto bins = percentileBins (keptAt, numBins, spread.count, std::array { 0.10, 0.90, 0.95 });
    spread.p10 = levelOf (bins[0]);
    spread.p90 = levelOf (bins[1]);
    spread.p95 = levelOf (bins[2]);
    // Once any value passes the gate, the list's largest passes too, so no search is needed.
    spread.maximum = largest;

    if (keptInGateBin > 0)
    {
        spread.minimum = smallestInGateBin;
    }
    else
    {
        // The gate's bin kept nothing although the count is above 0, so a filled bin must follow
        // and the search ends inside the array. Bins rise with the value, so the first filled one
        // holds the minimum.
        int bin = gateBin + 1;

        while (binCount[(std::size_t) bin] == 0)
            ++bin;

        float smallest = std::numeric_limits<float>::max();
        forEachInBin (bin, [&smallest] (float value, double) { smallest = std::min (smallest, value); });
        spread.minimum = smallest;
    }

    return spread;
}

} // namespace tonvo::analyzer
