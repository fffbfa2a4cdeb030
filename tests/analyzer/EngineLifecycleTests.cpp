/*
 * Runs MeasurementCoreV2 through its life cycle with synthetic signals: prepare settles the
 * configuration, reset opens a take under an identity, process or feed pushes samples in, and the
 * live and built snapshots are read back. Edge cases are mostly judged by comparing two engines,
 * or one result before and after a change, so exact equality is used where both sides see
 * identical samples and a tolerance where a level is predicted. Each test makes its own engines
 * and shares no state with the others. The last test leaves the engine aside and checks the
 * K-weighting coefficients at the source.
 */
#include "EngineTestSignals.h"

#include "analyzer/core/KWeighting.h"

#include <gtest/gtest.h>

using tonvo::analyzer::CaptureIdentity;
using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::packValidityMask;
using tonvo::analyzer::SourceKind;
using tonvo::analyzer::toRealtimeSnapshot;

using namespace tonvo::test;
using tonvo::analyzer::BiquadCoefficients;
using tonvo::analyzer::KWeighting;

namespace
{
    // Compares value by value, so a failure names the coefficient that moved. There is no a0 to
    // compare: the sections are normalised to a leading denominator term of 1.
    void expectCoefficientsNear (const BiquadCoefficients& a, const BiquadCoefficients& b, double tolerance)
    {
        EXPECT_NEAR (a.b0, b.b0, tolerance);
        EXPECT_NEAR (a.b1, b.b1, tolerance);
        EXPECT_NEAR (a.b2, b.b2, tolerance);
        EXPECT_NEAR (a.a1, b.a1, tolerance);
        EXPECT_NEAR (a.a2, b.a2, tolerance);
    }

    // Bitwise-equal values show whether the stored table or a computed design was used. Near 48
    // kHz the two are so close that a tolerance could not tell them apart.
    bool sameCoefficients (const BiquadCoefficients& a, const BiquadCoefficients& b)
    {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    }
}

//==============================================================================
TEST (EngineLifecycle, PrepareSettlesRateAndFrameSizes)
{
    // The inputs sit on both sides of the limits. A rate of 1000 falls back to 48000 while 1000.5
    // is kept. FFT sizes go up to the next power of two (3000 becomes 4096) with a floor of 1024.
    // The hop is held between 1 and the settled FFT size, so 20000 becomes 8192, but it need not
    // be a power of two: 1000 stays.
    struct Case { double rate; int fft; int hop; double expectedRate; int expectedFft; int expectedHop; };
    const Case cases[] = {
        { 0.0, 8192, 4096, 48000.0, 8192, 4096 },
        { 1000.0, 8192, 4096, 48000.0, 8192, 4096 },
        { 1000.5, 8192, 4096, 1000.5, 8192, 4096 },
        { 44100.0, 1000, 256, 44100.0, 1024, 256 },
        { 44100.0, 3000, 1000, 44100.0, 4096, 1000 },
        { 48000.0, 8192, 8192, 48000.0, 8192, 8192 },
        { 48000.0, 8192, 20000, 48000.0, 8192, 8192 },
        { 48000.0, 0, 0, 48000.0, 1024, 1 },
        { 48000.0, -5, -5, 48000.0, 1024, 1 },
    };

    for (const auto& c : cases)
    {
        MeasurementCoreV2 engine;
        MeasurementCoreV2::Config config;
        config.fftSize = c.fft;
        config.hopSize = c.hop;
        engine.prepare (c.rate, 2, config);
        EXPECT_EQ (engine.getSampleRate(), c.expectedRate);
        EXPECT_EQ (engine.getFftSize(), c.expectedFft) << c.fft;
        EXPECT_EQ (engine.getHopSize(), c.expectedHop) << c.hop;
        // The live snapshot carries the settled rate as soon as prepare returns, before any audio
        // arrives.
        EXPECT_EQ (engine.liveSnapshot().sampleRate, c.expectedRate);
    }
}

