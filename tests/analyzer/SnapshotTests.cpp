/*
 * Feeds generated stereo signals through a MeasurementCoreV2 at 48 kHz and compares its two
 * results: buildSnapshot, which works out a final result from defaults, and liveSnapshot, which
 * can carry values over from one refresh to the next. Engine prepares the core before any signal
 * reaches it, feed pushes the signal in, and a test then reads one or both snapshots. The core
 * goes on accumulating between feeds, so several tests feed, read and feed again to see which
 * values move and which stay.
 */
#include "EngineTestSignals.h"

#include <gtest/gtest.h>

using tonvo::analyzer::ConfidenceReason;
using tonvo::analyzer::makeConfidenceNote;
using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::packValidityMask;
using tonvo::analyzer::reasonBit;
using tonvo::analyzer::ValidAttack;
using tonvo::analyzer::ValidDecay;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidLra;
using tonvo::analyzer::ValidNoiseFloor;
using tonvo::analyzer::ValidTransient;
using tonvo::analyzer::ValidTruePeak;
using tonvo::analyzer::ValidWetness;

using namespace tonvo::test;
using Snapshot = MeasurementCoreV2::Snapshot;

namespace
{
    // At this rate the 4800-sample blocks used below last 0.1 s, which is also one measurement
    // step: 6 s of audio makes 60 steps.
    constexpr double rate = 48000.0;

    // A mask can hold several reasons at once, so this looks at one bit and ignores the others.
    bool hasReason (const Snapshot& s, ConfidenceReason reason)
    {
        return (s.confidenceReasonMask & reasonBit (reason)) != 0;
    }

    // The bits the time-domain measurements decide.
    constexpr std::uint64_t timeDomainBits = ValidLevel | ValidTruePeak | ValidLoudness | ValidLra | ValidDynamics
                                           | ValidTransient | ValidAttack | ValidDecay | ValidWetness | ValidNoiseFloor;

    // Puts single-sample clicks, equal in both channels, into silence. The first comes at 0.5 s
    // and more follow while t is below the length. The period must be above zero or the loop would
    // not end.
    StereoSignal clickTrain (double seconds, double period, float amplitude)
    {
        auto s = silence (seconds, rate);

        for (double t = 0.5; t < seconds; t += period)
            s.left[(std::size_t) samplesFor (t, rate)] = s.right[(std::size_t) samplesFor (t, rate)] = amplitude;

        return s;
    }

    // Adds b onto a copy of a. The result keeps the length of a: a longer b is cut off and a
    // shorter one leaves the tail of a unchanged. Both channels are indexed by the left length, so
    // each signal needs channels of equal length.
    StereoSignal mix (StereoSignal a, const StereoSignal& b)
    {
        for (std::size_t i = 0; i < a.left.size() && i < b.left.size(); ++i)
        {
            a.left[i] += b.left[i];
            a.right[i] += b.right[i];
        }

        return a;
    }

    // Holds one core, prepared for two channels before a test can feed it. Each Engine is a new
    // take, so tests that must not share history create their own.
    struct Engine
    {
        explicit Engine (MeasurementCoreV2::Config config = {}) { engine.prepare (rate, 2, config); }
        MeasurementCoreV2 engine;
    };
}

//==============================================================================
// Live and final builds: the seven points where they differ.

TEST (Snapshot, AnEmptyTakeIsLowConfidenceOnlyInTheLiveBuild)
{
    Engine e;
    const auto final = e.engine.buildSnapshot();
    EXPECT_EQ (final.confidenceReasonMask, 0u);
    EXPECT_FALSE (final.lowConfidence);
    EXPECT_TRUE (final.confidenceNote.empty());
    EXPECT_EQ (packValidityMask (final.validityFlags), 0u);

    // 28 is 4 + 8 + 16: three bits, one for each reason in the message. The live build raises them
    // before any audio has arrived, while the final build gives no reason for an empty take.
    const auto& live = e.engine.liveSnapshot();
    EXPECT_EQ (live.confidenceReasonMask, 28u) << "under 2 s, mostly silent, too few frames";
    EXPECT_TRUE (live.lowConfidence);
    EXPECT_TRUE (live.confidenceNote.empty());
    EXPECT_EQ (packValidityMask (live.validityFlags), 0u);
}

