#include "product/ProductDataSourceV2.h"
#include "platform/trace/TracedMetrics.h"
#include "tests/processor/HandWrittenReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using tonvo::evidence::BoxSlot;
using tonvo::evidence::BoxSlotTable;
using tonvo::evidence::EvidenceBox;
using tonvo::evidence::SlotInfo;
using tonvo::evidence::slotIntegratedLufs;

using tonvo::platform::tracedMetrics;

using tonvo::product::ProductDataSourceV2;

namespace
{
    /** Reader slots 3 and 5 of the rig, as chips. */
    constexpr int kickChip = 4;
    constexpr int bassChip = 6;

    /** A box filled and sealed as the evidence session does it. */
    EvidenceBox ingestedBox (ProductDataSourceV2& source)
    {
        EvidenceBox box;
        box.setCapture (source.captureId(), source.captureGeneration());
        std::vector<std::string> notes;
        source.ingest (box, notes);
        box.seal();
        return box;
    }
}

TEST (ProductBoxGates, AMasterAndTwoReadersOfOneCapturePassTheirGatesAndTheFullMixOnceMaskingIsFound)
{
    tonvo::test::TwoReadersRig pump;
    auto& rig = pump.link.rig;
    ProductDataSourceV2 source (pump.processor);

    // Analyze: a new generation that the master adopts at its next block and both
    // Readers at their next take.
    pump.processor.beginCaptureGeneration();
    const auto generation = (std::uint32_t) pump.processor.getCaptureGeneration();
    pump.kick.restartTake (generation, pump.link.clock.nowMs());
    pump.bass.restartTake (generation, pump.link.clock.nowMs());
    rig.run (150, 0, true, rig.sine (110.0, 0.3));

    // Before the pump has compared anything for this capture, masking is not comparable.
    pump.play (1);
    const auto early = ingestedBox (source);
    EXPECT_TRUE (early.gateMaster().ok);
    EXPECT_FALSE (early.gateMasking().usable);
    EXPECT_EQ (early.gateMasking().reason.rfind ("NOT_COMPARABLE -- the masking engine ran", 0), 0u);

    pump.play (40);
    const auto box = ingestedBox (source);

    EXPECT_TRUE (box.gateMaster().ok);
    EXPECT_EQ (box.presentChips(), (std::vector<int> { kickChip, bassChip }));

    for (const int chip : { kickChip, bassChip })
    {
        EXPECT_TRUE (box.gateChip (chip).ok) << chip;

        // Every traced metric passes the chip's source conditions; the Readers assert
        // loudness, so their integrated loudness reads as published.
        for (const auto& traced : tracedMetrics)
        {
            const auto slot = (BoxSlot) std::distance (BoxSlotTable.begin(),
                std::find_if (BoxSlotTable.begin(), BoxSlotTable.end(),
                              [&] (const SlotInfo& row) { return std::string (row.name) == traced.metric; }));
            const auto read = box.chipScalar (chip, slot);
            EXPECT_TRUE (read.ok || read.reason == std::string (traced.metric) + " was transported but the core did not assert it")
                << traced.metric << ": " << read.reason;
        }

        const auto loudness = box.chipScalar (chip, slotIntegratedLufs);
        EXPECT_TRUE (loudness.ok);
        EXPECT_EQ (loudness.value, -14.0f);
    }

    const auto masking = box.gateMasking();
    ASSERT_TRUE (masking.usable) << masking.reason;
    EXPECT_TRUE (box.gateChipMasking (kickChip).usable);
    EXPECT_TRUE (box.gateFullMix().ok);
    EXPECT_TRUE (box.gateFullMix().reasons.empty());
}
