#include "analyzer/keytempo/KeyTempoEstimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using tonvo::analyzer::estimateKey;
using tonvo::analyzer::estimateTempo;
using tonvo::analyzer::KeyEstimate;
using tonvo::analyzer::keyProfileCorrelation;
using tonvo::analyzer::monoSample;
using tonvo::analyzer::TempoEstimate;

using tonvo::analyzer::keyFromChroma;
using tonvo::analyzer::tempoFromAutocorrelation;

namespace
{
    constexpr double rate = 48000.0;

    /** A click track: a 3-ms decaying 2 kHz burst on every beat, the first after 0.1 s. */
    std::vector<float> clickTrack (double bpm, double seconds, double sampleRate = rate)
    {
        std::vector<float> samples ((std::size_t) (seconds * sampleRate), 0.0f);
        const double period = 60.0 / bpm * sampleRate;
        const int burst = (int) (0.003 * sampleRate);

        for (int beat = 0;; ++beat)
        {
            const auto start = (std::size_t) std::llround (0.1 * sampleRate + beat * period);
            if (start >= samples.size())
                break;

            for (int i = 0; i < burst && start + (std::size_t) i < samples.size(); ++i)
                samples[start + (std::size_t) i] = (float) (0.8 * std::exp (-i / (0.0008 * sampleRate))
                                                            * std::sin (2.0 * std::numbers::pi * 2000.0 * i / sampleRate));
        }

        return samples;
    }

    double noteHz (int midi) { return 440.0 * std::pow (2.0, (midi - 69) / 12.0); }

    /** Equal sines of the given notes (MIDI numbers), held for the whole buffer. */
    std::vector<float> chord (std::initializer_list<int> notes, std::size_t length)
    {
        std::vector<float> samples (length, 0.0f);
        for (int note : notes)
            for (std::size_t i = 0; i < length; ++i)
                samples[i] += (float) (0.25 * std::sin (2.0 * std::numbers::pi * noteHz (note) * (double) i / rate));
        return samples;
    }

    TempoEstimate tempoOf (const std::vector<float>& mono, double sampleRate = rate)
    {
        const float* channels[] = { mono.data() };
        return estimateTempo (channels, 1, (int) mono.size(), sampleRate);
    }

    KeyEstimate keyOf (const std::vector<float>& mono)
    {
        const float* channels[] = { mono.data() };
        return estimateKey (channels, 1, (int) mono.size(), rate);
    }

    /** An autocorrelation of 0.1 everywhere except a peak of `best` at `lag` (with equal
        neighbours, so the lag needs no refinement) and `half` at half that lag, rounded. */
    std::vector<double> peakAt (int lag, double best, double half, int size = 241)
    {
        std::vector<double> a ((std::size_t) size, 0.1);
        a[(std::size_t) lag] = best;
        a[(std::size_t) lag - 1] = a[(std::size_t) lag + 1] = 0.5 * best;
        a[(std::size_t) std::lround (lag / 2.0)] = half;
        return a;
    }
}

//==============================================================================
TEST (TempoEstimation, ClickTracksReadTheirTempo)
{
    struct Case { double bpm; double expected; double tolerance; };
    for (const auto& c : { Case { 120.0, 120.0, 0.05 }, Case { 174.0, 174.0, 0.1 }, Case { 65.0, 65.0, 0.1 },
                           Case { 222.0, 220.0, 0.0 }, Case { 90.0, 90.0, 0.1 } })
    {
        SCOPED_TRACE (c.bpm);
        const auto tempo = tempoOf (clickTrack (c.bpm, 20.0));
        ASSERT_TRUE (tempo.valid);
        EXPECT_NEAR (tempo.bpm, c.expected, c.tolerance);
        EXPECT_GT (tempo.confidence, 0.5f);
        EXPECT_LE (tempo.confidence, 1.0f);
    }
}

TEST (TempoEstimation, OtherRatesUseFiveMillisecondFramesToo)
{
    const auto tempo = tempoOf (clickTrack (120.0, 20.0, 44100.0), 44100.0);
    ASSERT_TRUE (tempo.valid);
    EXPECT_NEAR (tempo.bpm, 120.0, 0.5);
}