TEST (Snapshot, TheConfidenceNoteIsWrittenOnlyInTheFinalBuild)
{
    Engine e;
    feed (e.engine, noise (-20.0, 1.5, rate, true, 3));

    const auto final = e.engine.buildSnapshot();
    const auto& live = e.engine.liveSnapshot();
    EXPECT_TRUE (hasReason (final, ConfidenceReason::under2s));
    EXPECT_TRUE (hasReason (live, ConfidenceReason::under2s));
    EXPECT_NE (final.confidenceNote.find ("capture under 2 seconds"), std::string::npos);
    // The text depends on the mask alone, so rebuilding it from the mask must give the same
    // string.
    EXPECT_EQ (final.confidenceNote, makeConfidenceNote (final.confidenceReasonMask));
    EXPECT_TRUE (live.confidenceNote.empty());
    EXPECT_TRUE (live.lowConfidence);
}

TEST (Snapshot, FinalMomentaryIsTheLoudestBlockLiveTheLatest)
{
    Engine e;
    // The loud second is longer than a 400 ms momentary block, so at least one block lies wholly
    // inside it and reads -8. The quiet 6 s also outlast the 3 s short-term window, so the latest
    // values of both kinds have forgotten the loud part.
    auto signal = sine (1000.0, -20.0, 3.0, rate);
    signal.append (sine (1000.0, -8.0, 1.0, rate));
    signal.append (sine (1000.0, -30.0, 6.0, rate));
    feed (e.engine, signal, 4800);

    EXPECT_NEAR (e.engine.buildSnapshot().momentaryLufs, -8.0, 0.05);
    EXPECT_NEAR (e.engine.liveSnapshot().momentaryLufs, -30.0, 0.05);
    EXPECT_NEAR (e.engine.liveSnapshot().shortTermLufs, e.engine.buildSnapshot().shortTermLufs, 1e-6)
        << "both report the latest short-term value";
}

TEST (Snapshot, AfterTruncationTheLiveSilenceRatioMovesOnWhileTheFinalOneIsFrozen)
{
    MeasurementCoreV2::Config config;
    // The take below is longer than this store. Capacity 0 leaves 32 steps, as a later test notes,
    // and 2 s adds 20 more.
    config.capacitySeconds = 2;   // 52 stored steps
    Engine e (config);

    feed (e.engine, sine (1000.0, -20.0, 3.0, rate), 4800);
    feed (e.engine, silence (3.0, rate), 4800);

    // The tone fills 30 steps and the silence another 30. The store ends at step 52, so the final
    // build sees 52 - 30 = 22 silent steps, while the live build counts all 60. Both results are
    // held as copies, because firstFinal is compared again after more audio.
    const auto firstFinal = e.engine.buildSnapshot();
    const auto firstLive = e.engine.liveSnapshot();
    EXPECT_TRUE (hasReason (firstFinal, ConfidenceReason::truncated));
    EXPECT_NEAR (firstFinal.silenceRatio, 22.0 / 52.0, 1e-6);
    EXPECT_NEAR (firstLive.silenceRatio, 30.0 / 60.0, 1e-6);

    // Twenty more silent steps bring the live count to 50 of 80, a ratio of 0.625. None of them
    // fits the full store, so the final ratio and active level must match the earlier ones
    // exactly, without a tolerance.
    feed (e.engine, silence (2.0, rate), 4800);
    EXPECT_EQ (e.engine.buildSnapshot().silenceRatio, firstFinal.silenceRatio);
    EXPECT_NEAR (e.engine.liveSnapshot().silenceRatio, 50.0 / 80.0, 1e-6);
    EXPECT_EQ (e.engine.buildSnapshot().activeRmsDb, firstFinal.activeRmsDb);
    EXPECT_TRUE (e.engine.liveSnapshot().validityFlags.validDynamics);
}

