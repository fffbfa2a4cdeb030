#include "EngineTestSignals.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

using tonvo::analyzer::CaptureIdentity;
using tonvo::analyzer::ConfidenceReason;
using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::reasonBit;

using namespace tonvo::test;

TEST (EngineAllocation, TheHookCountsAllocations)
{
    CountAllocations hook;
    auto* p = new std::vector<int> (100);
    delete p;
    EXPECT_GE (hook.count(), 2);
}

// A take that runs past its capacity fills and then refuses every list: the whole of
// process, refresh included, must still allocate nothing once prepared.
TEST (EngineAllocation, ProcessAllocatesNothingAfterPrepare)
{
    constexpr double rate = 48000.0;
    MeasurementCoreV2::Config config;
    config.capacitySeconds = 2;

    StereoSignal signal = noise (-20.0, 4.0, rate, true, 21);
    signal.append (silence (1.0, rate));

    // Clicks to drive the hit detector through attacks, decays and tails.
    for (std::int64_t i = (std::int64_t) rate; i < signal.size(); i += 6000)
        signal.left[(std::size_t) i] = signal.right[(std::size_t) i] = 0.9f;

    MeasurementCoreV2 engine;
    engine.prepare (rate, 2, config);

    int frames = 0;
    engine.setErbFrameCallback ([] (void* context, const float*, int, std::uint32_t, std::int64_t)
                                { ++*static_cast<int*> (context); }, &frames);

    CaptureIdentity id;
    id.sourceId = "reader-slot-31";
    id.transportStartSample = 0;

    {
        CountAllocations hook;
        engine.reset (id);

        for (int round = 0; round < 3; ++round)
            feed (engine, signal, 511);

        EXPECT_EQ (hook.count(), 0);
    }

    EXPECT_GT (frames, 100) << "the frame path ran too";

    const auto s = engine.buildSnapshot();
    EXPECT_NE (s.confidenceReasonMask & reasonBit (ConfidenceReason::truncated), 0u);
    EXPECT_GT (engine.liveSnapshot().sampleCount, 3u * 4u * 48000u);
}
