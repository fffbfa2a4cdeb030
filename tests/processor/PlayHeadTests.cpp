#include "analyzer/spectral/ErbBands.h"
#include "tests/processor/ProcessorTestRig.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <algorithm>

using tonvo::analyzer::SourceKind;

using tonvo::test::ProcessorRig;

namespace
{
    /** An audio device that only says how it runs: JUCE's player reads it as it starts. */
    class StereoDevice : public juce::AudioIODevice
    {
    public:
        StereoDevice() : juce::AudioIODevice ("stereo", "test") {}

        juce::StringArray getOutputChannelNames() override             { return { "L", "R" }; }
        juce::StringArray getInputChannelNames() override              { return { "L", "R" }; }
        juce::Array<double> getAvailableSampleRates() override         { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override            { return { 512 }; }
        int getDefaultBufferSize() override                            { return 512; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close() override                                          {}
        bool isOpen() override                                         { return true; }
        void start (juce::AudioIODeviceCallback*) override             {}
        void stop() override                                           {}
        bool isPlaying() override                                      { return true; }
        juce::String getLastError() override                           { return {}; }
        int getCurrentBufferSizeSamples() override                     { return 512; }
        double getCurrentSampleRate() override                         { return 48000.0; }
        int getCurrentBitDepth() override                              { return 32; }
        juce::BigInteger getActiveOutputChannels() const override      { return 3; }
        juce::BigInteger getActiveInputChannels() const override       { return 3; }
        int getOutputLatencyInSamples() override                       { return 0; }
        int getInputLatencyInSamples() override                        { return 0; }
    };

    /** How the blocks of a case reach the processor. */
    enum class Transport
    {
        hostStopped,      ///< a host's play head: stopped at one place
        hostPlaying,      ///< a host's play head: playing, moving by the block
        noPlayHead,       ///< no play head at all
        standalonePlayer  ///< JUCE's standalone player in front of the processor, with its own play head
    };

    /** Plays `blocks` blocks of 512 samples of a 440 Hz tone (peak 0.5) into the rig's
        processor the case's way. */
    void play (ProcessorRig& rig, Transport transport, int blocks)
    {
        const auto tone = rig.sine (440.0, 0.5);

        if (transport == Transport::standalonePlayer)
        {
            // The player puts its own play head in place, as the app does: the samples
            // since the device started, and nothing about playing.
            rig.processor->setPlayHead (nullptr);
            StereoDevice device;
            juce::AudioProcessorPlayer player;
            player.audioDeviceAboutToStart (&device);
            player.setProcessor (rig.processor.get());

            juce::AudioBuffer<float> input (2, rig.blockSize), output (2, rig.blockSize);

            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < rig.blockSize; ++i)
                        input.setSample (ch, i, tone (rig.samplesProcessed + i, ch));

                player.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), 2, output.getArrayOfWritePointers(), 2,
                                                         rig.blockSize, {});
                rig.samplesProcessed += rig.blockSize;
            }

            player.setProcessor (nullptr);
            player.audioDeviceStopped();
            return;
        }

        if (transport == Transport::noPlayHead)
        {
            rig.processor->setPlayHead (nullptr);

            for (int b = 0; b < blocks; ++b)
                rig.processOneBlock (tone);

            return;
        }

        rig.run (blocks, 480000, transport == Transport::hostPlaying, tone);
    }
}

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
    float levels[tonvo::analyzer::ErbBands::numBands];

    rig.run (40, 0, false, rig.sine (440.0, 0.5));
    EXPECT_FALSE (rig.processor->getMasterErbSpectrum (levels));

    rig.run (40, 0, true, rig.sine (440.0, 0.5));
    ASSERT_TRUE (rig.processor->getMasterErbSpectrum (levels));
    EXPECT_FALSE (rig.processor->getMasterErbSpectrum (nullptr));

    // 440 Hz is loudest in its own ERB band, far above the top band.
    int toneBand = 0;
    for (int band = 0; band < tonvo::analyzer::ErbBands::numBands; ++band)
        if (tonvo::analyzer::ErbBands::lowerHz (band) <= 440.0 && 440.0 < tonvo::analyzer::ErbBands::upperHz (band))
            toneBand = band;

    EXPECT_EQ (std::max_element (levels, levels + tonvo::analyzer::ErbBands::numBands) - levels, toneBand);
    EXPECT_GT (levels[toneBand], levels[33] + 30.0f);
}

