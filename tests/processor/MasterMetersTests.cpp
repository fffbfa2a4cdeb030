#include "processor/DisplayFft.h"
#include "processor/MasterMeters.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using tonvo::processor::LiveMeterReading;
using tonvo::processor::MasterBusReading;
using tonvo::processor::MasterMeters;

namespace
{
    constexpr double twoPi = 6.283185307179586476925;
    /** Meters prepared for one rate, fed block by block from a generator of
        (sample index, channel) -> sample, with the display FFT they read, as the master
        path runs them. */
    struct MeterRig
    {
        explicit MeterRig (double rate, int channelCount = 2)
            : sampleRate (rate), channels (channelCount)
        {
            prepare (sampleRate);
        }

        /** Prepares the meters and the FFT, as the master path's prepare does. */
        void prepare (double rate)
        {
            fft->prepare();
            meters->prepare (rate);
        }

        /** Starts the meters and the FFT afresh, as playback from the top does. */
        void resetForRestart()
        {
            meters->resetForRestart();
            fft->reset();
        }

        void feed (int totalSamples, const std::function<float (long, int)>& signal, int blockSize = 512)
        {
            juce::AudioBuffer<float> block (channels, blockSize);

            for (int done = 0; done < totalSamples;)
            {
                const int n = std::min (blockSize, totalSamples - done);
                block.setSize (channels, n, false, false, true);

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        block.setSample (ch, i, signal (position + i, ch));

                fft->push (block);
                meters->process (block, *fft);
                position += n;
                done += n;
            }
        }

        MasterBusReading masterBus() const
        {
            MasterBusReading reading;
            EXPECT_TRUE (meters->readMasterBus (reading));
            return reading;
        }

        LiveMeterReading live() const
        {
            LiveMeterReading reading;
            EXPECT_TRUE (meters->readLiveAnalysis (reading));
            return reading;
        }

        double sampleRate;
        int channels;
        long position = 0;
        std::unique_ptr<tonvo::processor::DisplayFft> fft = std::make_unique<tonvo::processor::DisplayFft>();
        std::unique_ptr<MasterMeters> meters = std::make_unique<MasterMeters>();
    };

    std::function<float (long, int)> sine (double hz, double amplitude, double rate)
    {
        return [=] (long i, int) { return (float) (amplitude * std::sin (twoPi * hz * (double) i / rate)); };
    }

    float silence (long, int) { return 0.0f; }
}

//==============================================================================
TEST (MasterMeters, SilenceReadsTheFloorEverywhere)
{
    MeterRig rig (48000.0);
    rig.feed (48000, silence);

    EXPECT_EQ (rig.meters->samplePeakDb.load(), -70.0f);
    EXPECT_EQ (rig.meters->momentaryLufs.load(), -70.0f);
    EXPECT_EQ (rig.meters->integratedLufs.load(), -70.0f);

    const auto live = rig.live();
    EXPECT_EQ (live.activeRmsDb, -70.0f);
    EXPECT_EQ (live.transientIndexDb, 0.0f);
    EXPECT_EQ (live.stereoCorrelation, 1.0f);
    EXPECT_EQ (live.stereoWidth, 0.0f);
    EXPECT_FALSE (live.clipping);

    const auto bus = rig.masterBus();
    EXPECT_TRUE (bus.present);
    EXPECT_EQ (bus.displayLufs, -70.0f);
    for (int band = 0; band < tonvo::analyzer::NamedBands::numBands; ++band)
    {
        EXPECT_EQ (bus.bandFraction[(size_t) band], 0.0f);
        EXPECT_EQ (bus.bandDb[(size_t) band], -70.0f);
    }
}

