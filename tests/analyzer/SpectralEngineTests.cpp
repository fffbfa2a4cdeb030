#include "EngineTestSignals.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using tonvo::analyzer::MeasurementCoreV2;

using namespace tonvo::test;
using Snapshot = MeasurementCoreV2::Snapshot;

// The spectral half of the engine as a host drives it: blocks through process(), the
// ERB frame callback, and both snapshots.
namespace
{
    constexpr double rate = 48000.0;

    StereoSignal stereo (std::vector<float> left, std::vector<float> right)
    {
        StereoSignal s;
        s.left = std::move (left);
        s.right = std::move (right);
        return s;
    }

    StereoSignal both (const std::vector<float>& channel) { return stereo (channel, channel); }

    /** An engine at the defaults whose ERB frame callback records every call. */
    struct RecordingEngine
    {
        struct Call
        {
            std::vector<float> levels;
            std::uint32_t acceptedFrames;
            std::int64_t samplesAnalysed;
            std::uint32_t liveFramesDuringCall;
        };

        explicit RecordingEngine (int numChannels = 2, MeasurementCoreV2::Config config = {})
        {
            engine.prepare (rate, numChannels, config);
            engine.setErbFrameCallback (&record, this);
        }

        static void record (void* context, const float* levels, int numBands, std::uint32_t frames, std::int64_t samples)
        {
            auto& self = *static_cast<RecordingEngine*> (context);
            self.calls.push_back ({ std::vector<float> (levels, levels + numBands), frames, samples,
                                    self.engine.liveSnapshot().spectralFrames });
        }

        MeasurementCoreV2 engine;
        std::vector<Call> calls;
    };

    int largestBand (const float* levels)
    {
        return (int) (std::max_element (levels, levels + MeasurementCoreV2::numErbBands) - levels);
    }
}

//==============================================================================
TEST (SpectralEngine, TenFrameCallbacksIn48000SamplesOfNoise)
{
    // Blocks of 1000 do not line up with the hop: frames still fall on exact samples.
    RecordingEngine e;
    feed (e.engine, noise (-20.0, 1.0, rate, false, 31), 1000);

    ASSERT_EQ (e.calls.size(), 10u);

    for (std::size_t i = 0; i < e.calls.size(); ++i)
    {
        EXPECT_EQ (e.calls[i].acceptedFrames, i + 1);
        EXPECT_EQ (e.calls[i].samplesAnalysed, 8192 + 4096 * (std::int64_t) i);
        EXPECT_EQ (e.calls[i].levels.size(), 34u);
        EXPECT_EQ (e.calls[i].liveFramesDuringCall, i);   // the live refresh follows the call
    }

    EXPECT_EQ (e.engine.liveSnapshot().spectralFrames, 10u);
    EXPECT_EQ (e.engine.buildSnapshot().spectralFrames, 10u);
}

TEST (SpectralEngine, DigitallySilentFramesAreSkipped)
{
    RecordingEngine e;
    feed (e.engine, silence (1.0, rate));
    EXPECT_TRUE (e.calls.empty());
    EXPECT_EQ (e.engine.liveSnapshot().spectralFrames, 0u);

    float levels[tonvo::analyzer::ErbBands::numBands];
    EXPECT_FALSE (e.engine.getErbBandDb (levels));

    // Noise after the silence: frames are counted again once the ring holds some of it.
    feed (e.engine, noise (-20.0, 0.5, rate, false, 32));
    ASSERT_FALSE (e.calls.empty());
    EXPECT_EQ (e.calls.front().acceptedFrames, 1u);
    EXPECT_EQ (e.calls.back().acceptedFrames, e.engine.buildSnapshot().spectralFrames);
}

TEST (SpectralEngine, NoCallbackOnceItIsCleared)
{
    RecordingEngine e;
    e.engine.setErbFrameCallback (nullptr, nullptr);
    feed (e.engine, noise (-20.0, 1.0, rate, false, 33));

    EXPECT_TRUE (e.calls.empty());
    EXPECT_EQ (e.engine.liveSnapshot().spectralFrames, 10u);
}

TEST (SpectralEngine, ResetRestartsTheFrames)
{
    RecordingEngine e;
    feed (e.engine, noise (-20.0, 1.0, rate, false, 34));
    e.engine.reset ({});
    e.calls.clear();

    feed (e.engine, noise (-20.0, 8192.0 / rate, rate, false, 35));
    ASSERT_EQ (e.calls.size(), 1u);
    EXPECT_EQ (e.calls[0].acceptedFrames, 1u);
    EXPECT_EQ (e.calls[0].samplesAnalysed, 8192);
}