TEST (TempoEstimation, LessThanTwoHundredFramesOrNoSignalGiveNoTempo)
{
    auto clicks = clickTrack (120.0, 2.0);

    clicks.resize (47952);   // 199 frames of 240 samples
    EXPECT_FALSE (tempoOf (clicks).valid);

    clicks.resize (48000);   // 200 frames
    EXPECT_TRUE (tempoOf (clicks).valid);

    const auto silence = std::vector<float> (480000, 0.0f);
    const auto none = tempoOf (silence);
    EXPECT_FALSE (none.valid);
    EXPECT_EQ (none.bpm, 0.0f);
    EXPECT_EQ (none.confidence, 0.0f);

    const float* noChannel[] = { nullptr };
    EXPECT_FALSE (estimateTempo (noChannel, 1, 480000, rate).valid);
    EXPECT_FALSE (estimateTempo (nullptr, 1, 480000, rate).valid);
    EXPECT_FALSE (estimateTempo (noChannel, 0, 480000, rate).valid);
    EXPECT_FALSE (tempoOf (clickTrack (120.0, 10.0), 0.0).valid);
}

TEST (TempoEstimation, OnlyTheFirstTwoChannelsAreHeard)
{
    const auto clicks = clickTrack (120.0, 10.0);
    auto inverted = clicks;
    for (auto& x : inverted)
        x = -x;

    // Left and right cancel in the mono sum; the third channel is never read.
    const float* channels[] = { clicks.data(), inverted.data(), clicks.data() };
    EXPECT_FALSE (estimateTempo (channels, 3, (int) clicks.size(), rate).valid);

    const float* stereo[] = { clicks.data(), clicks.data() };
    EXPECT_NEAR (estimateTempo (stereo, 2, (int) clicks.size(), rate).bpm, 120.0f, 0.05f);
}

//==============================================================================
TEST (TempoDecision, ASlowTempoIsDoubledWhenItsHalfLagHoldsSeventyTwoPercent)
{
    // Lag 185 frames of 5 ms is 64.86 BPM; its half lag is 93 (92.5 rounded away from zero).
    const double best = 0.9;
    const double atThreshold = 0.72 * best;

    const auto doubled = tempoFromAutocorrelation (peakAt (185, best, atThreshold), 54, 240, 0.005);
    ASSERT_TRUE (doubled.valid);
    EXPECT_NEAR (doubled.bpm, 2.0 * 60.0 / (185 * 0.005), 1e-3);

    const auto kept = tempoFromAutocorrelation (peakAt (185, best, std::nextafter (atThreshold, 0.0)), 54, 240, 0.005);
    EXPECT_NEAR (kept.bpm, 60.0 / (185 * 0.005), 1e-3);

    // 80 BPM (lag 150) is outside 58..78 and never doubled, however strong its half lag.
    const auto eighty = tempoFromAutocorrelation (peakAt (150, best, 0.95 * best), 54, 240, 0.005);
    EXPECT_NEAR (eighty.bpm, 80.0f, 1e-3f);
    EXPECT_EQ (eighty.confidence, 1.0f);
    EXPECT_NEAR (tempoFromAutocorrelation (peakAt (150, 0.3, 0.1), 54, 240, 0.005).confidence, (0.3 - 0.08) / 0.55, 1e-6);
}

TEST (TempoDecision, TheLagIsRefinedBetweenItsNeighbours)
{
    // A parabola through 0.8, 1.0, 0.9 at lags 99, 100, 101 peaks 1/6 of a frame late.
    std::vector<double> a (241, 0.0);
    a[99] = 0.8;
    a[100] = 1.0;
    a[101] = 0.9;

    const auto tempo = tempoFromAutocorrelation (a, 54, 240, 0.005);
    EXPECT_NEAR (tempo.bpm, 60.0 / ((100.0 + 1.0 / 6.0) * 0.005), 1e-3);
    EXPECT_EQ (tempo.confidence, 1.0f);

    // At the edge of the range there is nothing to refine with: 54 frames is 222 BPM, clamped.
    std::vector<double> edge (241, 0.0);
    edge[54] = 0.5;
    edge[55] = 0.4;
    EXPECT_EQ (tempoFromAutocorrelation (edge, 54, 240, 0.005).bpm, 220.0f);
}

TEST (TempoDecision, TiesGoToTheShortestLagAndWeakBeatsGiveNothing)
{
    std::vector<double> a (241, 0.0);
    a[120] = a[150] = 0.5;
    EXPECT_NEAR (tempoFromAutocorrelation (a, 54, 240, 0.005).bpm, 100.0f, 1e-3f);

    std::vector<double> weak (241, 0.0799);
    EXPECT_FALSE (tempoFromAutocorrelation (weak, 54, 240, 0.005).valid);
    weak[100] = 0.08;
    EXPECT_TRUE (tempoFromAutocorrelation (weak, 54, 240, 0.005).valid);
    EXPECT_EQ (tempoFromAutocorrelation (weak, 54, 240, 0.005).confidence, 0.0f);

    EXPECT_FALSE (tempoFromAutocorrelation (weak, 54, 241, 0.005).valid);   // too short for the range
    EXPECT_FALSE (tempoFromAutocorrelation (weak, 0, 0, 0.005).valid);
}

