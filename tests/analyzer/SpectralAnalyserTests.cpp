/*
 * Tests the spectral stage without the engine around it, using signals whose results can be worked
 * out by hand. A prepared SpectralAnalyser takes samples one pair at a time, and pushSample
 * returns true when a frame completes and passes the silence threshold. Accepted frames add up
 * over the take, and writeSpectralFields turns the sums into snapshot fields. The FFT tests
 * compare the paired transform with a reference, and the resonance tests skip audio altogether and
 * hand a constructed power spectrum to the peak search.
 */
#include "analyzer/spectral/SpectralAnalyser.h"
#include "analyzer/MeasurementCoreV2.h"
#include "analyzer/spectral/ResonancePeaks.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using tonvo::analyzer::findResonancePeaks;
using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::packValidityMask;
using tonvo::analyzer::ResonancePeaks;

using tonvo::analyzer::ErbBands::numBands;
using tonvo::analyzer::PairedRealFft;
using tonvo::analyzer::SpectralAnalyser;
using tonvo::analyzer::StereoSums;
using Snapshot = MeasurementCoreV2::Snapshot;
namespace signals = tonvo::test::signals;

namespace
{
    // With the default 8192-point FFT this rate gives bins 5.86 Hz apart, which sets the scale of
    // the frequency tolerances below.
    constexpr double rate = 48000.0;

    /** An analyser at the engine's default configuration. */
    struct Analyser
    {
        explicit Analyser (double sampleRate = rate, MeasurementCoreV2::Config config = {})
        {
            // prepare comes first, since it sets the sizes for everything pushed later. The ERB
            // levels are switched on for the tests that read them through this fixture.
            analyser.prepare (sampleRate, config);
            analyser.setErbLevelsEnabled (true);
        }

        /** Feeds both channels (right defaults to the left) and returns the accepted frames. */
        int feed (const std::vector<float>& left, const std::vector<float>* right = nullptr)
        {
            // A completed frame that is too quiet returns false just like a sample in mid-frame,
            // so this counts accepted frames, not completed ones. A given right channel must be at
            // least as long as the left.
            int accepted = 0;

            for (std::size_t i = 0; i < left.size(); ++i)
                if (analyser.pushSample (left[i], right != nullptr ? (*right)[i] : left[i]))
                    ++accepted;

            return accepted;
        }

        /** The final snapshot's spectral fields, with activeRmsDb 0 so bandDb is relative. */
        Snapshot snapshot() const
        {
            Snapshot s;
            // This must be set before the fields are written, because the band levels are worked
            // out relative to it.
            s.activeRmsDb = 0.0f;
            analyser.writeSpectralFields (s, false);
            return s;
        }

        SpectralAnalyser analyser;
    };

    // On a tie this gives the lowest band, since max_element returns the first maximum.
    int largestBand (const std::array<float, numBands>& levels)
    {
        return (int) (std::max_element (levels.begin(), levels.end()) - levels.begin());
    }
}

//==============================================================================
TEST (PairedRealFft, SplitsTwoRealSpectraFromOneTransform)
{
    const int n = 1024;
    const auto left = signals::whiteNoise (n, 0.3, 1);
    const auto right = signals::whiteNoise (n, 0.3, 2);

    PairedRealFft fft;
    fft.prepare (n);
    // The left channel goes in as the real part and the right as the imaginary part of one complex
    // signal. The transform overwrites both buffers, so they are copies, and the inputs stay
    // intact for the reference. Real signals have mirrored spectra, so 513 bins describe all 1024
    // points, and that symmetry is also what lets the split tell the channels apart.
    std::vector<float> re (left), im (right);
    std::vector<std::complex<double>> leftSpectrum (n / 2 + 1), rightSpectrum (n / 2 + 1);
    fft.performFft (re.data(), im.data());
    fft.splitSpectra (re.data(), im.data(), leftSpectrum.data(), rightSpectrum.data());

    // The reference transforms each channel alone in double precision over the full length. Only
    // its lower half is compared.
    std::vector<std::complex<double>> expectedLeft (left.begin(), left.end()), expectedRight (right.begin(), right.end());
    signals::referenceFft (expectedLeft, false);
    signals::referenceFft (expectedRight, false);

    // Taking the magnitude of the complex difference catches phase errors as well as wrong levels,
    // and one maximum covers both channels.
    double worst = 0.0;

    for (int k = 0; k <= n / 2; ++k)
        worst = std::max ({ worst, std::abs (leftSpectrum[(std::size_t) k] - expectedLeft[(std::size_t) k]),
                            std::abs (rightSpectrum[(std::size_t) k] - expectedRight[(std::size_t) k]) });

    // Float32 butterflies over 10 stages: errors of a few 1e-6 of the spectrum's scale (about 10).
    EXPECT_LT (worst, 1e-3);
}