TEST (Snapshot, LiveFieldsKeepTheirLastValueWhenTheirRuleStopsFiring)
{
    Engine e;
    // The noise gives 20 quiet steps. They are a tenth of 200 steps and less than a tenth of 201,
    // so the floor should be lost about 20 s in, well before the take ends at 32 s.
    auto signal = noise (-80.0, 2.0, rate, false, 5);
    signal.append (sine (1000.0, -20.0, 30.0, rate));

    // Step by step: the floor is found, then lost once the quiet steps are under a tenth.
    float lastFloor = 0.0f;
    // The flag is also down before the floor is first found, so a cleared flag counts as lost only
    // once found is set.
    bool found = false, lost = false;

    // The snapshot is read after every step, so lastFloor comes from the last refresh before the
    // flag fell. Each pass reads a whole 4800-sample block, so the signal length must be a
    // multiple of 4800; here it is 320 blocks.
    for (std::int64_t done = 0; done < signal.size() && ! lost; done += 4800)
    {
        const float* channels[2] = { signal.left.data() + done, signal.right.data() + done };
        e.engine.process (channels, 2, 4800);
        const auto& live = e.engine.liveSnapshot();

        if (live.validityFlags.validNoiseFloor)
        {
            found = true;
            lastFloor = live.noiseFloorDb;
        }
        else if (found)
        {
            lost = true;
            EXPECT_EQ (live.noiseFloorDb, lastFloor) << "the live value stays, its flag says it is not evidence";
        }
    }

    // Without both events lastFloor would still be its initial 0 or the carry-over would be
    // untested, so the test stops here.
    ASSERT_TRUE (found && lost);
    EXPECT_NEAR (lastFloor, -80.0, 0.15);

    const auto final = e.engine.buildSnapshot();
    EXPECT_FALSE (final.validityFlags.validNoiseFloor);
    EXPECT_EQ (final.noiseFloorDb, -120.0f) << "the final build starts from defaults";
}

TEST (Snapshot, TransientFieldsNeedAClosedWindowInTheFinalBuild)
{
    // 5 ms: no 10-ms transient window has closed yet.
    Engine e;
    // This is 240 samples, half of the 480 a 10 ms window needs.
    feed (e.engine, noise (-10.0, 0.005, rate, false, 2));
    const auto early = e.engine.buildSnapshot();
    EXPECT_FALSE (early.validityFlags.validTransient);
    EXPECT_EQ (early.transientIndexDb, 0.0f);
    EXPECT_EQ (early.dynamicRangeVariance, 0.0f);
    EXPECT_EQ (early.transientLevelDb, 0.0f);

    // Crest factors vary from step to step: both builds report their spread.
    auto varied = noise (-10.0, 2.0, rate, false, 2);
    // Noise peaks lie far above its RMS, while a sine peaks only 3 dB above, so joining the two
    // guarantees a spread. The take continues from the 240 samples already fed and so ends inside
    // a step; the two builds must agree there too.
    varied.append (sine (100.0, -10.0, 2.0, rate));
    feed (e.engine, varied, 4800);
    const auto final = e.engine.buildSnapshot();
    const auto& live = e.engine.liveSnapshot();
    EXPECT_TRUE (final.validityFlags.validTransient);
    EXPECT_GT (final.dynamicRangeVariance, 1.0f);
    EXPECT_EQ (final.dynamicRangeVariance, live.dynamicRangeVariance);
    EXPECT_EQ (final.transientLevelDb, live.transientLevelDb);
}

//==============================================================================
// Confidence reasons.

TEST (Snapshot, MostlySilentMeansMoreThanEightyPercentSilentSteps)
{
    struct Case { double activeSeconds; double silentSeconds; bool expected; };
    // The limit is strict: 8 s of silence in 10 s is exactly 0.8 and does not count, while 9 s
    // gives 0.9 and does. The last two cases cover takes with no active or no silent part.
    const Case cases[] = { { 1.0, 9.0, true }, { 2.0, 8.0, false }, { 0.0, 10.0, true }, { 10.0, 0.0, false } };

    for (const auto& c : cases)
    {
        auto signal = sine (1000.0, -20.0, c.activeSeconds, rate);
        signal.append (silence (c.silentSeconds, rate));

        Engine e;
        feed (e.engine, signal, 4800);
        EXPECT_EQ (hasReason (e.engine.buildSnapshot(), ConfidenceReason::mostlySilent), c.expected) << c.activeSeconds;
        EXPECT_EQ (hasReason (e.engine.liveSnapshot(), ConfidenceReason::mostlySilent), c.expected) << c.activeSeconds;
        EXPECT_NEAR (e.engine.buildSnapshot().silenceRatio, c.silentSeconds / 10.0, 1e-6);
    }
}