TEST (MasterMeters, SineAt997HzAndMinus20DbfsReadsMinus20Lufs)
{
    // BS.1770 defines the filter at 48 kHz; designed for another rate it reads within
    // 0.02 LU of it at 997 Hz.
    struct Case { double rate; float tolerance; };

    for (const auto& c : { Case { 48000.0, 0.005f }, Case { 44100.0, 0.02f }, Case { 88200.0, 0.02f }, Case { 96000.0, 0.02f } })
    {
        SCOPED_TRACE (c.rate);
        MeterRig rig (c.rate);
        rig.feed ((int) c.rate * 2, sine (997.0, 0.1, c.rate));

        EXPECT_NEAR (rig.meters->momentaryLufs.load(), -20.0f, c.tolerance);
        EXPECT_NEAR (rig.meters->integratedLufs.load(), rig.meters->momentaryLufs.load(), 0.005f);
        EXPECT_NEAR (rig.meters->samplePeakDb.load(), -20.0f, 0.01f);
    }
}

TEST (MasterMeters, MomentaryAgreesWithLibebur128OnNoise)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        MeterRig rig (rate);
        std::mt19937 random (7);
        std::normal_distribution<float> noise (0.0f, 0.05f);
        const int total = (int) rate * 3;
        std::vector<float> interleaved ((size_t) total * 2);

        for (auto& sample : interleaved)
            sample = noise (random);

        rig.feed (total, [&] (long i, int ch) { return interleaved[(size_t) (2 * i + ch)]; });

        auto* oracle = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_M);
        ASSERT_NE (oracle, nullptr);
        ebur128_add_frames_float (oracle, interleaved.data(), (size_t) total);
        double expected = 0.0;
        ASSERT_EQ (ebur128_loudness_momentary (oracle, &expected), EBUR128_SUCCESS);
        ebur128_destroy (&oracle);

        EXPECT_NEAR (rig.meters->momentaryLufs.load(), expected, 0.01);
    }
}

TEST (MasterMeters, SilenceAfterMusicKeepsTheIntegratedValue)
{
    MeterRig rig (48000.0);
    rig.feed (48000, sine (997.0, 0.1, 48000.0));
    const float music = rig.meters->integratedLufs.load();

    // The window's fade-out still carries music; once it has passed, silence changes nothing.
    rig.feed (19200, silence);
    const float afterFade = rig.meters->integratedLufs.load();
    EXPECT_NEAR (afterFade, music, 1.0f);

    rig.feed (96000, silence);
    EXPECT_EQ (rig.meters->momentaryLufs.load(), -70.0f);
    EXPECT_EQ (rig.meters->integratedLufs.load(), afterFade);
}

TEST (MasterMeters, QuietPassagesBelowTheRelativeGateLeaveTheIntegratedValue)
{
    MeterRig rig (48000.0);
    rig.feed (96000, sine (997.0, 0.1, 48000.0));
    const float loud = rig.meters->integratedLufs.load();

    // 30 dB down: every block of it is below the gate 10 LU under the running mean.
    rig.feed (96000, sine (997.0, 0.00316, 48000.0));

    // Only the blocks of the fade-out window pass the gate; an ungated mean would read
    // 3 dB lower.
    EXPECT_GT (rig.meters->integratedLufs.load(), loud - 0.5f);
    EXPECT_LE (rig.meters->integratedLufs.load(), loud);
    EXPECT_NEAR (rig.meters->momentaryLufs.load(), -50.0f, 0.05f);
}

TEST (MasterMeters, StereoWidthAndCorrelation)
{
    struct Case { const char* name; float rightSign; float width; float correlation; };

    for (const auto& c : { Case { "identical", 1.0f, 0.0f, 1.0f }, Case { "opposite", -1.0f, 2.0f, -1.0f } })
    {
        SCOPED_TRACE (c.name);
        MeterRig rig (48000.0);
        const auto tone = sine (440.0, 0.5, 48000.0);
        rig.feed (4096, [&] (long i, int ch) { return ch == 0 ? tone (i, 0) : c.rightSign * tone (i, 0); });

        const auto live = rig.live();
        EXPECT_FLOAT_EQ (live.stereoWidth, c.width);
        EXPECT_FLOAT_EQ (live.stereoCorrelation, c.correlation);
        EXPECT_FLOAT_EQ (rig.meters->stereoCorrelation.load(), c.correlation);
        EXPECT_FLOAT_EQ (rig.masterBus().stereoWidth, c.width);
    }
}