TEST (EngineLifecycle, ProcessIgnoresCallsWithNothingToMeasure)
{
    const auto signal = sine (1000.0, -10.0, 1.0, 48000.0);
    const float* channels[2] = { signal.left.data(), signal.right.data() };

    // Valid audio goes to an engine that was not prepared; it must be dropped, not counted.
    MeasurementCoreV2 unprepared;
    unprepared.process (channels, 2, 48000);
    EXPECT_EQ (unprepared.liveSnapshot().sampleCount, 0u);
    EXPECT_EQ (unprepared.buildSnapshot().sampleCount, 0u);

    MeasurementCoreV2 engine;
    engine.prepare (48000.0, 2, {});
    // Each of these calls breaks one condition while the rest stay valid: zero samples, a negative
    // count, no channel array, and zero channels.
    engine.process (channels, 2, 0);
    engine.process (channels, 2, -5);
    engine.process (nullptr, 2, 512);
    engine.process (channels, 0, 512);

    const auto s = engine.buildSnapshot();
    EXPECT_EQ (s.sampleCount, 0u);
    // The packed mask holds the validity flags together, so zero proves that none of them was
    // raised by the ignored calls.
    EXPECT_EQ (packValidityMask (s.validityFlags), 0u);
    EXPECT_EQ (s.confidenceReasonMask, 0u);
    EXPECT_EQ (engine.liveSnapshot().sampleCount, 0u);
}

TEST (EngineLifecycle, MissingChannelPointersReadAsTheOtherChannelOrSilence)
{
    const auto signal = sine (1000.0, -10.0, 1.0, 48000.0);

    // Two channels without a right pointer measure the left one twice.
    MeasurementCoreV2 twice;
    twice.prepare (48000.0, 2, {});
    const float* leftOnly[2] = { signal.left.data(), nullptr };
    twice.process (leftOnly, 2, 48000);

    MeasurementCoreV2 both;
    both.prepare (48000.0, 2, {});
    const float* pair[2] = { signal.left.data(), signal.right.data() };
    both.process (pair, 2, 48000);

    const auto a = twice.buildSnapshot();
    const auto b = both.buildSnapshot();
    // Exact equality is possible because sine() copies left into right, so both engines receive
    // the same samples.
    EXPECT_EQ (a.integratedLufs, b.integratedLufs);
    EXPECT_EQ (a.truePeakDb, b.truePeakDb);
    // The channel count comes from the call's configuration, not from how many pointers are set.
    EXPECT_EQ (a.numChannels, 2u);

    // A missing left channel is silence.
    MeasurementCoreV2 rightOnly;
    rightOnly.prepare (48000.0, 2, {});
    const float* noLeft[2] = { nullptr, signal.right.data() };
    rightOnly.process (noLeft, 2, 48000);
    const auto r = rightOnly.buildSnapshot();
    EXPECT_EQ (r.sampleCount, 48000u);
    // Loudness adds the power of the channels. With one of two equal channels silent, half the
    // power remains, and 10 log10(0.5) is -3.01 dB.
    EXPECT_NEAR (r.integratedLufs, b.integratedLufs - 3.01, 0.01);
    EXPECT_NEAR (r.wholeRmsDb, b.wholeRmsDb - 3.01, 0.01);

    // One channel: mono power, one K-weighted channel.
    MeasurementCoreV2 mono;
    mono.prepare (48000.0, 1, {});
    // The pointer array still has two entries; the count of 1 is what limits the measurement to
    // the left channel.
    mono.process (pair, 1, 48000);
    const auto m = mono.buildSnapshot();
    EXPECT_EQ (m.numChannels, 1u);
    EXPECT_NEAR (m.integratedLufs, b.integratedLufs - 3.01, 0.01);
    // RMS averages power over the channels where loudness sums it, so one channel and two equal
    // channels give the same level.
    EXPECT_EQ (m.wholeRmsDb, b.wholeRmsDb);
}