//==============================================================================
TEST (KeyEstimation, TriadsReadTheirKey)
{
    const std::size_t threeSeconds = (std::size_t) (3 * rate);
    struct Case { std::initializer_list<int> notes; const char* key; };
    const Case cases[] = {
        { { 60, 64, 67 }, "C major" },   // C E G
        { { 57, 60, 64 }, "A minor" },   // A C E
        { { 55, 59, 62 }, "G major" },   // G B D
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        const auto key = keyOf (chord (c.notes, threeSeconds));
        EXPECT_EQ (key.keyName, c.key);
        EXPECT_TRUE (key.valid);
        EXPECT_GT (key.confidence, 0.0f);
        EXPECT_LE (key.confidence, 1.0f);
    }
}

TEST (KeyEstimation, SilenceAndShortBuffersAreUnknown)
{
    for (const auto& samples : { std::vector<float> (48000, 0.0f), chord ({ 60, 64, 67 }, 4095) })
    {
        const auto key = keyOf (samples);
        EXPECT_EQ (key.keyName, "Unknown");
        EXPECT_EQ (key.confidence, 0.0f);
        EXPECT_FALSE (key.valid);
    }

    // Exactly one frame, at the start, is enough.
    EXPECT_EQ (keyOf (chord ({ 60, 64, 67 }, 4096)).keyName, "C major");

    const float* noChannel[] = { nullptr };
    EXPECT_FALSE (estimateKey (noChannel, 1, 48000, rate).valid);
    EXPECT_FALSE (estimateKey (nullptr, 2, 48000, rate).valid);
}

TEST (KeyEstimation, FramesSpanBuffersBeyondSeventeenMillionSamples)
{
    // (samples - 4096) x 127 no longer fits 32 bits here. Silence first, A minor at the
    // end: only frames placed over the whole buffer find the key.
    auto samples = std::vector<float> (17'500'000, 0.0f);
    const auto tail = chord ({ 57, 60, 64 }, 2'000'000);
    std::copy (tail.begin(), tail.end(), samples.end() - (std::ptrdiff_t) tail.size());

    EXPECT_EQ (keyOf (samples).keyName, "A minor");
}

//==============================================================================
TEST (KeyDecision, ABestCorrelationUnderFifteenHundredthsIsUnknown)
{
    // Walk from a chroma that is C major's own profile towards the whole-tone scale, which
    // fits no key, and find the chromas whose best correlation is just under and over 0.15.
    const auto& major = tonvo::analyzer::majorKeyProfile;
    const std::array<double, 12> away { 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0 };

    auto chromaAt = [&] (double t)
    {
        std::array<double, 12> c {};
        for (std::size_t i = 0; i < 12; ++i)
            c[i] = 1.0 + (1.0 - t) * (major[i] - 4.0) / 4.0 + t * (away[i] - 0.5);
        return c;
    };

    auto bestCorrelation = [&] (const std::array<double, 12>& c)
    {
        double best = -2.0;
        for (int tonic = 0; tonic < 12; ++tonic)
            for (const auto* profile : { &major, &tonvo::analyzer::minorKeyProfile })
            {
                std::array<double, 12> rotated {};
                for (int j = 0; j < 12; ++j)
                    rotated[(std::size_t) j] = (*profile)[(std::size_t) ((j - tonic + 12) % 12)];
                best = std::max (best, keyProfileCorrelation (c, rotated));
            }
        return best;
    };

    ASSERT_LT (bestCorrelation (chromaAt (1.0)), 0.149) << "the walk must end below the threshold";

    auto walkTo = [&] (double target)
    {
        double lo = 0.0, hi = 1.0;
        for (int i = 0; i < 60; ++i)
            (bestCorrelation (chromaAt ((lo + hi) / 2.0)) > target ? lo : hi) = (lo + hi) / 2.0;
        return chromaAt (lo);
    };

    const auto under = walkTo (0.149);
    EXPECT_NEAR (bestCorrelation (under), 0.149, 1e-9);
    const auto unknown = keyFromChroma (under);
    EXPECT_EQ (unknown.keyName, "Unknown");
    EXPECT_FALSE (unknown.valid);
    EXPECT_EQ (unknown.confidence, 0.0f);

    const auto over = walkTo (0.151);
    EXPECT_TRUE (keyFromChroma (over).valid);

    EXPECT_FALSE (keyFromChroma ({}).valid);
}