TEST (MasterPlayHead, TheStandaloneAppMeasuresWhatItHearsAndAHostsStoppedTransportStillStops)
{
    using Wrapper = juce::AudioProcessor::WrapperType;

    struct Case
    {
        const char* name;
        Wrapper wrapper;
        Transport transport;
        bool measured;       // the engine takes the blocks in
        bool onTimeline;     // its frames carry a host position, beside the Readers'
    };

    const Case cases[] = {
        { "a VST3 host whose play head reports stopped", Wrapper::wrapperType_VST3, Transport::hostStopped, false, false },
        { "a VST3 host whose play head reports playing", Wrapper::wrapperType_VST3, Transport::hostPlaying, true, true },
        { "a VST3 host without a play head", Wrapper::wrapperType_VST3, Transport::noPlayHead, true, false },
        { "the standalone app under JUCE's player", Wrapper::wrapperType_Standalone, Transport::standalonePlayer, true, false },
        { "the standalone app handed a stopped play head", Wrapper::wrapperType_Standalone, Transport::hostStopped, true, false },
    };

    constexpr int blocks = 120;   // 1.28 s: some 14 spectral frames and three 400 ms steps
    constexpr int box = 2;        // 440 Hz lies in the Box band, 300-600 Hz

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig (48000.0, 512, true, c.wrapper);
        play (rig, c.transport, blocks);

        const auto& master = rig.processor->master();
        const auto analysis = rig.processor->getMasterAnalysis();
        EXPECT_EQ (master.isTransportPlaying(), c.measured);
        EXPECT_EQ (rig.snapshot().sampleCount, c.measured ? (std::uint64_t) (blocks * 512) : 0u);

        // The master measurement (what the Bands view, Analyze and the questions read)
        // moves only with the blocks the engine took in.
        if (c.measured)
        {
            EXPECT_GT (analysis.bandFraction[box], 0.9f);
            EXPECT_NEAR (analysis.momentaryLufs, -6.7f, 0.5f);   // -0.691 + 10 log10 (2 x 0.125), nearly unweighted at 440 Hz
        }
        else
        {
            EXPECT_EQ (analysis.bandFraction, (std::array<float, tonvo::analyzer::NamedBands::numBands> {}));
            EXPECT_LE (analysis.integratedLufs, -70.0f);
        }

        // The master meters run on every block, as they always did.
        EXPECT_GT (master.meters().samplePeakDb.load(), -7.0f);

        // Only a host's moving position puts the master's frames on a timeline; the
        // standalone's count of samples since its device started is no song position.
        EXPECT_EQ (master.masterErbRing().writeCount() > 0, c.onTimeline);
        EXPECT_EQ (rig.processor->getMasterTransportEpoch(), 0);

        if (! c.onTimeline && c.transport != Transport::hostStopped)
        {
            EXPECT_EQ (master.getTransportPosition(), 0);
        }
    }
}

TEST (MasterPlayHead, OnlyTheStandaloneWrapperRunsWithoutATransport)
{
    using Wrapper = juce::AudioProcessor::WrapperType;
    using tonvo::processor::TransportSource;

    for (const auto wrapper : { Wrapper::wrapperType_Undefined, Wrapper::wrapperType_VST, Wrapper::wrapperType_VST3,
                                Wrapper::wrapperType_AudioUnit, Wrapper::wrapperType_AudioUnitv3, Wrapper::wrapperType_AAX,
                                Wrapper::wrapperType_LV2, Wrapper::wrapperType_Unity })
        EXPECT_EQ (TonvoAudioProcessor::transportSourceFor (wrapper), TransportSource::hostPlayHead) << (int) wrapper;

    EXPECT_EQ (TonvoAudioProcessor::transportSourceFor (Wrapper::wrapperType_Standalone), TransportSource::none);
}