//==============================================================================
TEST (SpectralEngine, SineAt1kHz)
{
    RecordingEngine e;
    feed (e.engine, sine (1000.0, -6.0, 3.0, rate));

    ASSERT_FALSE (e.calls.empty());
    EXPECT_EQ (largestBand (e.calls.back().levels.data()), 12);

    float take[tonvo::analyzer::ErbBands::numBands];
    ASSERT_TRUE (e.engine.getErbBandDb (take));
    EXPECT_EQ (largestBand (take), 12);

    // A steady tone: every frame's levels are the take's mean, where the tone is (far
    // below it, window leakage moves with the tone's phase from frame to frame).
    for (int band = 0; band < tonvo::analyzer::ErbBands::numBands; ++band)
    {
        if (take[band] > take[12] - 30.0f)
        {
            EXPECT_NEAR (e.calls.back().levels[(std::size_t) band], take[band], 0.1f) << "band " << band;
        }
    }

    for (const auto& s : { e.engine.buildSnapshot(), e.engine.liveSnapshot() })
    {
        EXPECT_TRUE (s.validityFlags.validBands);
        EXPECT_GT (s.bandFraction[3], 0.99f);
        EXPECT_NEAR (s.bandDb[3], s.activeRmsDb, 0.05f);
        EXPECT_TRUE (s.validityFlags.validSpectralFlatness);
        EXPECT_LT (s.spectralFlatness, 0.05f);
    }
}

TEST (SpectralEngine, WhiteNoise)
{
    // Ten seconds, so that the averaged spectrum is smooth; a one-second take (ten
    // frames) reads about 0.949.
    const auto s = measure (noise (-20.0, 10.0, rate, false, 36), rate);

    ASSERT_TRUE (s.validityFlags.validSpectralFlatness);
    EXPECT_GT (s.spectralFlatness, 0.95f);
    ASSERT_TRUE (s.validityFlags.validSpectralSlope);
    EXPECT_NEAR (s.spectralSlopeDbPerOct, 0.0f, 0.5f);
    EXPECT_EQ (s.pitchCoverage, 0.0f);
    EXPECT_FALSE (s.validityFlags.validPitch);
    EXPECT_FALSE (s.validityFlags.validResonance);
}

TEST (SpectralEngine, PinkNoise)
{
    const auto pink = signals::colouredNoise (19, 1.0, 20.0, rate, 0.1, 37);
    const auto s = measure (both (pink), rate);

    ASSERT_TRUE (s.validityFlags.validSpectralSlope);
    EXPECT_NEAR (s.spectralSlopeDbPerOct, -3.0f, 0.5f);
}

//==============================================================================
TEST (SpectralEngine, WholeTakeStereo)
{
    const auto a = signals::whiteNoise (96000, 0.1, 38);
    const auto b = signals::whiteNoise (96000, 0.1, 39);

    struct Case
    {
        const char* what;
        StereoSignal signal;
        float correlation, width, imbalanceDb, monoFoldLossDb, tolerance;
    };

    const Case cases[] = {
        { "L = -R", stereo (a, signals::scaled (a, -1.0f)), -1.0f, 2.0f, 0.0f, 60.0f, 1e-4f },
        { "independent", stereo (a, b), 0.0f, 1.0f, 0.0f, 3.0103f, 0.05f },
        { "R = 0.5 L", stereo (a, signals::scaled (a, 0.5f)), 1.0f, 1.0f / 3.0f, 6.0206f, 0.4576f, 1e-4f },
        { "L = R", both (a), 1.0f, 0.0f, 0.0f, 0.0f, 1e-4f },
    };

    for (const auto& c : cases)
    {
        const auto s = measure (c.signal, rate);

        EXPECT_TRUE (s.validityFlags.validStereo) << c.what;
        EXPECT_NEAR (s.stereoCorrelation, c.correlation, c.tolerance) << c.what;
        EXPECT_NEAR (s.stereoWidth, c.width, c.tolerance) << c.what;
        EXPECT_NEAR (s.lrImbalanceDb, c.imbalanceDb, c.tolerance) << c.what;
        EXPECT_NEAR (s.monoFoldLossDb, c.monoFoldLossDb, c.tolerance) << c.what;
    }

    // Per band, L = -R is -1 everywhere and independent channels near 0.
    const auto inverted = measure (cases[0].signal, rate);
    const auto independent = measure (cases[1].signal, rate);

    for (int r = 0; r < tonvo::analyzer::CorrelationBands::numBands; ++r)
    {
        EXPECT_NEAR (inverted.bandCorrelation[(std::size_t) r], -1.0f, 1e-5f);
        EXPECT_NEAR (independent.bandCorrelation[(std::size_t) r], 0.0f, 0.2f);
    }
}

