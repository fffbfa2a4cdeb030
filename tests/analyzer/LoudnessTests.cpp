#include "EngineTestSignals.h"

#include <gtest/gtest.h>

#include <string>

using namespace tonvo::test;
using Snapshot = MeasurementCoreV2::Snapshot;

namespace
{
    struct Piece { double dbfs; double seconds; };

    /** 1 kHz sines in both channels, one piece after the other. */
    StereoSignal sineProgramme (std::initializer_list<Piece> pieces, double rate, double hz = 1000.0)
    {
        StereoSignal s;

        for (const auto& p : pieces)
            s.append (sine (hz, p.dbfs, p.seconds, rate));

        return s;
    }

    constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };

    bool hasReason (const Snapshot& s, ConfidenceReason reason)
    {
        return (s.confidenceReasonMask & reasonBit (reason)) != 0;
    }
}

//==============================================================================
// EBU Tech 3341, cases 1 to 5: integrated loudness of the standard's test signals.
TEST (Loudness, ReadsTheEbuTech3341Cases)
{
    struct Case { const char* name; std::initializer_list<Piece> pieces; double expected; };
    const Case cases[] = {
        { "case 1", { { -23.0, 20.0 } }, -23.0 },
        { "case 2", { { -33.0, 20.0 } }, -33.0 },
        { "case 3", { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }, -23.0 },
        { "case 4", { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } }, -23.0 },
        { "case 5", { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }, -23.0 },
    };

    for (double rate : rates)
    {
        for (const auto& c : cases)
        {
            const auto signal = sineProgramme (c.pieces, rate);
            const auto s = measure (signal, rate);
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string ((int) rate) + " Hz");

            ASSERT_TRUE (s.validityFlags.validLoudness);
            EXPECT_NEAR (s.integratedLufs, c.expected, 0.1);

            // The reference meter agrees more tightly still on the same buffer.
            ReferenceMeter reference (rate, EBUR128_MODE_I);
            reference.add (signal);
            EXPECT_NEAR (s.integratedLufs, reference.integrated(), 0.05);
        }
    }
}

// EBU Tech 3342, cases 1 to 4: loudness range.
TEST (Loudness, ReadsTheEbuTech3342Cases)
{
    struct Case { const char* name; std::initializer_list<Piece> pieces; double expected; };
    const Case cases[] = {
        { "case 1", { { -20.0, 20.0 }, { -30.0, 20.0 } }, 10.0 },
        { "case 2", { { -20.0, 20.0 }, { -15.0, 20.0 } }, 5.0 },
        { "case 3", { { -40.0, 20.0 }, { -20.0, 20.0 } }, 20.0 },
        { "case 4", { { -50.0, 20.0 }, { -35.0, 20.0 }, { -20.0, 20.0 }, { -35.0, 20.0 }, { -50.0, 20.0 } }, 15.0 },
    };

    for (const auto& c : cases)
    {
        const auto s = measure (sineProgramme (c.pieces, 48000.0), 48000.0);
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (s.validityFlags.validLra);
        EXPECT_NEAR (s.lra, c.expected, 0.5);
    }
}

// The BS.1770 reference: each channel contributes its K-weighted power. At 44.1 kHz
// this also shows the prewarped K-weighting (the unwarped design read 0.26 LU low).
TEST (Loudness, A997HzSineAtMinus20DbfsReadsMinus20Lufs)
{
    for (double rate : rates)
    {
        const auto s = measure (sine (997.0, -20.0, 10.0, rate), rate);
        EXPECT_NEAR (s.integratedLufs, -20.0, 0.02) << rate;
    }
}

//==============================================================================
// Programme-like material against the reference meter.
TEST (Loudness, AgreesWithTheReferenceMeterOnNoiseAndVaryingProgrammes)
{
    for (double rate : rates)
    {
        StereoSignal varying;
        const double levels[] = { -30.0, -18.0, -24.0, -12.0, -40.0, -20.0 };

        for (std::size_t i = 0; i < std::size (levels); ++i)
            varying.append (noise (levels[i], 4.0 + (double) i, rate, true, (std::uint32_t) (10 + i)));

        const StereoSignal signals[] = { noise (-23.0, 30.0, rate, true, 3), varying };

        for (const auto& signal : signals)
        {
            ReferenceMeter reference (rate, EBUR128_MODE_I);
            reference.add (signal);
            const auto s = measure (signal, rate);
            EXPECT_NEAR (s.integratedLufs, reference.integrated(), 0.05) << rate;
        }
    }
}