TEST (PairedRealFft, UnscaledForwardTransform)
{
    // A full-scale cosine on bin 64 puts N / 2 into bin 64 of its own spectrum and
    // nothing into the other channel's.
    const int n = 4096;
    PairedRealFft fft;
    fft.prepare (n);
    std::vector<float> re (n), im (n, 0.0f);

    // The 64 periods fit the block exactly, so nothing leaks into bin 63 and the neighbour check
    // can expect zero without a window.
    for (int i = 0; i < n; ++i)
        re[(std::size_t) i] = (float) std::cos (2.0 * std::numbers::pi * 64 * i / n);

    std::vector<std::complex<double>> left (n / 2 + 1), right (n / 2 + 1);
    fft.performFft (re.data(), im.data());
    fft.splitSpectra (re.data(), im.data(), left.data(), right.data());

    // N / 2 is 2048 here; a transform scaled by 1 / N would give 0.5 instead. The value is real
    // because a cosine starts at phase zero.
    EXPECT_NEAR (left[64].real(), n / 2.0, 0.01);
    EXPECT_NEAR (std::abs (left[63]), 0.0, 0.01);
    EXPECT_NEAR (std::abs (right[64]), 0.0, 0.01);
}

//==============================================================================
TEST (SpectralAnalyser, FftSizeIsAPowerOfTwoOfAtLeast1024)
{
    struct Case { int fftSize, hopSize, expectedFft, expectedHop; };
    // Sizes are rounded up to a power of two, so 3000 becomes 4096 and not 2048, and anything
    // smaller than 1024, even a negative size, becomes 1024. The hop is held between 1 and the FFT
    // size: 20000 becomes 8192, and 0 or -5 becomes 1. A hop of at least 1 keeps the frames moving
    // forward.
    const Case cases[] = {
        { 1000, 500, 1024, 500 },
        { 3000, 1000, 4096, 1000 },
        { 8192, 8192, 8192, 8192 },
        { 8192, 20000, 8192, 8192 },
        { 8192, 0, 8192, 1 },
        { -5, -5, 1024, 1 },
    };

    for (const auto& c : cases)
    {
        MeasurementCoreV2::Config config;
        config.fftSize = c.fftSize;
        config.hopSize = c.hopSize;
        SpectralAnalyser analyser;
        analyser.prepare (rate, config);
        EXPECT_EQ (analyser.getFftSize(), c.expectedFft) << c.fftSize;
        EXPECT_EQ (analyser.getHopSize(), c.expectedHop) << c.hopSize;
        EXPECT_EQ (analyser.getBinCount(), c.expectedFft / 2 + 1);
    }
}

