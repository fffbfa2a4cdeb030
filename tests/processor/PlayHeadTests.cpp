#include "analyzer/spectral/ErbBands.h"
#include "tests/processor/ProcessorTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using tonvo::test::ProcessorRig;

TEST (MasterPlayHead, WithoutAPlayHeadEveryBlockIsMeasuredAtPositionZero)
{
    ProcessorRig rig (48000.0, 512, false);

    for (int block = 0; block < 20; ++block)
        rig.processOneBlock (rig.sine (440.0, 0.5));

    EXPECT_TRUE (rig.processor->master().isTransportPlaying());
    EXPECT_EQ (rig.processor->master().getTransportPosition(), 0);
    EXPECT_EQ (rig.processor->getMasterTransportEpoch(), 0);
    EXPECT_EQ (rig.snapshot().sampleCount, 20u * 512u);

    // Where the blocks sit is unknown, so none of their frames is put beside a Reader's.
    for (int block = 0; block < 100; ++block)
        rig.processOneBlock (rig.sine (440.0, 0.5));

    EXPECT_GT (rig.snapshot().spectralFrames, 0u);
    EXPECT_EQ (rig.processor->master().masterErbRing().writeCount(), 0u);
}

TEST (MasterPlayHead, AHostWithoutAPositionCountsAsPlaying)
{
    ProcessorRig rig;
    rig.run (3, 4800, true);
    rig.run (2, -1, false);   // the play head answers without a position

    EXPECT_TRUE (rig.processor->master().isTransportPlaying());
    EXPECT_EQ (rig.processor->master().getTransportPosition(), 4800 + 2 * 512);
    EXPECT_EQ (rig.snapshot().sampleCount, 5u * 512u);
}

TEST (MasterPlayHead, StoppedTransportFeedsNothingButStillPublishes)
{
    ProcessorRig rig;
    rig.run (10, 96000, false, rig.sine (440.0, 0.5));

    EXPECT_FALSE (rig.processor->master().isTransportPlaying());
    const auto snapshot = rig.snapshot();
    EXPECT_EQ (snapshot.sampleCount, 0u);
    EXPECT_EQ (snapshot.sourceKind, (std::uint8_t) SourceKind::masterBus);
    EXPECT_GT (rig.processor->master().meters().samplePeakDb.load(), -7.0f);   // the meters run all the same
}

TEST (MasterPlayHead, JumpsAreCountedBeyondTheTolerance)
{
    struct Case
    {
        const char* name;
        bool playing;
        std::int64_t beyondExpected;
        int jumps;
    };

    // Stopped, the position should not move (64 samples of jitter allowed); playing, it
    // should move by the block (and a block plus 64 more either way).
    const Case cases[] = {
        { "stopped, +64", false, 64, 0 },
        { "stopped, +65", false, 65, 1 },
        { "stopped, -65", false, -65, 1 },
        { "playing, +576", true, 576, 0 },
        { "playing, +577", true, 577, 1 },
        { "playing, -577", true, -577, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig (48000.0, 512);
        const std::int64_t start = 480000;

        rig.run (1, start, c.playing);
        const std::int64_t expected = c.playing ? start + 512 : start;
        rig.run (1, expected + c.beyondExpected, c.playing);

        EXPECT_EQ (rig.processor->getMasterTransportEpoch(), c.jumps);
    }
}

TEST (MasterPlayHead, PlaybackStartingInTheFirstTwoSecondsResetsTheMeters)
{
    struct Case { double startSeconds; bool resets; };

    for (const auto& c : { Case { 1.9, true }, Case { 2.0, false } })
    {
        SCOPED_TRACE (c.startSeconds);
        ProcessorRig rig;

        // Meters run while stopped: a second of a -20 dBFS tone.
        rig.run (94, 0, false, rig.sine (997.0, 0.1));
        ASSERT_NEAR (rig.processor->master().meters().integratedLufs.load(), -20.0f, 0.05f);

        // Playback starts on a silent block.
        rig.run (1, (std::int64_t) (c.startSeconds * rig.sampleRate), true);

        if (c.resets)
            EXPECT_EQ (rig.processor->master().meters().integratedLufs.load(), -70.0f);
        else
            EXPECT_NEAR (rig.processor->master().meters().integratedLufs.load(), -20.0f, 0.05f);
    }
}

TEST (MasterPlayHead, TheErbRingIsFedOnlyWhilePlaying)
{
    ProcessorRig rig;
    float levels[34];

    rig.run (40, 0, false, rig.sine (440.0, 0.5));
    EXPECT_FALSE (rig.processor->getMasterErbSpectrum (levels));

    rig.run (40, 0, true, rig.sine (440.0, 0.5));
    ASSERT_TRUE (rig.processor->getMasterErbSpectrum (levels));
    EXPECT_FALSE (rig.processor->getMasterErbSpectrum (nullptr));

    // 440 Hz is loudest in its own ERB band, far above the top band.
    int toneBand = 0;
    for (int band = 0; band < 34; ++band)
        if (tonvo::analyzer::ErbBands::lowerHz (band) <= 440.0 && 440.0 < tonvo::analyzer::ErbBands::upperHz (band))
            toneBand = band;

    EXPECT_EQ (std::max_element (levels, levels + 34) - levels, toneBand);
    EXPECT_GT (levels[toneBand], levels[33] + 30.0f);
}