TEST (Loudness, MomentaryAndShortTermAgreeWithTheReferenceAtStepBoundaries)
{
    constexpr double rate = 48000.0;
    StereoSignal signal;

    for (double level : { -30.0, -14.0, -26.0, -20.0, -45.0, -18.0 })
        signal.append (noise (level, 3.7, rate, true, (std::uint32_t) (100 - level)));

    MeasurementCoreV2 engine;
    engine.prepare (rate, 2, {});
    ReferenceMeter reference (rate);
    const std::int64_t step = 4800;
    int steps = 0, shortTermChecks = 0;

    for (std::int64_t done = 0; done + step <= signal.size(); done += step)
    {
        const float* channels[2] = { signal.left.data() + done, signal.right.data() + done };
        engine.process (channels, 2, (int) step);
        reference.add (signal, done, step);
        ++steps;

        const auto& live = engine.liveSnapshot();

        if (steps >= 4)
        {
            EXPECT_NEAR (live.momentaryLufs, reference.momentary(), 0.02) << "step " << steps;
        }

        // The engine takes a short-term value once per second from 3 s on.
        if (steps >= 30 && steps % 10 == 0)
        {
            EXPECT_NEAR (live.shortTermLufs, reference.shortTerm(), 0.02) << "step " << steps;
            ++shortTermChecks;
        }
    }

    EXPECT_GE (shortTermChecks, 15);
}

TEST (Loudness, TruePeakAgreesWithTheReferenceBelow8kHz)
{
    constexpr double rate = 48000.0;

    StereoSignal chords = sine (997.0, -9.0, 3.0, rate, 0.3);
    const auto upper = sine (7100.0, -12.0, 3.0, rate, 1.1);
    const auto middle = sine (3100.0, -10.0, 3.0, rate, 2.0);

    for (std::size_t i = 0; i < chords.left.size(); ++i)
    {
        chords.left[i] += upper.left[i] + middle.left[i];
        chords.right[i] = chords.left[i] * 0.7f;
    }

    const StereoSignal signals[] = { sine (5000.0, -3.0, 2.0, rate, 0.7), sine (7900.0, -1.0, 2.0, rate, 0.2), chords };

    for (const auto& signal : signals)
    {
        ReferenceMeter reference (rate, EBUR128_MODE_TRUE_PEAK);
        reference.add (signal);
        const auto s = measure (signal, rate);
        EXPECT_NEAR (s.truePeakDb, reference.truePeakDb(), 0.2);
    }
}

TEST (Loudness, TruePeakSeesPeaksBetweenSamples)
{
    // A quarter-rate sine at 45 degrees: every sample sits at 0.707 of the peak.
    const auto s = measure (sine (12000.0, 0.0, 1.0, 48000.0, std::numbers::pi / 4.0), 48000.0);
    EXPECT_NEAR (s.samplePeakDb, -3.01, 0.01);
    EXPECT_NEAR (s.truePeakDb - s.samplePeakDb, 3.01, 0.1);
    EXPECT_TRUE (s.truePeakClip);
    EXPECT_FALSE (s.clipping);

    // A lone impulse interpolates below itself; the true peak never reads below the sample peak.
    StereoSignal impulse = silence (1.0, 48000.0);
    impulse.left[1000] = 0.5f;
    const auto i = measure (impulse, 48000.0);
    EXPECT_EQ (i.truePeakDb, i.samplePeakDb);
    EXPECT_NEAR (i.samplePeakDb, -6.02, 0.01);
}

//==============================================================================
TEST (Loudness, LoudnessRangeNeeds28GatedShortTermValues)
{
    // Short-term values come once per second from 3 s on: 30.0 s give 28 of them.
    const auto exactly30 = measure (sine (1000.0, -20.0, 30.0, 48000.0), 48000.0);
    EXPECT_TRUE (exactly30.validityFlags.validLra);
    EXPECT_TRUE (hasReason (exactly30, ConfidenceReason::lraPartial));
    EXPECT_NEAR (exactly30.lra, 0.0, 0.05);
    EXPECT_NEAR (exactly30.loudestShortTermLufs, -20.0, 0.05);
    EXPECT_NEAR (exactly30.quietestShortTermLufs, -20.0, 0.05);

    const auto short29 = measure (sine (1000.0, -20.0, 29.9, 48000.0), 48000.0);
    EXPECT_FALSE (short29.validityFlags.validLra);
    EXPECT_FALSE (hasReason (short29, ConfidenceReason::lraPartial));
    EXPECT_EQ (short29.lra, 0.0f);

    // 58 gated values describe a whole programme.
    const auto long60 = measure (sine (1000.0, -20.0, 60.0, 48000.0), 48000.0);
    EXPECT_TRUE (long60.validityFlags.validLra);
    EXPECT_FALSE (hasReason (long60, ConfidenceReason::lraPartial));
}

