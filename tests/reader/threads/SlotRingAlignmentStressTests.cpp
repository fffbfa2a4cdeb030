#include "reader/SlotRing.h"
#include "tests/analyzer/ErbRingStress.h"
#include "tests/reader/support/ScratchBlock.h"

#include <gtest/gtest.h>

using tonvo::analyzer::CrossChannelAligner;

// A Reader's audio thread writes its slot ring while the main plug-in's pump drains it
// into the aligner through the slot ring reader: no copy may mix two records, and every
// record is either taken or counted as lost.
TEST (SlotRingAlignmentStress, ConcurrentWriteAndDrainLoseNothingUncounted)
{
    using namespace tonvo::reader;

    constexpr std::int64_t hop = 4096;
    constexpr tonvo::analyzer::ErbRingIdentity take { 0xC0FFEE, 0, 3, 1 };
    const auto slot = tonvo::test::makeZeroSlot();

    const auto outcome = tonvo::test::runErbRingStress (60000, hop,
        [&] (std::int64_t k, std::uint32_t, const float* levels, std::int64_t timeline)
        {
            writeRingRecord (*slot, take, (std::uint32_t) k, timeline, levels);
        },
        [&] (CrossChannelAligner& aligner)
        {
            const int added = aligner.drainSlotRing (SlotRingReader (*slot), 4, take.captureId, take.generation,
                                                     take.epoch, take.ownerId);
            return std::pair { added, &aligner.getSlotHistory (4) };
        });

    EXPECT_EQ (outcome.mixedFrames, 0);
    EXPECT_EQ (outcome.badCells, 0);
    EXPECT_GT (outcome.cells, 0u);
    EXPECT_GT (outcome.taken, 0u);
    EXPECT_EQ (outcome.era, 0u);
    EXPECT_EQ (outcome.accounted, outcome.written);
}
