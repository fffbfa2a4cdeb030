#include "processor/MasterAudioPath.h"
#include "tests/processor/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using tonvo::processor::DisplayFft;
using tonvo::processor::MasterAudioPath;
using tonvo::processor::MasterBusReading;
using tonvo::test::ProcessorTestAccess;

namespace
{
constexpr double rate = 48000.0;

/** A host transport that stands or plays where the case puts it. */
struct ScriptedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setIsPlaying (playing);
        return info;
    }

    std::int64_t position = 0;
    bool playing = false;
};

/** A master path fed with noise under a tone whose level moves, so that every frame
    has a spectrum of its own. */
struct MasterRig
{
    MasterRig() { path->prepare (rate, 0); }

    /** Plays one block of `samples` samples; returns the transforms it ran. */
    std::uint64_t play (int samples)
    {
        const auto before = transforms();
        juce::AudioBuffer<float> block (2, std::max (samples, 1));
        block.setSize (2, samples, false, false, true);

        for (int i = 0; i < samples; ++i, ++position)
        {
            const double level = 0.3 + 0.25 * std::sin ((double) position / 3000.0);
            const double tone = level * std::sin (2.0 * M_PI * 1500.0 * (double) position / rate);
            block.setSample (0, i, (float) tone + noise (random));
            block.setSample (1, i, (float) tone + noise (random));
        }

        path->process (block, head, 0);

        if (head != nullptr)
            playHead.position += samples;

        return transforms() - before;
    }

    std::uint64_t transforms() const { return ProcessorTestAccess::displayFft (*path).transformCount(); }

    std::vector<float> displayed() const
    {
        std::vector<float> magnitudes ((size_t) DisplayFft::numBins, -1.0f);
        path->copyMasterSpectrum (magnitudes.data());
        return magnitudes;
    }

    MasterBusReading masterBus() const
    {
        MasterBusReading reading;
        EXPECT_TRUE (path->meters().readMasterBus (reading));
        return reading;
    }

    std::unique_ptr<MasterAudioPath> path = std::make_unique<MasterAudioPath>();
    ScriptedPlayHead playHead;
    juce::AudioPlayHead* head = nullptr;
    std::int64_t position = 0;
    std::mt19937 random { 5 };
    std::normal_distribution<float> noise { 0.0f, 0.05f };
};

/** The spectral flatness of bins 1..1023 of the displayed magnitudes, as the Master
    Bus channel computes it from the transform's bins. */
double flatnessOf (const std::vector<float>& displayed)
{
    double logSum = 0.0, magnitudeSum = 0.0;

    for (int bin = 1; bin < DisplayFft::numBins; ++bin)
    {
        const double magnitude = (double) displayed[(size_t) bin] * DisplayFft::fftSize + 1.0e-10;
        logSum += std::log (magnitude);
        magnitudeSum += magnitude;
    }

    const int bins = DisplayFft::numBins - 1;
    return std::exp (logSum / bins) / (magnitudeSum / bins);
}
}

//==============================================================================
TEST (MasterDisplayFft, EachBlockThatCompletesAFrameTransformsItOnceForBothReaders)
{
    struct Step
    {
        int samples;
        std::uint64_t transforms; // a block that completes any frame runs one transform
    };

    // Host block sizes, a frame completed by a block's first sample and mid-block, a block
    // of exactly one frame, blocks that complete two frames, an empty block.
    const std::vector<Step> steps { { 512, 0 }, { 512, 0 }, { 512, 0 }, { 512, 1 }, { 2047, 0 }, { 1, 1 }, { 2048, 1 }, { 4096, 1 }, { 5000, 1 }, { 100, 0 }, { 0, 0 }, { 1044, 1 }, { 64, 0 }, { 3000, 1 } };

    // With no play head, and with a host whose transport stands: the meters and the
    // display run either way.
    for (const bool stopped : { false, true })
    {
        MasterRig rig;

        if (stopped)
        {
            rig.playHead.position = (std::int64_t) (60.0 * rate);
            rig.head = &rig.playHead;
        }

        for (size_t s = 0; s < steps.size(); ++s)
        {
            const auto before = rig.displayed();
            const auto transforms = rig.play (steps[s].samples);
            const auto after = rig.displayed();

            SCOPED_TRACE (testing::Message() << (stopped ? "stopped" : "no play head") << ", block " << s
                                             << " of " << steps[s].samples << " samples");
            EXPECT_EQ (transforms, steps[s].transforms);
            EXPECT_EQ (after != before, transforms > 0) << "the display shows a new spectrum with each transform";

            // The Master Bus channel read the same frame: its flatness is the displayed spectrum's.
            if (transforms > 0)
            {
                const auto bus = rig.masterBus();
                ASSERT_TRUE (bus.present);
                EXPECT_NEAR (bus.spectralFlatness, flatnessOf (after), 1.0e-5);
            }
        }
    }
}

TEST (MasterDisplayFft, PlaybackFromTheTopStartsTheFrameAfreshForBothReaders)
{
    MasterRig rig;
    rig.head = &rig.playHead;
    rig.playHead.position = (std::int64_t) (60.0 * rate);
    ASSERT_EQ (rig.play (2048), 1u);
    ASSERT_EQ (rig.play (1000), 0u);
    const auto shown = rig.displayed();

    // Playback starts at the top: the meters start afresh, and the frame with them.
    rig.playHead.position = 0;
    rig.playHead.playing = true;
    EXPECT_EQ (rig.play (1048), 0u);
    EXPECT_EQ (rig.displayed(), shown);
    EXPECT_FALSE (rig.masterBus().present);

    EXPECT_EQ (rig.play (1000), 1u);
    EXPECT_NE (rig.displayed(), shown);
    EXPECT_TRUE (rig.masterBus().present);
    EXPECT_NEAR (rig.masterBus().spectralFlatness, flatnessOf (rig.displayed()), 1.0e-5);
}
