#include "analyzer/crosschannel/MasterErbRing.h"
#include "tests/analyzer/ErbRingStress.h"

#include <gtest/gtest.h>

using tonvo::analyzer::CrossChannelAligner;
using tonvo::analyzer::MasterErbFeed;
using tonvo::analyzer::MasterErbRing;
using tonvo::analyzer::pushMasterErbRecord;

// The audio thread pushes master records (changing its epoch once, as a locate does)
// while the message thread drains, aligns and checks every frame it gets: no copy may mix
// two records, frames stay in timeline order, and every record written is either taken
// or counted as lost.
TEST (MasterErbRingStress, ConcurrentPushAndDrainLoseNothingUncounted)
{
    constexpr std::int64_t hop = 4096;
    MasterErbRing ring;
    ring.setIdentity (5, 1, 0);
    MasterErbFeed feed { &ring, 0, 0, true };

    const auto outcome = tonvo::test::runErbRingStress (60000, hop,
        [&] (std::int64_t k, std::uint32_t epoch, const float* levels, std::int64_t timeline)
        {
            ring.setIdentity (5, 1, (std::int32_t) epoch);
            pushMasterErbRecord (&feed, levels, 34, (std::uint32_t) k, timeline);
        },
        [&] (CrossChannelAligner& aligner)
        {
            int added = 0;

            if (const auto identity = ring.currentIdentity())
                added = aligner.drainMasterRing (ring, identity->captureId, (std::int32_t) identity->generation,
                                                 (std::int32_t) identity->epoch);

            return std::pair { added, &aligner.getMasterHistory() };
        });

    EXPECT_EQ (outcome.mixedFrames, 0);
    EXPECT_EQ (outcome.badCells, 0);
    EXPECT_GT (outcome.cells, 0u);
    EXPECT_GT (outcome.taken, 0u);
    EXPECT_GE (outcome.era, 1u);
    EXPECT_EQ (ring.writeCount(), outcome.written);
    EXPECT_EQ (outcome.accounted, outcome.written);
}
