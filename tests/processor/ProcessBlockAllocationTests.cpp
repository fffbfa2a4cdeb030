#include "tests/processor/ProcessorTestRig.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

using tonvo::test::CountAllocations;
using tonvo::test::ProcessorRig;

TEST (ProcessBlockAllocation, TheHookCountsAllocations)
{
    CountAllocations hook;
    juce::String text ("the hook sees ");
    text << "this string grow well past its first allocation";
    EXPECT_GT (hook.count(), 0);
}

TEST (ProcessBlockAllocation, TheAudioThreadAllocatesNothingAfterPrepare)
{
    ProcessorRig rig;
    const auto music = rig.sine (997.0, 0.3);

    // Buffers and the play head's positions are made before counting starts.
    juce::AudioBuffer<float> buffer (2, rig.blockSize);
    juce::MidiBuffer midi;

    auto block = [&] (std::int64_t position, bool playing)
    {
        rig.playHead.set (position, playing, rig.sampleRate);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < rig.blockSize; ++i)
                buffer.setSample (ch, i, music (position + i, ch));

        rig.processor->processBlock (buffer, midi);
    };

    block (0, true);
    rig.processor->beginCaptureGeneration();    // a restart is applied by the next block

    CountAllocations hook;

    // Playing (with a capture restart and a meter reset at the start), stopped, a
    // locate, and playing again long enough for spectra, ERB frames and the Master Bus.
    std::int64_t position = 512;

    for (int b = 0; b < 400; ++b, position += rig.blockSize)
        block (position, true);

    for (int b = 0; b < 20; ++b)
        block (position, false);

    block (10, true);                           // playback restarts near the top: meters reset
    block (960000, true);                       // a locate

    for (int b = 0; b < 100; ++b)
        block (960000 + (b + 1) * rig.blockSize, true);

    EXPECT_EQ (hook.count(), 0);
}