//==============================================================================
TEST (SpectralAnalyser, FirstFrameAfterTheFftSizeThenOneEveryHop)
{
    Analyser a;
    const auto noise = signals::whiteNoise (48000, 0.1, 3);
    std::vector<std::size_t> frameEnds;

    // Adding 1 turns the index into the number of samples pushed so far, so the first frame is
    // expected at 8192 rather than 8191.
    for (std::size_t i = 0; i < noise.size(); ++i)
        if (a.analyser.pushSample (noise[i], noise[i]))
            frameEnds.push_back (i + 1);

    // The tenth frame ends at 8192 + 9 * 4096 = 45056, and an eleventh would need 49152 samples,
    // more than the 48000 given.
    ASSERT_EQ (frameEnds.size(), 10u);

    for (std::size_t f = 0; f < frameEnds.size(); ++f)
        EXPECT_EQ (frameEnds[f], 8192 + 4096 * f);

    EXPECT_EQ (a.analyser.getAcceptedFrames(), 10u);
    EXPECT_EQ (a.snapshot().spectralFrames, 10u);
}

TEST (SpectralAnalyser, FramesBelowTheSilenceThresholdAreSkipped)
{
    // Frame power is the mean of (L^2 + R^2) / 2: a sine of amplitude a has a^2 / 2.
    struct Case { double levelDb; bool accepted; };
    // The two close cases put the threshold between -61 and -59 dB. The sine does not fit 8192
    // samples in whole periods, so its mean power is slightly off, and the 1 dB margins absorb
    // that.
    const Case cases[] = { { -200.0, false }, { -61.0, false }, { -59.0, true } };

    for (const auto& c : cases)
    {
        Analyser a;
        // Solves a^2 / 2 = 10^(dB / 10) for the amplitude. At -59 dB this gives about 0.00159.
        // Both channels carry the same sine, so averaging them changes nothing.
        const double amplitude = std::sqrt (2.0) * std::pow (10.0, c.levelDb / 20.0);
        EXPECT_EQ (a.feed (signals::sine (1000.0, amplitude, rate, 8192)), c.accepted ? 1 : 0) << c.levelDb << " dB";
    }

    // Digital silence from 8192 to 20480 between noise: of the frames ending at 8192,
    // 12288, 16384, 20480 and 24576 the two whose ring holds only silence are skipped.
    Analyser a;
    auto take = signals::whiteNoise (8192 * 3, 0.1, 4);
    // The frames ending at 12288 and 24576 are each half noise. Halving the power costs only 3 dB,
    // so they stay far above the threshold and count along with the first.
    std::fill (take.begin() + 8192, take.begin() + 20480, 0.0f);
    EXPECT_EQ (a.feed (take), 3);
    EXPECT_EQ (a.snapshot().spectralFrames, 3u);
}

TEST (SpectralAnalyser, NothingBeforeTheFirstFrame)
{
    Analyser a;
    // One sample short of a full FFT, so the snapshot read below must still hold its defaults,
    // including a correlation of 1 and a band level of -120 dB.
    a.feed (signals::whiteNoise (8191, 0.1, 5));
    EXPECT_EQ (a.analyser.getAcceptedFrames(), 0u);

    float levels[numBands];
    EXPECT_FALSE (a.analyser.getErbBandDb (levels));

    const auto s = a.snapshot();
    EXPECT_EQ (packValidityMask (s.validityFlags), 0u);
    EXPECT_EQ (s.bandDb[0], -120.0f);
    EXPECT_EQ (s.pitchCoverage, 0.0f);
    EXPECT_EQ (s.resonance1Hz, 0.0f);
    EXPECT_EQ (s.bandCorrelation[0], 1.0f);
}

TEST (SpectralAnalyser, ResetStartsAnEmptyTake)
{
    Analyser a;
    // 20000 samples give three frames, ending at 8192, 12288 and 16384, and leave the analyser
    // partway to a fourth. A reset that kept that position would let a frame complete too early in
    // the check below.
    a.feed (signals::whiteNoise (20000, 0.1, 6));
    ASSERT_GT (a.analyser.getAcceptedFrames(), 0u);

    a.analyser.reset();
    EXPECT_EQ (a.analyser.getAcceptedFrames(), 0u);

    // The ring starts empty again: the next frame needs a whole FFT size.
    EXPECT_EQ (a.feed (signals::whiteNoise (8191, 0.1, 7)), 0);
    EXPECT_EQ (a.feed (signals::whiteNoise (1, 0.1, 8)), 1);
}