TEST (MasterMeters, MonoInputMeasuresWithoutStereoMeters)
{
    MeterRig rig (48000.0, 1);
    rig.feed (48000, sine (997.0, 0.1, 48000.0));

    const auto live = rig.live();
    EXPECT_EQ (live.stereoCorrelation, 1.0f);
    EXPECT_EQ (live.stereoWidth, 0.0f);
    EXPECT_EQ (rig.meters->midRms.load(), 0.0f);
    // One channel carries half the energy of the same sine in both.
    EXPECT_NEAR (rig.meters->momentaryLufs.load(), -23.01f, 0.01f);
}

TEST (MasterMeters, ToneAtExactly8kHzCountsInBothHarshAndAir)
{
    // At 32768 Hz a 2048-point FFT has 16 Hz bins, so 8 kHz is bin 500 exactly: the
    // edge bin of Harsh and Air. The Hann window spreads the tone over bins 499..501,
    // so each band holds the edge bin and one neighbour: half of the band total each.
    MeterRig rig (32768.0);
    rig.feed (2048, sine (8000.0, 0.5, 32768.0));

    const auto bus = rig.masterBus();
    EXPECT_NEAR (bus.bandFraction[5], 0.5f, 1.0e-3f);
    EXPECT_NEAR (bus.bandFraction[6], 0.5f, 1.0e-3f);
    EXPECT_NEAR (bus.bandDb[5], bus.bandDb[6], 0.01f);

    for (int band = 0; band < 5; ++band)
        EXPECT_LT (bus.bandFraction[(size_t) band], 1.0e-4f);

    // At 48 kHz 8 kHz falls between bins 341 and 342; bin 341 still counts in both.
    MeterRig rig48 (48000.0);
    rig48.feed (2048, sine (8000.0, 0.5, 48000.0));
    EXPECT_GT (rig48.masterBus().bandFraction[5], 0.1f);
    EXPECT_GT (rig48.masterBus().bandFraction[6], 0.1f);
}

TEST (MasterMeters, MasterBusChangesOnlyEvery2048Samples)
{
    MeterRig rig (48000.0);
    rig.feed (2047, sine (997.0, 0.1, 48000.0), 2047);
    EXPECT_FALSE (rig.masterBus().present);

    rig.feed (1, sine (997.0, 0.1, 48000.0));
    const auto first = rig.masterBus();
    EXPECT_TRUE (first.present);
    EXPECT_GT (first.bandFraction[3], 0.9f);   // 997 Hz lies in Mid

    rig.feed (2047, sine (997.0, 0.3, 48000.0), 2047);
    EXPECT_EQ (rig.masterBus().activeRmsDb, first.activeRmsDb);

    rig.feed (1, sine (997.0, 0.3, 48000.0));
    EXPECT_GT (rig.masterBus().activeRmsDb, first.activeRmsDb + 5.0f);
}

TEST (MasterMeters, MasterBusCarriesTheMetersAndTheCachedRange)
{
    MeterRig rig (48000.0);
    rig.meters->cacheLoudnessRange (6.5f);
    rig.feed (48000, sine (997.0, 0.1, 48000.0));

    const auto bus = rig.masterBus();
    EXPECT_NEAR (bus.displayLufs, -20.0f, 0.01f);
    EXPECT_NEAR (bus.momentaryLufs, -20.0f, 0.01f);
    EXPECT_NEAR (bus.samplePeakDb, -20.0f, 0.01f);
    EXPECT_NEAR (bus.activeRmsDb, -23.01f, 0.1f);             // a sine's RMS is 3.01 dB under its peak
    EXPECT_NEAR (bus.crestFactorDb, 3.01f, 0.1f);
    EXPECT_NEAR (bus.bandDb[3], bus.activeRmsDb, 0.05f);        // nearly all of it in Mid
    EXPECT_FLOAT_EQ (bus.lra, 6.5f);
    EXPECT_FLOAT_EQ (bus.captureSeconds, 0.8f);                 // two whole 400 ms steps in 1 s
    EXPECT_GT (bus.pitchConfidence, 0.5f);                      // a pure tone is anything but flat
    EXPECT_LT (bus.spectralFlatness, 0.2f);
    EXPECT_LT (bus.dynamicRangeVariance, 0.1f);                 // a steady level

    rig.meters->cacheLoudnessRange (0.0f);
    EXPECT_EQ (rig.meters->lraForPrompts.load(), -1.0f);
    rig.feed (2048, sine (997.0, 0.1, 48000.0));
    EXPECT_EQ (rig.masterBus().lra, 0.0f);
}

