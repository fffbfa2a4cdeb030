/*
 * Holds a loudness list that answers from bins against plain passes over the same values. Random
 * lists go through both, and counts, power sums, percentiles and extremes are compared for several
 * thresholds, with the threshold itself included and excluded. A second test covers the size limit
 * and reuse after clearing.
 */
#include "analyzer/core/GatedLoudnessList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using tonvo::analyzer::GatedLoudnessList;

namespace
{
    // The gates as plain passes over the list, to hold the binned answers against.
    GatedLoudnessList::Gated bruteAbove (const std::vector<float>& values, double threshold, bool inclusive, double offset)
    {
        GatedLoudnessList::Gated g;
        // No gate reaches below -70, so a threshold of -71.2 acts as -70.
        threshold = std::max (threshold, -70.0);

        for (float v : values)
        {
            const double x = v;

            if (inclusive ? x >= threshold : x > threshold)
            {
                ++g.count;
                // Levels are summed as powers, with the offset added in dB before the conversion.
                g.powerSum += std::pow (10.0, (x + offset) / 10.0);
            }
        }

        return g;
    }

    float brutePercentile (std::vector<float> kept, double p)
    {
        // Nearest-bin histogram of 0.1 dB from -70, then the first bin reaching ceil(n p).
        std::vector<std::uint32_t> bins (701, 0);

        for (float v : kept)
            ++bins[(std::size_t) std::clamp (std::lround (((double) v + 70.0) * 10.0), 0L, 700L)];

        // The rank is rounded up and is at least 1: 25 values at 0.10 give 2.5, so the third
        // lowest decides.
        const auto target = std::max<std::uint64_t> (1, (std::uint64_t) std::ceil ((double) kept.size() * p));
        std::uint64_t running = 0;

        for (std::size_t b = 0; b < bins.size(); ++b)
            if ((running += bins[b]) >= target)
                return (float) (-70.0 + 0.1 * (double) b);

        // Reached only for an empty list, where no bin can meet the target of 1; the test skips
        // that case.
        return 0.0f;
    }
}

// Values are drawn on and around bin edges and gate thresholds, where a binned
// answer would go wrong first.
TEST (GatedLoudnessList, BinnedGatesEqualPlainPassesOverTheList)
{
    std::mt19937 random (17);
    std::uniform_real_distribution<double> level (-80.0, 5.0);
    std::uniform_int_distribution<int> edge (-800, 50);

    for (int round = 0; round < 40; ++round)
    {
        GatedLoudnessList list;
        list.prepare (400, 0.691);
        std::vector<float> values;

        for (int i = 0; i < 300; ++i)
        {
            // Every third value sits on a 0.1 dB step or halfway between two: a draw of -300 gives
            // -30.0 for even i and -29.95 for odd i.
            const double v = (i % 3 == 0) ? edge (random) * 0.1 + 0.05 * (i % 2) : level (random);
            values.push_back ((float) v);
            ASSERT_TRUE (list.append ((float) v));
        }

        // A value exactly on the floor is kept by the inclusive gate and dropped by the strict
        // one.
        values.push_back (-70.0f);
        list.append (-70.0f);

        for (double threshold : { -71.2, -70.0, -69.95, -30.0, -30.05, -29.95, (double) values[7], (double) values[12], 4.9 })
        {
            for (bool inclusive : { false, true })
            {
                const auto binned = list.above (threshold, inclusive);
                const auto plain = bruteAbove (values, threshold, inclusive, 0.691);
                ASSERT_EQ (binned.count, plain.count) << threshold << " " << inclusive;
                // The tolerance is relative because adding the powers in another order can round
                // differently; the counts must match exactly.
                ASSERT_NEAR (binned.powerSum, plain.powerSum, 1e-9 * plain.powerSum);
            }

            std::vector<float> kept;

            for (float v : values)
                if ((double) v >= std::max (threshold, -70.0))
                    kept.push_back (v);

            const auto spread = list.spreadFrom (threshold);
            ASSERT_EQ (spread.count, kept.size());

            if (kept.empty())
                continue;

            EXPECT_EQ (spread.p10, brutePercentile (kept, 0.10));
            EXPECT_EQ (spread.p90, brutePercentile (kept, 0.90));
            EXPECT_EQ (spread.p95, brutePercentile (kept, 0.95));
            // The extremes are the exact values, while the percentiles are bin positions.
            EXPECT_EQ (spread.minimum, *std::min_element (kept.begin(), kept.end()));
            EXPECT_EQ (spread.maximum, *std::max_element (kept.begin(), kept.end()));
        }
    }
}

TEST (GatedLoudnessList, StopsAtItsLimitAndClearsForANewTake)
{
    GatedLoudnessList list;
    list.prepare (3, 0.0);
    EXPECT_TRUE (list.append (-20.0f));
    EXPECT_TRUE (list.append (-10.0f));
    // A value under -70 takes up one of the three places but is not counted by the gate below.
    EXPECT_TRUE (list.append (-90.0f));
    EXPECT_FALSE (list.append (-5.0f));
    EXPECT_EQ (list.size(), 3u);
    EXPECT_EQ (list.back(), -90.0f);
    // The refused -5 must leave no trace, in the maximum either.
    EXPECT_EQ (list.maximum(), -10.0f);
    EXPECT_EQ (list.above (-70.0, true).count, 2u);

    list.clear();
    EXPECT_TRUE (list.empty());
    EXPECT_EQ (list.above (-70.0, true).count, 0u);
    EXPECT_EQ (list.spreadFrom (-70.0).count, 0u);
    EXPECT_TRUE (list.append (-30.0f));
    // -30 is below the earlier maximum of -10, so a maximum that survived clear() would show here.
    EXPECT_EQ (list.maximum(), -30.0f);
}