//==============================================================================
TEST (SpectralAnalyser, SineAt1kHz)
{
    Analyser a;
    const auto sine = signals::sine (1000.0, 0.5, rate, 48000 * 3);
    ASSERT_GT (a.feed (sine), 0);

    // The first check reads the levels of the latest frame and the second those of the whole take.
    // For a steady sine both must peak in the same band.
    EXPECT_EQ (largestBand (a.analyser.getLastErbLevels()), 12);

    std::array<float, numBands> take {};
    ASSERT_TRUE (a.analyser.getErbBandDb (take.data()));
    EXPECT_EQ (largestBand (take), 12);

    const auto s = a.snapshot();
    EXPECT_TRUE (s.validityFlags.validBands);
    EXPECT_GT (s.bandFraction[3], 0.99f);
    EXPECT_NEAR (std::accumulate (s.bandFraction.begin(), s.bandFraction.end(), 0.0f), 1.0f, 1e-5f);
    // A share of 0.99 is 10 * log10(0.99) = -0.04 dB, so the share checked above and this
    // tolerance of 0.05 dB agree with each other.
    EXPECT_NEAR (s.bandDb[3], 0.0f, 0.05f);   // the whole energy, relative to activeRmsDb 0
    EXPECT_TRUE (s.validityFlags.validSpectralFlatness);
    EXPECT_LT (s.spectralFlatness, 0.05f);
    EXPECT_FALSE (s.validityFlags.validSibilance);   // nothing above 4 kHz but leakage
}

TEST (SpectralAnalyser, WhiteNoiseIsFlatWithoutSlope)
{
    Analyser a;
    // Ten seconds give 116 frames. A single frame of noise varies strongly from bin to bin and
    // would not look flat; adding up this many evens out the ripple.
    const auto noise = signals::whiteNoise (48000 * 10, 0.1, 9);
    a.feed (noise);
    const auto s = a.snapshot();

    EXPECT_TRUE (s.validityFlags.validSpectralFlatness);
    EXPECT_GT (s.spectralFlatness, 0.95f);
    ASSERT_TRUE (s.validityFlags.validSpectralSlope);
    EXPECT_NEAR (s.spectralSlopeDbPerOct, 0.0f, 0.5f);

    // Shares follow bandwidth: Air (8-20 kHz) holds 12 / 19.98 of the spectrum.
    EXPECT_NEAR (s.bandFraction[6], 12000.0 / 19980.0, 0.01);
    ASSERT_TRUE (s.validityFlags.validSibilance);
    EXPECT_NEAR (s.sibilanceRatio, 4000.0 / 16000.0, 0.01);   // 6-10 kHz of 4-20 kHz
}

TEST (SpectralAnalyser, PinkNoiseFallsThreeDbPerOctave)
{
    Analyser a;
    const auto pink = signals::colouredNoise (19, 1.0, 20.0, rate, 0.1, 10);
    a.feed (pink);
    const auto s = a.snapshot();

    ASSERT_TRUE (s.validityFlags.validSpectralSlope);
    // Pink noise has power proportional to 1 / f, so each doubling of frequency halves it, which
    // is -3.01 dB.
    EXPECT_NEAR (s.spectralSlopeDbPerOct, -3.0f, 0.5f);
}

TEST (SpectralAnalyser, SineInsideOneSixthOctaveHasNoSlope)
{
    // Nearly all energy in one sixth-octave band (1008-1131 Hz): no tilt to speak of.
    Analyser a;
    // 1068 Hz is near the geometric middle of the band, about ten bins from either edge, so little
    // leaks into the bands beside it. A slope needs energy in several bands, while the plain band
    // shares remain valid.
    a.feed (signals::sine (1068.0, 0.5, rate, 48000 * 2));
    const auto s = a.snapshot();

    EXPECT_TRUE (s.validityFlags.validBands);
    EXPECT_FALSE (s.validityFlags.validSpectralSlope);
}