TEST (Snapshot, ShortAndPartialTakesSayWhy)
{
    // 1.99 s is 480 samples short of the limit. Exactly 2 s no longer counts as under 2 s, so that
    // bound is strict as well.
    const auto brief = measure (sine (1000.0, -20.0, 1.99, rate), rate);
    EXPECT_TRUE (hasReason (brief, ConfidenceReason::under2s));
    EXPECT_FALSE (hasReason (measure (sine (1000.0, -20.0, 2.0, rate), rate), ConfidenceReason::under2s));

    // A partial loudness range is a matter of length, not of lost data: the whole 40 s fits the
    // default capacity, so truncated must stay clear.
    const auto partial = measure (sine (1000.0, -20.0, 40.0, rate), rate);
    EXPECT_TRUE (hasReason (partial, ConfidenceReason::lraPartial));
    EXPECT_NE (partial.confidenceNote.find ("partial capture"), std::string::npos);
    EXPECT_FALSE (hasReason (partial, ConfidenceReason::truncated));
    EXPECT_FALSE (hasReason (partial, ConfidenceReason::mostlySilent));
}

TEST (Snapshot, HitListsAtTheirLimitTruncateTheTake)
{
    // With a capacity of 0 s the attack list holds 64 attacks: 70 clicks overflow it
    // while the 32-step momentary list has long stopped too.
    MeasurementCoreV2::Config config;
    config.capacitySeconds = 0;
    // Clicks at 0.5, 1.0 and so on up to 35.5 s make 71, seven more than the 64 stored attacks.
    const auto s = measure (clickTrain (36.0, 0.5, 0.9f), rate, config);
    EXPECT_TRUE (hasReason (s, ConfidenceReason::truncated));
    EXPECT_EQ (s.attackUsableCount, 71u) << "the counts go on; only the stored list stops";
}

//==============================================================================
// Both builds set every bit by the same rules: at the end of a take that ends on a
// step, they agree on all 20.
TEST (Snapshot, LiveAndFinalSetTheSameValidityBitsAtTheEndOfATake)
{
    struct Case { const char* name; StereoSignal signal; std::uint64_t expected; };

    // The 40 quiet steps are 11.8 % of 340, above the tenth needed, so this floor stays valid to
    // the end. In the earlier test 20 of 320 steps, 6.3 %, were too few.
    auto floorAndTone = noise (-80.0, 4.0, rate, false, 5);
    floorAndTone.append (sine (1000.0, -20.0, 30.0, rate));

    auto hits = mix (noise (-60.0, 34.0, rate, false, 7), clickTrain (34.0, 0.3, 0.9f));

    // Silence still earns level, true peak and transient: these need samples, not sound, whereas
    // an empty take has a mask of 0. Loudness and dynamics need active steps. The range bit
    // appears in the two 34 s takes and not in the short ones.
    const Case cases[] = {
        { "silence", silence (3.0, rate), ValidLevel | ValidTruePeak | ValidTransient },
        { "short tone", sine (1000.0, -20.0, 1.0, rate), ValidLevel | ValidTruePeak | ValidLoudness | ValidDynamics | ValidTransient },
        { "floor then tone", floorAndTone, ValidLevel | ValidTruePeak | ValidLoudness | ValidDynamics | ValidTransient
                                               | ValidNoiseFloor | ValidLra },
        { "clicks over a bed", hits, ValidLevel | ValidTruePeak | ValidLoudness | ValidDynamics | ValidTransient
                                         | ValidWetness | ValidLra },
    };

    for (const auto& c : cases)
    {
        Engine e;
        feed (e.engine, c.signal, 4800);
        const auto finalMask = packValidityMask (e.engine.buildSnapshot().validityFlags);
        // The expected masks cover time-domain bits only, so the others are masked out here. The
        // comparison between the builds below uses the full mask and so covers the spectral bits
        // too.
        EXPECT_EQ (finalMask & timeDomainBits, c.expected) << c.name;
        EXPECT_EQ (packValidityMask (e.engine.liveSnapshot().validityFlags), finalMask) << c.name;
    }
}

//==============================================================================
// Where the spectral frames decide.

