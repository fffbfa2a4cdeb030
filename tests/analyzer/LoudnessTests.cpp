#include "EngineTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

using tonvo::analyzer::ConfidenceReason;
using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::reasonBit;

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

//==============================================================================
// Programmes with parts just either side of each gate: moving a gate by a little drops
// or takes in a part and moves the reading far beyond the reference meter's agreement.
TEST (Loudness, PartsEitherSideOfEachGateCountAsTheReferenceMeterCountsThem)
{
    constexpr double rate = 48000.0;

    // Integrated: 20 s each at -20, -34 and -35 LUFS. The ungated level is -24.47, so
    // the relative gate sits at -34.47: the -34 part is half a LU inside it and the -35
    // part half a LU outside. A gate at -9 LU would drop the one (reading -20), a gate
    // at -11 LU would take in the other (reading -24.5).
    {
        const auto signal = sineProgramme ({ { -20.0, 20.0 }, { -34.0, 20.0 }, { -35.0, 20.0 } }, rate);
        ReferenceMeter reference (rate, EBUR128_MODE_I);
        reference.add (signal);
        const auto s = measure (signal, rate);

        ASSERT_TRUE (s.validityFlags.validLoudness);
        EXPECT_NEAR (s.integratedLufs, reference.integrated(), 0.05);
        EXPECT_NEAR (s.integratedLufs, -22.84, 0.1);
    }

    // Range: 20 s each at -20, -44.2 and -45.2 LUFS. The short-term power mean is
    // -24.7, so the range gate sits at -44.7: the -44.2 part counts and the -45.2 part
    // does not (LRA 24.2). A gate at -18 LU would leave almost no range, one at -22 LU
    // a range of 25.2.
    {
        const auto signal = sineProgramme ({ { -20.0, 20.0 }, { -44.2, 20.0 }, { -45.2, 20.0 } }, rate);
        ReferenceMeter reference (rate, EBUR128_MODE_LRA);
        reference.add (signal);
        const auto s = measure (signal, rate);

        ASSERT_TRUE (s.validityFlags.validLra);
        EXPECT_NEAR (s.lra, reference.range(), 0.5);
        EXPECT_NEAR (s.lra, 24.2, 0.3);
    }

    // The absolute gate: a programme half a LU above -70 LUFS is measured, integrated
    // and ranged; half a LU below it has neither, for the reference meter too.
    {
        const auto above = sineProgramme ({ { -69.5, 40.0 } }, rate);
        ReferenceMeter reference (rate, EBUR128_MODE_I | EBUR128_MODE_LRA);
        reference.add (above);
        const auto s = measure (above, rate);

        ASSERT_TRUE (s.validityFlags.validLoudness);
        EXPECT_NEAR (s.integratedLufs, reference.integrated(), 0.05);
        EXPECT_NEAR (s.integratedLufs, -69.5, 0.05);
        EXPECT_TRUE (s.validityFlags.validLra);
        EXPECT_NEAR (s.loudestShortTermLufs, -69.5, 0.1);
    }
    {
        const auto below = sineProgramme ({ { -70.5, 40.0 } }, rate);
        ReferenceMeter reference (rate, EBUR128_MODE_I);
        reference.add (below);
        EXPECT_TRUE (std::isinf (reference.integrated()));

        const auto s = measure (below, rate);
        EXPECT_FALSE (s.validityFlags.validLoudness);
        EXPECT_FALSE (s.validityFlags.validLra);
        EXPECT_NEAR (s.momentaryLufs, -70.5, 0.05);
    }
}

// The interpolating filter of ITU-R BS.1770 Annex 2, written out here from the standard,
// gives the true peak each signal must read. Bursts whose signs follow one phase drive
// that phase to its largest output, of either polarity; 12 kHz sines whose crests fall
// at four offsets between samples make each phase in turn the loudest. A wrong tap, a
// missing phase or a lost sign moves a reading by far more than the tolerance.
TEST (Loudness, TruePeakFollowsTheStandardsFilterTapForTap)
{
    constexpr double annex2[4][12] = {
        {  0.0017089843750,  0.0109863281250, -0.0196533203125,  0.0332031250000, -0.0594482421875,  0.1373291015625,
           0.9721679687500, -0.1022949218750,  0.0476074218750, -0.0266113281250,  0.0148925781250, -0.0083007812500 },
        { -0.0291748046875,  0.0292968750000, -0.0517578125000,  0.0891113281250, -0.1665039062500,  0.4650878906250,
           0.7797851562500, -0.2003173828125,  0.1015625000000, -0.0582275390625,  0.0330810546875, -0.0189208984375 },
        { -0.0189208984375,  0.0330810546875, -0.0582275390625,  0.1015625000000, -0.2003173828125,  0.7797851562500,
           0.4650878906250, -0.1665039062500,  0.0891113281250, -0.0517578125000,  0.0292968750000, -0.0291748046875 },
        { -0.0083007812500,  0.0148925781250, -0.0266113281250,  0.0476074218750, -0.1022949218750,  0.9721679687500,
           0.1373291015625, -0.0594482421875,  0.0332031250000, -0.0196533203125,  0.0109863281250,  0.0017089843750 },
    };
    constexpr double rate = 48000.0;

    /** The largest output of any phase at any sample, and the phase that gave it. */
    auto oracle = [&] (const std::vector<float>& x)
    {
        double largest = 0.0;
        int loudestPhase = -1;

        for (std::size_t n = 11; n < x.size(); ++n)
            for (int p = 0; p < 4; ++p)
            {
                double y = 0.0;
                for (std::size_t k = 0; k < 12; ++k)
                    y += (double) x[n - k] * annex2[p][k];

                if (std::abs (y) > largest)
                {
                    largest = std::abs (y);
                    loudestPhase = p;
                }
            }

        return std::pair (largest, loudestPhase);
    };

    std::vector<StereoSignal> signals;

    for (int matched = 0; matched < 4; ++matched)
        for (float polarity : { 1.0f, -1.0f })
        {
            // Output n of a phase is the sum over k of x[n - k] h[k]: x[n - k] takes h[k]'s sign.
            StereoSignal burst = silence (0.5, rate);
            for (int k = 0; k < 12; ++k)
                burst.left[1000 + 11 - (std::size_t) k] = polarity * (annex2[matched][k] < 0.0 ? -0.3f : 0.3f);
            burst.right = burst.left;
            signals.push_back (burst);
        }

    std::set<int> loudestPhases;

    for (int offset = 0; offset < 4; ++offset)
    {
        // Crests a quarter-sample apart from one sine to the next.
        const double crest = (offset + 0.5) / 4.0;
        signals.push_back (sine (12000.0, -3.0, 0.5, rate, std::numbers::pi / 2.0 - 2.0 * std::numbers::pi * 0.25 * crest));
        loudestPhases.insert (oracle (signals.back().left).second);
    }

    EXPECT_EQ (loudestPhases.size(), 4u) << "each phase is the loudest for one of the sines";

    for (std::size_t i = 0; i < signals.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto expected = oracle (signals[i].left).first;
        const auto s = measure (signals[i], rate);
        EXPECT_NEAR (s.truePeakDb, 20.0 * std::log10 (expected), 1e-4);
    }
}