TEST (SpectralAnalyser, TopFollowsHalfTheRate)
{
    // At 32 kHz the top is 16 kHz: the Air band ends there and the fingerprint's 16
    // log-spaced bands span 20 Hz to 16 kHz, so white noise fills them by bandwidth.
    Analyser a (32000.0);
    a.feed (signals::whiteNoise (32000 * 10, 0.1, 11));
    const auto s = a.snapshot();

    // The Air band keeps its lower edge of 8 kHz and loses everything above 16 kHz, which leaves a
    // share of 0.501 instead of 0.601.
    EXPECT_NEAR (s.bandFraction[6], 8000.0 / 15980.0, 0.01);

    double sum = 0.0;

    for (int j = 0; j < 16; ++j)
    {
        // 800 is 16000 / 20, the whole range as a ratio, so each band is 800^(1/16) = 1.52 times
        // as high as the one before. The first runs from 20 to 30.4 Hz and should hold under 0.1
        // %, the last from about 10.5 to 16 kHz and should hold 34 %.
        const double lo = 20.0 * std::pow (800.0, j / 16.0);
        const double hi = 20.0 * std::pow (800.0, (j + 1) / 16.0);
        EXPECT_NEAR (s.signalFingerprint[(std::size_t) j], (hi - lo) / 15980.0, 0.01) << "band " << j;
        sum += s.signalFingerprint[(std::size_t) j];
    }

    // The bands join without gaps, so their shares must add up to the whole.
    EXPECT_NEAR (sum, 1.0, 1e-5);
}

//==============================================================================
TEST (SpectralAnalyser, PerBandCorrelation)
{
    const auto noise = signals::whiteNoise (48000 * 2, 0.1, 12);
    const auto other = signals::whiteNoise (48000 * 2, 0.1, 13);
    const auto inverted = signals::scaled (noise, -1.0f);

    struct Case { const char* what; const std::vector<float>* right; float expected; float tolerance; };
    // Equal and inverted channels correlate fully in every bin, so only rounding is allowed for.
    // Independent noise merely averages towards 0, and narrow bands have few bins in the 22 frames
    // of this take, hence the wide tolerance.
    const Case cases[] = {
        { "mono", &noise, 1.0f, 1e-6f },
        { "inverted", &inverted, -1.0f, 1e-6f },
        { "independent", &other, 0.0f, 0.2f },
    };

    for (const auto& c : cases)
    {
        Analyser a;
        a.feed (noise, c.right);
        const auto s = a.snapshot();

        EXPECT_TRUE (s.validityFlags.validPerBandCorrelation) << c.what;

        for (float correlation : s.bandCorrelation)
            EXPECT_NEAR (correlation, c.expected, c.tolerance) << c.what;
    }
}

TEST (SpectralAnalyser, StereoEdgeValues)
{
    // Without samples nothing but the flag is written.
    Snapshot empty;
    SpectralAnalyser::writeStereoFields ({}, 0, false, empty);
    EXPECT_FALSE (empty.validityFlags.validStereo);
    EXPECT_EQ (empty.stereoCorrelation, 1.0f);

    // Silence: correlation 1, width 0, no imbalance, no mono-fold loss.
    StereoSums silence;
    // One silent sample makes the count non-zero but leaves the energies at zero. The ratios would
    // then divide by zero, so these results have to be set as fixed values.
    silence.add (0.0f, 0.0f);
    Snapshot quiet;
    SpectralAnalyser::writeStereoFields (silence, 1, true, quiet);
    EXPECT_EQ (quiet.stereoCorrelation, 1.0f);
    EXPECT_EQ (quiet.stereoWidth, 0.0f);
    EXPECT_EQ (quiet.lrImbalanceDb, 0.0f);
    EXPECT_EQ (quiet.monoFoldLossDb, 0.0f);

    // Left only: imbalance is undefined (0), and a DC offset shows in dcOffset.
    StereoSums leftOnly;
    leftOnly.add (0.5f, 0.0f);
    leftOnly.add (0.3f, 0.0f);
    Snapshot oneSided;
    // The imbalance would be a ratio to zero energy, so it is reported as 0. The offset is the
    // left mean, (0.5 + 0.3) / 2 = 0.4, not diluted to 0.2 by the silent right channel. With one
    // channel silent, mid and side have equal energy, which gives a width of 1.
    SpectralAnalyser::writeStereoFields (leftOnly, 2, true, oneSided);
    EXPECT_EQ (oneSided.lrImbalanceDb, 0.0f);
    EXPECT_NEAR (oneSided.dcOffset, 0.4f, 1e-6f);
    EXPECT_NEAR (oneSided.stereoWidth, 1.0f, 1e-6f);
}