TEST (Snapshot, FewerThanFourSpectralFramesMeanTooFewFrames)
{
    // Frames complete at 8192 samples and every 4096 after: 20479 samples hold 3, 20480 hold 4.
    struct Case { std::int64_t samples; std::uint32_t frames; bool fewFrames; };
    const Case cases[] = { { 20479, 3, true }, { 20480, 4, false } };

    for (const auto& c : cases)
    {
        // The length goes through seconds and back to samples, where rounding could shift it by
        // one. One sample decides between 3 and 4 frames, so the exact size is asserted first.
        const auto signal = noise (-20.0, (double) c.samples / rate, rate, false, 11);
        ASSERT_EQ (signal.size(), c.samples);

        Engine e;
        feed (e.engine, signal);
        const auto final = e.engine.buildSnapshot();
        EXPECT_EQ (final.spectralFrames, c.frames);
        EXPECT_EQ (e.engine.liveSnapshot().spectralFrames, c.frames);
        EXPECT_EQ (hasReason (final, ConfidenceReason::fewFrames), c.fewFrames) << c.samples;
        EXPECT_EQ (hasReason (e.engine.liveSnapshot(), ConfidenceReason::fewFrames), c.fewFrames) << c.samples;
    }
}

TEST (Snapshot, PitchCoverageIsZeroWithoutPitchedFramesAndAgreesOnceThereAreSome)
{
    Engine noisy;
    // No frame here counts as pitched, and this core has had no earlier one, so the live build has
    // no old coverage to carry over.
    feed (noisy.engine, noise (-20.0, 3.0, rate, false, 12));
    EXPECT_EQ (noisy.engine.buildSnapshot().pitchCoverage, 0.0f);
    EXPECT_EQ (noisy.engine.liveSnapshot().pitchCoverage, 0.0f);

    Engine tonal;
    feed (tonal.engine, sine (220.0, -12.0, 3.0, rate));
    const auto final = tonal.engine.buildSnapshot();
    EXPECT_GT (final.pitchCoverage, 0.5f);
    EXPECT_EQ (final.pitchCoverage, tonal.engine.liveSnapshot().pitchCoverage);
}

TEST (Snapshot, LiveResonancesAreClearedAtEveryRefresh)
{
    // A quiet tone over a quieter bed shows as a narrow resonance; loud noise then
    // buries it in the take's accumulated spectrum.
    Engine e;
    // The tone stands 30 dB over the noise as a whole, and further over the little noise that
    // falls into its own bins. The 10 Hz tolerance covers the 5.86 Hz bin spacing.
    feed (e.engine, mix (noise (-70.0, 2.0, rate, false, 13), sine (1000.0, -40.0, 2.0, rate)));
    ASSERT_TRUE (e.engine.liveSnapshot().validityFlags.validResonance);
    EXPECT_NEAR (e.engine.liveSnapshot().resonance1Hz, 1000.0, 10.0);

    // Being 30 dB louder and ten times as long, this noise has about 40 dB more energy than the
    // tone. Spread over some 4096 bins it loses about 36 dB per bin, which still leaves it above
    // the tone's share.
    feed (e.engine, noise (-10.0, 20.0, rate, false, 14));
    const auto& live = e.engine.liveSnapshot();
    const auto final = e.engine.buildSnapshot();
    EXPECT_FALSE (live.validityFlags.validResonance);
    EXPECT_FALSE (final.validityFlags.validResonance);
    EXPECT_EQ (live.resonance1Hz, 0.0f) << "no stale peak from the earlier part";
    EXPECT_EQ (live.resonance1Db, 0.0f);
}

TEST (Snapshot, LivePitchKeepsMovingWhenItsStabilityIsLost)
{
    Engine e;
    feed (e.engine, sine (220.0, -12.0, 3.0, rate));
    ASSERT_TRUE (e.engine.liveSnapshot().validityFlags.validPitch);
    EXPECT_NEAR (e.engine.liveSnapshot().pitchHz, 220.0, 1.0);

    // A second note a fifth up: the mean moves towards 275 Hz and spreads far beyond 50 cents.
    feed (e.engine, sine (330.0, -12.0, 3.0, rate));
    // A fifth is 702 cents, so two equal groups of frames lie about 351 cents from their middle,
    // far over the limit of 50. The range of 250 to 300 Hz leaves room for frames that straddle
    // the change of note. Unlike a lost noise floor, the pitch value follows the new audio
    // although its flag is down.
    const auto& live = e.engine.liveSnapshot();
    EXPECT_FALSE (live.validityFlags.validPitch);
    EXPECT_GT (live.pitchStabilityCents, 50.0f);
    EXPECT_GT (live.pitchHz, 250.0f);
    EXPECT_LT (live.pitchHz, 300.0f);
}