TEST (SpectralEngine, MonoInput)
{
    const auto signal = noise (-20.0, 2.0, rate, false, 40, false);

    // A mono engine, and a stereo call whose right pointer is missing.
    RecordingEngine monoEngine (1);
    feed (monoEngine.engine, signal, 512, 1);

    MeasurementCoreV2 missingRight;
    missingRight.prepare (rate, 2, {});

    for (std::int64_t done = 0; done < signal.size(); done += 512)
    {
        const float* channels[2] = { signal.left.data() + done, nullptr };
        missingRight.process (channels, 2, (int) std::min<std::int64_t> (512, signal.size() - done));
    }

    for (const auto& s : { monoEngine.engine.buildSnapshot(), monoEngine.engine.liveSnapshot(), missingRight.buildSnapshot() })
    {
        EXPECT_TRUE (s.validityFlags.validPerBandCorrelation);
        EXPECT_FALSE (s.validityFlags.validStereo);

        for (float c : s.bandCorrelation)
            EXPECT_EQ (c, 1.0f);
    }
}

//==============================================================================
TEST (SpectralEngine, SteadySawtoothAt220Hz)
{
    RecordingEngine e;
    feed (e.engine, both (signals::sawtooth (220.0, 0.3, rate, 48000 * 5, 20000.0)));

    for (const auto& s : { e.engine.buildSnapshot(), e.engine.liveSnapshot() })
    {
        ASSERT_TRUE (s.validityFlags.validPitch);
        EXPECT_NEAR (s.pitchHz, 220.0f, 0.5f);
        EXPECT_LT (s.pitchStabilityCents, 5.0f);
        EXPECT_NEAR (s.pitchCoverage, 1.0f, 0.02f);
        ASSERT_TRUE (s.validityFlags.validThd);
        EXPECT_NEAR (s.thdPercent, 68.09f, 0.681f);
        EXPECT_NEAR (s.oddEvenRatio, 0.6954f, 0.02f);
    }
}

TEST (SpectralEngine, TonalPeakOverANoiseBedIsResonanceOne)
{
    // A steady 700 Hz partial whose bin power stands 10 dB over the noise's.
    const int n = 8192;
    const double noiseRms = 0.1;
    const double bedPower = noiseRms * noiseRms * 3.0 * n / 8.0;     // white noise through a Hann window
    const double amplitude = 4.0 / n * std::sqrt (bedPower * 10.0);   // a sine on a bin gives (a N / 4)^2

    auto take = signals::whiteNoise (48000 * 10, noiseRms, 41);
    const auto tone = signals::sine (700.0, amplitude, rate, take.size());

    for (std::size_t i = 0; i < take.size(); ++i)
        take[i] += tone[i];

    const auto s = measure (both (take), rate);

    ASSERT_TRUE (s.validityFlags.validResonance);
    EXPECT_NEAR (s.resonance1Hz, 700.0f, 48000.0f / n);
    EXPECT_NEAR (s.resonance1Db, 9.5f, 1.5f);   // the partial shares its power with the neighbour bins
    EXPECT_GE (s.resonance1Q, 2.0f);
    EXPECT_FALSE (s.validityFlags.validResonance2);
}

TEST (SpectralEngine, NoFramesLeaveTheSpectralDefaults)
{
    const auto s = measure (noise (-20.0, 0.1, rate, false, 42), rate);

    EXPECT_EQ (s.spectralFrames, 0u);
    EXPECT_FALSE (s.validityFlags.validBands || s.validityFlags.validPerBandCorrelation || s.validityFlags.validPitch
                  || s.validityFlags.validResonance || s.validityFlags.validSpectralFlatness);
    EXPECT_EQ (s.bandDb[0], -120.0f);
    EXPECT_EQ (s.signalFingerprint[0], 0.0f);
    EXPECT_TRUE (s.validityFlags.validStereo);   // the stereo metrics need samples, not frames
}