//==============================================================================
TEST (SpectralAnalyser, SteadySawtoothAt220Hz)
{
    // Harmonic amplitudes 1/h: THD = sqrt(1/4 + 1/9 + 1/16 + 1/25) = 68.09 %,
    // odd/even = sqrt((1/9 + 1/25) / (1/4 + 1/16)) = 0.6954.
    Analyser a;
    // 220 Hz lies between bins 37 and 38, so a tolerance of 0.5 Hz can only be met by locating the
    // pitch between bins. The THD tolerance of 0.681 is 1 % of the expected value.
    a.feed (signals::sawtooth (220.0, 0.3, rate, 48000 * 5, 20000.0));
    const auto s = a.snapshot();

    ASSERT_TRUE (s.validityFlags.validPitch);
    EXPECT_NEAR (s.pitchHz, 220.0f, 0.5f);
    EXPECT_LT (s.pitchStabilityCents, 5.0f);
    EXPECT_NEAR (s.pitchCoverage, 1.0f, 0.02f);
    EXPECT_GE (s.pitchConfidence, 0.6f);
    ASSERT_TRUE (s.validityFlags.validThd);
    EXPECT_NEAR (s.thdPercent, 68.09f, 0.681f);
    EXPECT_NEAR (s.oddEvenRatio, 0.6954f, 0.02f);
}

TEST (SpectralAnalyser, SteadyTonesFrom55To1760Hz)
{
    // Harmonic tones and pure sines alike, including low sines whose fundamental lies
    // between two bins of 5.86 Hz.
    for (double hz : { 55.0, 61.7, 82.41, 110.0, 146.83, 220.0, 329.63, 440.0, 659.26, 880.0, 1318.5, 1760.0 })
    {
        for (bool pure : { false, true })
        {
            Analyser a;
            a.feed (pure ? signals::sine (hz, 0.3, rate, 48000 * 2)
                         : signals::sawtooth (hz, 0.3, rate, 48000 * 2, 20000.0));
            const auto s = a.snapshot();

            EXPECT_TRUE (s.validityFlags.validPitch) << hz << " Hz, pure " << pure;
            // Half a percent is 0.275 Hz at 55 Hz, about a twentieth of a bin, and 8.8 Hz at 1760
            // Hz. An octave error, such as 110 Hz for 55 Hz, falls far outside it.
            EXPECT_NEAR (s.pitchHz, hz, 0.005 * hz) << hz << " Hz, pure " << pure;
        }
    }
}

TEST (SpectralAnalyser, WhiteNoiseHasNoPitch)
{
    Analyser a;
    a.feed (signals::whiteNoise (48000 * 5, 0.1, 16));
    const auto s = a.snapshot();

    // Accepted frames show that the zero coverage comes from frames being judged unpitched, not
    // from a lack of frames. The odd/even ratio keeps its default of 1.
    EXPECT_GT (s.spectralFrames, 0u);
    EXPECT_EQ (s.pitchCoverage, 0.0f);
    EXPECT_FALSE (s.validityFlags.validPitch);
    EXPECT_FALSE (s.validityFlags.validThd);
    EXPECT_EQ (s.oddEvenRatio, 1.0f);
}