TEST (KeyDecision, ConfidenceGrowsWithTheLeadOverTheNextKey)
{
    // The profile of D minor itself: a perfect fit, far ahead of every other key.
    std::array<double, 12> dMinor {};
    for (int j = 0; j < 12; ++j)
        dMinor[(std::size_t) j] = tonvo::analyzer::minorKeyProfile[(std::size_t) ((j - 2 + 12) % 12)];

    const auto key = keyFromChroma (dMinor);
    EXPECT_EQ (key.keyName, "D minor");
    EXPECT_EQ (key.confidence, 1.0f);

    // A chroma that fits two keys almost equally has a low confidence.
    std::array<double, 12> fifths {};
    fifths[0] = fifths[7] = 1.0;   // C and G only
    const auto ambiguous = keyFromChroma (fifths);
    EXPECT_TRUE (ambiguous.valid);
    EXPECT_LT (ambiguous.confidence, 0.75f);
}

TEST (KeyProfiles, CorrelationAndMonoSamples)
{
    const auto& major = tonvo::analyzer::majorKeyProfile;
    std::array<double, 12> negated {};
    for (std::size_t i = 0; i < 12; ++i)
        negated[i] = -2.0 * major[i] + 3.0;

    EXPECT_NEAR (keyProfileCorrelation (major, major), 1.0, 1e-12);
    EXPECT_NEAR (keyProfileCorrelation (major, negated), -1.0, 1e-12);
    EXPECT_EQ (keyProfileCorrelation (major, std::array<double, 12> { 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5 }), 0.0);

    const float left[] = { 1.0f, -0.5f };
    const float right[] = { 0.0f, 0.5f };
    const float* stereo[] = { left, right };
    const float* leftOnly[] = { left, nullptr };
    const float* none[] = { nullptr, right };

    EXPECT_EQ (monoSample (stereo, 2, 0), 0.5f);
    EXPECT_EQ (monoSample (stereo, 2, 1), 0.0f);
    EXPECT_EQ (monoSample (stereo, 1, 0), 1.0f);
    EXPECT_EQ (monoSample (leftOnly, 2, 1), -0.5f);
    EXPECT_EQ (monoSample (none, 2, 0), 0.0f);
    EXPECT_EQ (monoSample (nullptr, 2, 0), 0.0f);
    EXPECT_EQ (monoSample (stereo, 0, 0), 0.0f);
}

//==============================================================================
// A bass note's waveform is no beat: the clicks alone set the tempo.
TEST (TempoEstimation, ABassToneUnderAClickTrackLeavesItsTempo)
{
    auto mix = clickTrack (120.0, 10.0);
    for (std::size_t i = 0; i < mix.size(); ++i)
        mix[i] += (float) (0.3 * std::sin (2.0 * std::numbers::pi * 65.41 * (double) i / rate));

    const auto tempo = tempoOf (mix);
    ASSERT_TRUE (tempo.valid);
    EXPECT_NEAR (tempo.bpm, 120.0f, 2.0f);
}

TEST (TempoEstimation, ASteadyToneHasNoTempo)
{
    for (double hz : { 40.0, 55.0, 65.41, 101.0, 130.81, 220.0, 440.0, 1000.0, 1999.0, 2000.0 })
    {
        SCOPED_TRACE (hz);
        std::vector<float> tone ((std::size_t) (5 * rate));
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = (float) (0.3 * std::sin (2.0 * std::numbers::pi * hz * (double) i / rate));

        const auto tempo = tempoOf (tone);
        EXPECT_TRUE (! tempo.valid || tempo.confidence < 0.2f) << tempo.bpm << " BPM, confidence " << tempo.confidence;
    }
}

TEST (TempoDecision, EstimatesBelowFiftyEightBpmAreCheckedForTheirDoubleToo)
{
    // Lag 220 frames of 5 ms is 54.5 BPM; a pattern repeating every two beats puts its
    // best lag there with the beat itself, at half the lag, nearly as strong.
    const auto doubled = tempoFromAutocorrelation (peakAt (220, 0.9, 0.88), 54, 240, 0.005);
    EXPECT_NEAR (doubled.bpm, 2.0 * 60.0 / (220 * 0.005), 1e-3);

    const auto kept = tempoFromAutocorrelation (peakAt (220, 0.9, 0.5), 54, 240, 0.005);
    EXPECT_NEAR (kept.bpm, 60.0 / (220 * 0.005), 1e-3);
}