// A host may pass NaN or infinity (a broken plug-in upstream): those samples measure
// as silence, and the take stays measurable instead of reading NaN from then on.
TEST (EngineLifecycle, NonFiniteSamplesMeasureAsSilence)
{
    auto signal = sine (1000.0, -20.0, 10.0, 48000.0);
    auto cleaned = signal;

    // The damaged right sample lies 7 after the left one, so at each damaged index the other
    // channel is intact, and the reference keeps that good sample. The highest index, 240008, is
    // well inside the 480000 samples.
    for (const std::size_t i : { 100u, 48000u, 240001u })
    {
        signal.left[i] = std::numeric_limits<float>::quiet_NaN();
        signal.right[i + 7] = std::numeric_limits<float>::infinity();
        cleaned.left[i] = 0.0f;
        cleaned.right[i + 7] = 0.0f;
    }

    // Both signals take the same path through measure(), so a difference in the results can come
    // from the non-finite samples alone.
    const auto damaged = measure (signal, 48000.0);
    const auto reference = measure (cleaned, 48000.0);

    EXPECT_TRUE (damaged.validityFlags.validLoudness);
    EXPECT_EQ (damaged.integratedLufs, reference.integratedLufs);
    EXPECT_EQ (damaged.truePeakDb, reference.truePeakDb);
    EXPECT_EQ (damaged.samplePeakDb, reference.samplePeakDb);
    EXPECT_EQ (damaged.bandDb, reference.bandDb);
    EXPECT_EQ (damaged.stereoCorrelation, reference.stereoCorrelation);
    EXPECT_NEAR (damaged.integratedLufs, -20.0, 0.05); // a -20 dBFS 1 kHz sine on both channels
}

TEST (EngineLifecycle, ResetStartsANewTakeWithTheIdentity)
{
    MeasurementCoreV2 engine;
    engine.prepare (44100.0, 2, {});
    // The first take is 20 dB louder than the second, so leftovers in the loudness or the peak
    // would show clearly later on.
    feed (engine, sine (1000.0, -10.0, 3.0, 44100.0));
    // Without a take in progress the zero counts after reset would prove nothing, so the test
    // stops here if none was measured.
    ASSERT_GT (engine.liveSnapshot().sampleCount, 0u);

    CaptureIdentity id;
    id.captureId = 42;
    id.generation = 7;
    id.sourceKind = (std::uint8_t) SourceKind::masterBus;
    id.sourceId = "master";
    id.transportStartSample = 96000;
    engine.reset (id);

    // Read before new audio is fed: identity and counters have changed, while the prepared rate
    // and channel count survive the reset. Loudness is back at its -120 starting value.
    const auto& live = engine.liveSnapshot();
    EXPECT_EQ (live.identity.sourceId, "master");
    EXPECT_EQ (live.sampleCount, 0u);
    EXPECT_EQ (live.sampleRate, 44100.0);
    EXPECT_EQ (live.numChannels, 2u);
    EXPECT_EQ (live.integratedLufs, -120.0f);
    EXPECT_EQ (live.validityFlags.validLevel, 0);

    feed (engine, sine (1000.0, -30.0, 3.0, 44100.0));
    const auto s = engine.buildSnapshot();
    EXPECT_EQ (s.identity.captureId, 42u);
    EXPECT_EQ (s.identity.generation, 7u);
    // Compared with the plain number, so renumbering the enumerator masterBus would fail here.
    EXPECT_EQ (s.identity.sourceKind, 3);
    EXPECT_EQ (s.identity.transportStartSample, 96000);
    // The end is the start plus the samples processed: 96000 + 132300 = 228300.
    EXPECT_EQ (s.identity.transportEndSample, 96000 + 3 * 44100);
    EXPECT_NEAR (s.integratedLufs, -30.0, 0.05) << "nothing of the first take remains";
    EXPECT_NEAR (s.samplePeakDb, -30.0, 0.01);
    EXPECT_EQ (engine.liveSnapshot().identity.transportEndSample, 96000 + 3 * 44100);

    // Without a host position the end stays unknown too.
    engine.reset ({});
    feed (engine, sine (1000.0, -30.0, 0.5, 44100.0));
    // 22050 samples were processed, yet the end stays at -1 instead of being counted up from an
    // unknown start.
    EXPECT_EQ (engine.buildSnapshot().identity.transportEndSample, -1);
}