TEST (SpectralAnalyser, FundamentalOutsideThePitchRangeIsNotCounted)
{
    // 2500 Hz is above pitchMaxHz 2000; with a range that includes it, it counts.
    const auto tone = signals::sine (2500.0, 0.3, rate, 48000);

    Analyser defaults;
    defaults.feed (tone);
    // Subharmonics such as 1250 Hz lie inside the range, so zero coverage also shows that the tone
    // is not reported an octave too low.
    EXPECT_EQ (defaults.snapshot().pitchCoverage, 0.0f);

    MeasurementCoreV2::Config wide;
    wide.pitchMaxHz = 3000.0f;
    Analyser widened (rate, wide);
    widened.feed (tone);
    EXPECT_NEAR (widened.snapshot().pitchHz, 2500.0f, 12.5f);
}

TEST (SpectralAnalyser, LivePitchCoverageWaitsForAPitchedFrame)
{
    Analyser a;
    a.feed (signals::whiteNoise (48000, 0.1, 17));

    Snapshot live;
    live.pitchCoverage = 0.5f;   // what an earlier refresh left
    // The last argument selects the live rules: with no pitched frame the field is left alone. The
    // final rules below write 0 over the same starting value.
    a.analyser.writeSpectralFields (live, true);
    EXPECT_EQ (live.pitchCoverage, 0.5f);

    Snapshot final;
    final.pitchCoverage = 0.5f;
    a.analyser.writeSpectralFields (final, false);
    EXPECT_EQ (final.pitchCoverage, 0.0f);
}

TEST (SpectralAnalyser, PitchListsStopAtTheirLimit)
{
    // capacitySeconds 0 leaves room for 64 pitched frames.
    MeasurementCoreV2::Config small;
    small.capacitySeconds = 0;
    Analyser a (rate, small);
    // The length gives one frame at 8192 samples and 70 more, one per hop, so 71 frames meet a
    // list with room for 64.
    a.feed (signals::sawtooth (220.0, 0.3, rate, 8192 + 4096 * 70, 20000.0));

    EXPECT_EQ (a.analyser.getAcceptedFrames(), 71u);
    EXPECT_TRUE (a.analyser.reachedListLimit());

    const auto s = a.snapshot();
    // Accepted frames go on counting after the list is full, so the coverage becomes 64 of 71, or
    // 0.90, although every frame of the tone is pitched. The 64 stored values still give a valid
    // pitch.
    EXPECT_NEAR (s.pitchCoverage, 64.0f / 71.0f, 1e-6f);
    EXPECT_TRUE (s.validityFlags.validPitch);
}

//==============================================================================
namespace
{
    /** A flat accumulated spectrum of 1 with peaks given as {bin, values from the peak outwards}. */
    struct ConstructedSpectrum
    {
        ConstructedSpectrum (int fftSizeToUse, double sampleRateToUse)
            : fftSize (fftSizeToUse), sampleRate (sampleRateToUse), power ((std::size_t) fftSizeToUse / 2 + 1, 1.0) {}

        // Writes the shape symmetrically around the bin; the first value is the peak itself and
        // lands on the same bin twice. Values replace what was there rather than adding to it.
        // Nothing checks the bounds, so a peak must lie at least the length of its shape minus one
        // from either end.
        void addPeak (int bin, std::initializer_list<double> shape)
        {
            int offset = 0;

            for (double value : shape)
            {
                power[(std::size_t) (bin + offset)] = value;
                power[(std::size_t) (bin - offset)] = value;
                ++offset;
            }
        }

        ResonancePeaks find() const
        {
            return findResonancePeaks (power.data(), 1.0, (int) power.size(), fftSize, sampleRate, 20000.0);
        }

        int fftSize;
        double sampleRate;
        std::vector<double> power;
    };
}