//==============================================================================
// The low notes that carry the key lie a few hertz apart: frames of the same duration at
// every rate tell them apart alike.
TEST (KeyEstimation, ACadenceReadsItsKeyAtEveryRate)
{
    // G - C - D - G, four seconds each: close triads on the bass notes G2, C2 and D2.
    const int chords[4][4] = { { 43, 47, 50, 55 }, { 36, 40, 43, 48 }, { 38, 42, 45, 50 }, { 43, 47, 50, 55 } };

    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto chordLength = (std::size_t) (4 * sampleRate);
        std::vector<float> cadence (4 * chordLength, 0.0f);

        for (std::size_t c = 0; c < 4; ++c)
            for (int note : chords[c])
                for (std::size_t i = 0; i < chordLength; ++i)
                    cadence[c * chordLength + i] += (float) (0.2 * std::sin (2.0 * std::numbers::pi * noteHz (note) * (double) i / sampleRate));

        const float* channels[] = { cadence.data() };
        const auto key = estimateKey (channels, 1, (int) cadence.size(), sampleRate);
        EXPECT_EQ (key.keyName, "G major");
        EXPECT_TRUE (key.valid);
    }
}

TEST (KeyEstimation, OneFrameIsFourThousandNinetySixSamplesAtFortyEightKilohertzAndAsLongElsewhere)
{
    const auto triad = [] (double sampleRate, std::size_t length)
    {
        std::vector<float> samples (length, 0.0f);
        for (int note : { 60, 64, 67 })
            for (std::size_t i = 0; i < length; ++i)
                samples[i] += (float) (0.25 * std::sin (2.0 * std::numbers::pi * noteHz (note) * (double) i / sampleRate));
        return samples;
    };

    // 4096 samples at 48 kHz last 85.3 ms: 3763 samples at 44.1 kHz, 8192 at 96 kHz.
    for (const auto& [sampleRate, frame] : { std::pair (44100.0, 3763), std::pair (48000.0, 4096), std::pair (96000.0, 8192) })
    {
        SCOPED_TRACE (sampleRate);
        const auto samples = triad (sampleRate, (std::size_t) frame);
        const float* channels[] = { samples.data() };
        EXPECT_EQ (estimateKey (channels, 1, frame, sampleRate).keyName, "C major");
        EXPECT_EQ (estimateKey (channels, 1, frame - 1, sampleRate).keyName, "Unknown");
    }
}

//==============================================================================
TEST (KeyTempoStreams, BlocksOfAnySizeGiveTheWholeBuffersEstimates)
{
    // A long file is measured while it is decoded, block by block: the estimates must
    // be those of the whole buffer, bit for bit, wherever the blocks are cut.
    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        const auto clicks = clickTrack (124.0, 20.0, sampleRate);
        std::vector<float> left (clicks.size()), right (clicks.size());

        for (std::size_t i = 0; i < clicks.size(); ++i)
        {
            const double t = (double) i / sampleRate;
            left[i] = clicks[i] + (float) (0.2 * std::sin (2.0 * std::numbers::pi * noteHz (57) * t));
            right[i] = clicks[i] + (float) (0.2 * std::sin (2.0 * std::numbers::pi * noteHz (64) * t));
        }

        const float* channels[] = { left.data(), right.data() };
        const int length = (int) left.size();
        const auto tempo = estimateTempo (channels, 2, length, sampleRate);
        const auto key = estimateKey (channels, 2, length, sampleRate);
        ASSERT_TRUE (tempo.valid);
        ASSERT_TRUE (key.valid);

        for (const int blockSize : { 1, 241, 4095, 65536, length })
        {
            SCOPED_TRACE (std::to_string (blockSize) + " at " + std::to_string (sampleRate));
            tonvo::analyzer::TempoEstimator tempoStream (sampleRate);
            tonvo::analyzer::KeyEstimator keyStream (sampleRate, length);

            for (int start = 0; start < length; start += blockSize)
            {
                const float* block[] = { left.data() + start, right.data() + start };
                const int n = std::min (blockSize, length - start);
                tempoStream.push (block, 2, n);
                keyStream.push (block, 2, n);
            }

            EXPECT_EQ (tempoStream.estimate().bpm, tempo.bpm);
            EXPECT_EQ (tempoStream.estimate().confidence, tempo.confidence);
            EXPECT_EQ (keyStream.estimate().keyName, key.keyName);
            EXPECT_EQ (keyStream.estimate().confidence, key.confidence);
        }

        // A stream that ends before its announced length leaves the frames it never
        // reached silent: a key still comes from what was heard, and nothing is read
        // beyond it.
        tonvo::analyzer::KeyEstimator cut (sampleRate, 4 * (std::int64_t) length);
        cut.push (channels, 2, length);
        EXPECT_EQ (cut.estimate().keyName, key.keyName);
    }
}