TEST (MasterMeters, ClippingFollowsTheSamplePeak)
{
    MeterRig rig (48000.0);
    rig.feed (4096, sine (997.0, 0.98, 48000.0));
    EXPECT_TRUE (rig.live().clipping);

    rig.feed (4096, sine (997.0, 0.95, 48000.0));
    EXPECT_FALSE (rig.live().clipping);
}

TEST (MasterMeters, TransientIndexRisesOnBurstsAndStaysInRange)
{
    MeterRig rig (48000.0);
    // A click at the start of every block over a quiet bed.
    rig.feed (48000, [] (long i, int) { return (i % 512) < 24 ? 0.9f : 0.01f; });

    const auto live = rig.live();
    EXPECT_GT (live.transientIndexDb, 10.0f);
    EXPECT_LE (live.transientIndexDb, 30.0f);
}

TEST (MasterMeters, DecayFollowerTimesRepeatedOnsets)
{
    MeterRig rig (48000.0);
    // Bursts of 100 ms every 500 ms, each decaying fast.
    rig.feed (48000 * 10, [] (long i, int) {
        const long phase = i % 24000;
        return phase < 4800 ? (float) (0.8 * std::exp (-(double) phase / 480.0) * std::sin (0.3 * (double) i)) : 0.0f;
    });

    const auto bus = rig.masterBus();
    EXPECT_GT (bus.decayTimeMs, 1.0f);
    EXPECT_LT (bus.decayTimeMs, 500.0f);
}

TEST (MasterMeters, RestartClearsEverythingItMeasured)
{
    MeterRig rig (48000.0);
    rig.meters->cacheLoudnessRange (4.0f);
    rig.feed (48000, sine (997.0, 0.1, 48000.0));
    ASSERT_GT (rig.meters->integratedLufs.load(), -30.0f);

    rig.resetForRestart();

    EXPECT_EQ (rig.meters->samplePeakDb.load(), -70.0f);
    EXPECT_EQ (rig.meters->momentaryLufs.load(), -70.0f);
    EXPECT_EQ (rig.meters->integratedLufs.load(), -70.0f);
    EXPECT_EQ (rig.meters->lraForPrompts.load(), -1.0f);
    EXPECT_FALSE (rig.masterBus().present);
    EXPECT_EQ (rig.live().activeRmsDb, -70.0f);

    // The momentary window starts empty: half a window of tone reads 3 dB low.
    rig.feed (9600, sine (997.0, 0.1, 48000.0));
    EXPECT_NEAR (rig.meters->momentaryLufs.load(), -23.01f, 0.05f);
}

TEST (MasterMeters, PrepareKeepsPublishedValuesButClearsTheFilters)
{
    MeterRig rig (48000.0);
    rig.feed (48000, sine (997.0, 0.1, 48000.0));
    const auto before = rig.masterBus();

    rig.prepare (44100.0);
    EXPECT_EQ (rig.masterBus().activeRmsDb, before.activeRmsDb);

    // The step count survives: the next Master Bus record counts on from 0.8 s.
    rig.sampleRate = 44100.0;
    rig.feed (2048, silence);
    EXPECT_GE (rig.masterBus().captureSeconds, before.captureSeconds);
    EXPECT_NEAR (rig.meters->integratedLufs.load(), -20.0f, 0.01f);
}
