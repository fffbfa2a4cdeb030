/*
 * Runs the Reader's block callback through the rig and checks that it costs no allocation and
 * leaves the samples alone. In the first test a rename, a restore and a new capture generation are
 * left pending between blocks, then picked up while allocations are counted; the slot, name,
 * generation and ring count read afterwards prove the work was really done. The second test
 * prepares one Reader again for each layout.
 */
#include "tests/evidence/ChainTraceTestSupport.h"
#include "tests/reader/support/ReaderProcessorRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestSandbox.h"

#include "reader/SlotName.h"

#include <gtest/gtest.h>

using tonvo::reader::ChannelSlotMemory;

using tonvo::test::CountAllocations;

TEST (ReaderProcessBlock, TheAudioThreadAllocatesNothingAfterPrepare)
{
    tonvo::test::sandboxedTraceRing();
    ::setenv ("TONVO_V2_CHAIN_TRACE", "1", 1);
    ::setenv ("TONVO_V14_PROBE", "1", 1);

    tonvo::test::ReaderProcessorRig rig;
    auto& reader = rig.makeReader();
    reader.prepareToPlay (48000.0, 512);
    rig.play (1);

    // Between blocks the channel is renamed, a saved slot restored and a new capture
    // generation started: the audio thread meets all of it without allocating.
    reader.setChannelName ("Kick In");
    const auto state = tonvo::test::framedState (R"(<TONVOReaderState slot="6" name="Kick"/>)");
    reader.setStateInformation (state.getData(), (int) state.getSize());
    ChannelSlotMemory::incrementCaptureGeneration (rig.blockName.get());

    {
        // Preparing, restoring and the first block happen before the counter exists, and the
        // checks that may allocate come after its scope ends, so it covers only the played blocks.
        CountAllocations hook;
        rig.play (300);        // playing, traced and probed
        rig.play (20, false);  // stopped
        rig.position = 960000; // a locate
        rig.play (50);
        EXPECT_EQ (hook.count(), 0);
    }

    EXPECT_EQ (reader.getSlot(), 6);
    // The restore came after setChannelName, so its name replaces "Kick In".
    EXPECT_EQ (tonvo::reader::readCurrentName (*rig.others.slot (6)).view(), "Kick");
    EXPECT_EQ (reader.getPublication().adoptedGeneration(), 1u);
    EXPECT_GT (reader.getPublication().ringContext().published, 0u);
}

TEST (ReaderProcessBlock, TheAudioPassesThroughUnchangedInEveryLayout)
{
    tonvo::test::ReaderProcessorRig rig;
    auto& reader = rig.makeReader();

    const struct { juce::AudioChannelSet set; int channels; } layouts[] = {
        { juce::AudioChannelSet::stereo(), 2 },
        { juce::AudioChannelSet::mono(),   1 },
    };

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.channels);
        ASSERT_TRUE (reader.setBusesLayout ({ { layout.set }, { layout.set } }));
        reader.prepareToPlay (44100.0, 256);

        juce::AudioBuffer<float> buffer (layout.channels, 256);
        juce::MidiBuffer midi;

        // The values run from -100/128 to 99/128, which a float holds exactly, so an exact
        // comparison is fair. The channel offset makes swapped channels visible: sample 0 is
        // -100/128 on the left and -89/128 on the right.
        for (int ch = 0; ch < layout.channels; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, (float) ((i * 37 + ch * 11) % 200 - 100) / 128.0f);

        const juce::AudioBuffer<float> original (buffer);
        reader.processBlock (buffer, midi); // no play head: measured as playing

        for (int ch = 0; ch < layout.channels; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
    }

    // A pass-through cannot fill an output channel it has no input for.
    EXPECT_FALSE (reader.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::stereo() } }));
    // Matching input and output counts are not enough: six channels each way are refused too.
    EXPECT_FALSE (reader.setBusesLayout ({ { juce::AudioChannelSet::create5point1() }, { juce::AudioChannelSet::create5point1() } }));
}