TEST (ResonancePeaks, ProminenceAndQDecide)
{
    // At 1024 points and 48 kHz a bin is 46.875 Hz and the surroundings of a peak below
    // bin 100 are the bins 3 and 4 away. Shape {10, 6, 4}: the peak stands 10 dB over
    // them and its half-power edges lie 2 bins either side.
    ConstructedSpectrum narrow (1024, 48000.0);
    // Half of the peak is 5; the first bin out holds 6 and the second 4, so the power falls below
    // half at the second bin.
    narrow.addPeak (20, { 10.0, 6.0, 4.0 });   // 937.5 Hz over 4 bins: Q 5
    const auto found = narrow.find();

    ASSERT_TRUE (found.found1);
    EXPECT_FALSE (found.found2);
    EXPECT_FLOAT_EQ (found.hz1, 937.5f);
    EXPECT_NEAR (found.db1, 10.0f, 1e-4f);
    EXPECT_NEAR (found.q1, 5.0f, 1e-5f);

    ConstructedSpectrum broad (1024, 48000.0);
    broad.addPeak (6, { 10.0, 6.0, 4.0 });     // 281 Hz over 4 bins: Q 1.5
    EXPECT_FALSE (broad.find().found1);

    // Half of 6 is 3, and 3.5 and 2.5 lie either side of it, so the width equals that of the
    // accepted peak. Only the prominence, 10 * log10(6) = 7.8 dB, can rule this one out.
    ConstructedSpectrum faint (1024, 48000.0);
    faint.addPeak (20, { 6.0, 3.5, 2.5 });     // Q 5 but only 7.8 dB over its surroundings
    EXPECT_FALSE (faint.find().found1);

    ConstructedSpectrum outside (1024, 48000.0);
    // Its shape gives the same 10 dB as the accepted peak and, at 90 bins over 4, a higher Q of
    // 22.5, so only its frequency can exclude it.
    outside.addPeak (90, { 10.0, 6.0, 4.0 });  // 4219 Hz: above the 4 kHz search
    EXPECT_FALSE (outside.find().found1);
}

TEST (ResonancePeaks, KeepsTheTwoMostProminent)
{
    ConstructedSpectrum spectrum (8192, 48000.0);
    // The levels are out of order on purpose of the check: going up in frequency, 20 dB must take
    // first place from 10 dB, 15 dB must then replace 10 dB in second, and 13 dB must replace
    // neither.
    spectrum.addPeak (60, { 10.0, 2.0 });    // 10 dB
    spectrum.addPeak (120, { 100.0, 2.0 });  // 20 dB
    spectrum.addPeak (200, { 31.6, 2.0 });   // 15 dB
    spectrum.addPeak (300, { 20.0, 2.0 });   // 13 dB

    const auto peaks = spectrum.find();
    ASSERT_TRUE (peaks.found1 && peaks.found2);
    EXPECT_NEAR (peaks.hz1, 120 * 48000.0 / 8192, 1e-3);
    EXPECT_NEAR (peaks.db1, 20.0f, 1e-3f);
    EXPECT_NEAR (peaks.hz2, 200 * 48000.0 / 8192, 1e-3);
    // 10 * log10(31.6) is 14.997 rather than 15, so this tolerance is wider than the one for the
    // first peak.
    EXPECT_NEAR (peaks.db2, 15.0f, 0.01f);
}

TEST (ResonancePeaks, EqualProminencesKeepTheLowerFrequency)
{
    ConstructedSpectrum spectrum (8192, 48000.0);
    // The peaks are added out of frequency order, but the search sees only the finished spectrum.
    // Going up in frequency, a peak that merely equals a kept one must not displace it, so bins
    // 100 and 200 stay and bin 300 is dropped.
    spectrum.addPeak (300, { 20.0, 2.0 });
    spectrum.addPeak (100, { 20.0, 2.0 });
    spectrum.addPeak (200, { 20.0, 2.0 });

    const auto peaks = spectrum.find();
    ASSERT_TRUE (peaks.found1 && peaks.found2);
    EXPECT_NEAR (peaks.hz1, 100 * 48000.0 / 8192, 1e-3);
    EXPECT_NEAR (peaks.hz2, 200 * 48000.0 / 8192, 1e-3);
}