TEST (Loudness, ListsStopAtTheirCapacityAndMarkTheTakeTruncated)
{
    MeasurementCoreV2::Config config;
    config.capacitySeconds = 60;

    // The momentary list holds 60 x 10 + 32 = 632 blocks, the 632nd closing at 63.5 s.
    const auto full = measure (sine (1000.0, -20.0, 63.5, 48000.0), 48000.0, config);
    EXPECT_FALSE (hasReason (full, ConfidenceReason::truncated));

    const auto over = measure (sine (1000.0, -20.0, 63.6, 48000.0), 48000.0, config);
    EXPECT_TRUE (hasReason (over, ConfidenceReason::truncated));
    EXPECT_NE (over.confidenceNote.find ("stored-event limit"), std::string::npos);
    EXPECT_NEAR (over.integratedLufs, -20.0, 0.05);
}

TEST (Loudness, NoiseFloorIsTheQuietTenthOfTheSteps)
{
    constexpr double rate = 48000.0;
    StereoSignal signal = noise (-80.0, 2.0, rate, false, 5);
    signal.append (sine (1000.0, -20.0, 8.0, rate));

    const auto s = measure (signal, rate);
    ASSERT_TRUE (s.validityFlags.validNoiseFloor);
    EXPECT_NEAR (s.noiseFloorDb, -80.0, 0.1);

    // A steady level has no floor under it, and 9 steps are too few to tell.
    const auto steady = measure (sine (1000.0, -20.0, 5.0, rate), rate);
    EXPECT_FALSE (steady.validityFlags.validNoiseFloor);
    EXPECT_EQ (steady.noiseFloorDb, -120.0f);

    StereoSignal nine = noise (-80.0, 0.2, rate, false, 6);
    nine.append (sine (1000.0, -20.0, 0.7, rate));
    EXPECT_FALSE (measure (nine, rate).validityFlags.validNoiseFloor);
}

TEST (Loudness, GatesDropQuietAndShortTakes)
{
    constexpr double rate = 48000.0;

    // Under 400 ms there is no momentary block at all.
    const auto brief = measure (sine (1000.0, -20.0, 0.39, rate), rate);
    EXPECT_EQ (brief.momentaryLufs, -120.0f);
    EXPECT_FALSE (brief.validityFlags.validLoudness);
    EXPECT_TRUE (brief.validityFlags.validLevel);

    // Every block at -75 LUFS lies under the absolute gate.
    const auto quiet = measure (sine (1000.0, -75.0, 5.0, rate), rate);
    EXPECT_FALSE (quiet.validityFlags.validLoudness);
    EXPECT_EQ (quiet.integratedLufs, -120.0f);
    EXPECT_NEAR (quiet.momentaryLufs, -75.0, 0.05);
}

TEST (Loudness, LevelStatisticsOfKnownSignals)
{
    constexpr double rate = 48000.0;
    StereoSignal signal = silence (1.0, rate);
    signal.append (sine (1000.0, -6.0, 3.0, rate));

    const auto s = measure (signal, rate);
    EXPECT_NEAR (s.samplePeakDb, -6.0, 0.01);
    EXPECT_NEAR (s.activeRmsDb, -6.0 - 3.01, 0.02);
    EXPECT_NEAR (s.wholeRmsDb, -6.0 - 3.01 + 10.0 * std::log10 (0.75), 0.02);
    EXPECT_NEAR (s.crestFactorDb, 3.01, 0.02);
    EXPECT_NEAR (s.silenceRatio, 0.25, 1e-6);
    EXPECT_TRUE (s.validityFlags.validDynamics);
    EXPECT_NEAR (s.dynamicRangeVariance, 0.0, 0.01);

    // A step exactly at the silence threshold is active: full-scale DC has power 1 (0 dB).
    MeasurementCoreV2::Config config;
    config.silenceThresholdDb = 0.0f;
    StereoSignal dc = silence (1.0, rate);
    std::fill (dc.left.begin(), dc.left.end(), 1.0f);
    dc.right = dc.left;
    const auto atThreshold = measure (dc, rate, config);
    EXPECT_EQ (atThreshold.silenceRatio, 0.0f);
    EXPECT_TRUE (atThreshold.validityFlags.validDynamics);
    EXPECT_TRUE (atThreshold.clipping);

    // Digital silence: levels at the floor, nothing active.
    const auto silent = measure (silence (3.0, rate), rate);
    EXPECT_EQ (silent.samplePeakDb, -120.0f);
    EXPECT_EQ (silent.activeRmsDb, -120.0f);
    EXPECT_EQ (silent.silenceRatio, 1.0f);
    EXPECT_FALSE (silent.validityFlags.validDynamics);
    EXPECT_TRUE (silent.validityFlags.validLevel);
}