//==============================================================================
// Each channel's spectrum is its own: the quiet side of a take never shows the loud
// side's rounding noise, and the same audio on both sides correlates exactly, also in
// bands that hold nothing (where any rounding noise would decide the figure).
TEST (SpectralEngine, BandCorrelationOfIdenticalAndOfSilentChannels)
{
    const auto tone = signals::sine (997.0, 0.1, rate, 3 * 48000);
    const std::vector<float> silent (tone.size(), 0.0f);

    struct Case { const char* what; StereoSignal signal; };
    const Case cases[] = {
        { "the same tone on both sides", both (tone) },
        { "a tone on the left, digital silence on the right", stereo (tone, silent) },
    };

    for (const auto& c : cases)
    {
        RecordingEngine recorder;
        feed (recorder.engine, c.signal);

        for (const auto& s : { recorder.engine.buildSnapshot(), recorder.engine.liveSnapshot() })
        {
            EXPECT_TRUE (s.validityFlags.validPerBandCorrelation) << c.what;

            for (float correlation : s.bandCorrelation)
                EXPECT_EQ (correlation, 1.0f) << c.what;
        }
    }
}

// The band figures of a refresh come from the accumulated spectrum of the last accepted
// frame, with bandDb placed at the refresh's own active level: after every block, the
// live snapshot matches what the engine's accumulators say, worked out here by hand.
TEST (SpectralEngine, EveryRefreshReadsTheLatestFrame)
{
    // Spectra that move: a low tone, then a high one over noise, then a quieter end.
    auto signal = both (signals::sine (100.0, 0.3, rate, 48000));
    signal.append (stereo (signals::whiteNoise (48000, 0.05, 61), signals::whiteNoise (48000, 0.05, 62)));
    signal.append (both (signals::scaled (signals::sine (6500.0, 0.3, rate, 48000), 0.1f)));

    RecordingEngine recorder;
    auto& engine = recorder.engine;
    const double binHz = rate / engine.getFftSize();
    int refreshesChecked = 0;

    for (std::int64_t done = 0; done < signal.size(); done += 512)
    {
        const float* channels[2] = { signal.left.data() + done, signal.right.data() + done };
        engine.process (channels, 2, (int) std::min<std::int64_t> (512, signal.size() - done));
        const auto& live = engine.liveSnapshot();

        if (engine.getAcceptedSpectralFrames() == 0)
            continue;

        // The named bands straight from the accumulators.
        const double* sums = engine.getAccumulatedSpectrum();
        double bands[7] {}, total = 0.0;

        for (int k = 1; k < engine.getSpectrumBinCount() && k * binHz <= 20000.0; ++k)
        {
            for (int j = 0; j < tonvo::analyzer::NamedBands::numBands; ++j)
            {
                if (k * binHz >= tonvo::analyzer::NamedBands::edgesHz[(std::size_t) j] && k * binHz < tonvo::analyzer::NamedBands::edgesHz[(std::size_t) j + 1])
                {
                    bands[j] += sums[k];
                    total += sums[k];
                }
            }
        }

        ASSERT_TRUE (live.validityFlags.validBands);

        for (int j = 0; j < tonvo::analyzer::NamedBands::numBands; ++j)
        {
            const double fraction = bands[j] / total;
            ASSERT_NEAR (live.bandFraction[(std::size_t) j], fraction, 1e-6) << "band " << j << " at " << done;

            if (fraction > 1e-9)
            {
                ASSERT_NEAR (live.bandDb[(std::size_t) j], 10.0 * std::log10 (fraction) + live.activeRmsDb, 1e-3)
                    << "band " << j << " at " << done;
            }
        }

        // So do the take's ERB levels, which the Reader publishes with every block.
        float erb[MeasurementCoreV2::numErbBands];
        ASSERT_TRUE (engine.getErbBandDb (erb));

        for (int band = 0; band < MeasurementCoreV2::numErbBands; ++band)
        {
            const auto bins = engine.getErbBandBins (band, engine.getSpectrumBinCount());
            double sum = 0.0;

            for (int k = bins.first; k <= bins.last; ++k)
                sum += sums[k];

            if (bins.usesCentreOnly())
                sum = sums[bins.centre];

            const double level = 10.0 * std::log10 (std::max (sum / engine.getAcceptedSpectralFrames(), 1e-30));
            ASSERT_NEAR (erb[band], level, 1e-4) << "ERB band " << band << " at " << done;
        }

        ++refreshesChecked;
    }

    EXPECT_GT (refreshesChecked, 250);

    // A new take forgets the last take's figures.
    engine.reset ({});
    float erb[MeasurementCoreV2::numErbBands];
    EXPECT_FALSE (engine.getErbBandDb (erb));
    EXPECT_FALSE (engine.liveSnapshot().validityFlags.validBands);
}