TEST (EngineLifecycle, AnalyseBufferMatchesAnEngineFedByHand)
{
    // The two channels are independent pink noise, so the stereo measures have real differences to
    // compare, unlike with a copied sine.
    const auto signal = noise (-20.0, 4.0, 48000.0, true, 9);
    CaptureIdentity id;
    id.sourceId = "stem.wav";
    id.transportStartSample = 0;

    // By hand in one call: the driver's chunks must not change the take.
    MeasurementCoreV2 engine;
    engine.prepare (48000.0, 2, {});
    engine.reset (id);
    // A block size equal to the whole signal makes feed() call process once, with 192000 samples.
    feed (engine, signal, (int) signal.size());

    const float* channels[2] = { signal.left.data(), signal.right.data() };
    const auto offline = MeasurementCoreV2::analyseBuffer (channels, 2, signal.size(), 48000.0, id, {});
    const auto byHand = engine.buildSnapshot();

    // The comparison goes through the realtime form of the snapshot; the source name and the
    // confidence note are texts and are checked separately below.
    EXPECT_EQ (toRealtimeSnapshot (offline), toRealtimeSnapshot (byHand));
    EXPECT_EQ (offline.identity.sourceId, "stem.wav");
    EXPECT_EQ (offline.confidenceNote, byHand.confidenceNote);
}

//==============================================================================
// The prewarped design reproduces the published 48 kHz table; the engine uses the
// table itself within 1 Hz of 48 kHz and the design everywhere else.
TEST (EngineLifecycle, KWeightingCoefficients)
{
    const auto published = KWeighting::published48k();
    const auto designed = KWeighting::designed (48000.0);
    expectCoefficientsNear (designed.shelf, published.shelf, 1e-12);
    expectCoefficientsNear (designed.highPass, published.highPass, 1e-12);

    // Pins two table entries as literals, since the checks above compare table and design with
    // each other.
    EXPECT_EQ (published.shelf.b0, 1.53512485958697);
    EXPECT_EQ (published.highPass.a2, 0.99007225036621);

    // The limits belong to the table: 47999 and 48001 still use it, while 48001.5 in the next loop
    // gets its own design.
    for (double rate : { 48000.0, 48000.5, 47999.0, 48001.0 })
    {
        const auto used = KWeighting::forSampleRate (rate);
        EXPECT_TRUE (sameCoefficients (used.shelf, published.shelf)) << rate;
        EXPECT_TRUE (sameCoefficients (used.highPass, published.highPass)) << rate;
    }

    for (double rate : { 44100.0, 48001.5, 96000.0 })
    {
        const auto used = KWeighting::forSampleRate (rate);
        const auto expected = KWeighting::designed (rate);
        EXPECT_TRUE (sameCoefficients (used.shelf, expected.shelf)) << rate;
        EXPECT_TRUE (sameCoefficients (used.highPass, expected.highPass)) << rate;
        // Rules out that the table was returned for both sides of the comparisons above.
        EXPECT_FALSE (sameCoefficients (used.shelf, published.shelf)) << rate;
    }

    // The shelf's gain at Nyquist approaches its top gain of +4 dB at every rate.
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        const auto s = KWeighting::designed (rate).shelf;
        // At Nyquist z is -1, so the terms with one delay change sign and the response reduces to
        // this quotient.
        const double nyquistGain = (s.b0 - s.b1 + s.b2) / (1.0 - s.a1 + s.a2);
        // The tolerance shrinks as the rate rises: about 0.055 dB at 44.1 kHz, 0.031 at 96 kHz and
        // 0.020 at 192 kHz.
        EXPECT_NEAR (20.0 * std::log10 (nyquistGain), 3.9998, 0.01 + 2000.0 / rate) << rate;
    }
}
