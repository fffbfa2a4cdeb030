/*
 * Checks the adapter through which the prompt code reads a processor: channel measurements,
 * snapshots and reference slots. Two tests publish Readers by hand and split a full-mix answer
 * into advice entries, each tied to the slot number of its channel, or to -1 when there is none to
 * take it. The last one watches stored state appear in the adapter as the processor gains it.
 */
#include "prompts/AfterAnswerNotes.h"
#include "prompts/adapter/TonvoProcessorReads.h"
#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/HandWrittenReaders.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tonvo::prompts;
using tonvo::test::HandWrittenSlot;
using tonvo::test::LinkRig;

TEST (TonvoProcessorReads, AFullMixAnswerIsFiledUnderTheReadersChip)
{
    LinkRig link;
    HandWrittenSlot bass (link.readers, 1);
    bass.claim (41, link.clock.nowMs());
    bass.publish ("02 Bass", -16.0f, -15.0f, link.clock.nowMs());

    const TonvoProcessorReads reads (link.processor);
    EXPECT_EQ (reads.getChannelMeasurement (1).channelName, "02 Bass");
    EXPECT_TRUE (reads.getChannelMeasurement (1).present);

    ChatPromptState state;
    state.fullMixChannelNames = { "02 Bass" };
    splitFullMixAnswerPerStem (state, "Overall fine.\nBass:\nCut 2 dB at 250 Hz.\n", reads);

    // The opening sentence stands under no channel heading, so it makes no entry.
    ASSERT_EQ (state.stemAdviceEntries.size(), 1u);
    // The heading says only "Bass", but the entry takes the full channel name, and slot 1 is found
    // through it.
    EXPECT_EQ (state.stemAdviceEntries[0].stemName, "02 Bass");
    EXPECT_EQ (state.stemAdviceEntries[0].adviceText, "Cut 2 dB at 250 Hz.");
    EXPECT_EQ (state.stemAdviceEntries[0].chip, 1);

    // Once the master has played, slot 0 without a Reader is the master bus, present, but
    // no channel: a second Bass entry has no chip.
    link.rig.run (4, 0, true, link.rig.sine (440.0, 0.3));
    splitFullMixAnswerPerStem (state, "Bass:\nfirst\n02 Bass:\nsecond", reads);
    // A new split replaces the earlier entries: appending would give three here.
    ASSERT_EQ (state.stemAdviceEntries.size(), 2u);
    EXPECT_EQ (state.stemAdviceEntries[1].chip, -1);
    EXPECT_EQ (reads.getChannelMeasurement (0).channelName, "Master Bus");
}

TEST (TonvoProcessorReads, TheMasterBusInSlotZeroNeverTakesAStemsAdvice)
{
    // A Reader "Kick" in slot 1, none in slot 0, and the master played: slot 0 reads as
    // the master bus, present, but it is no channel of the mix.
    LinkRig link;
    HandWrittenSlot kick (link.readers, 1);
    kick.claim (41, link.clock.nowMs());
    kick.publish ("Kick", -16.0f, -15.0f, link.clock.nowMs());
    link.rig.run (4, 0, true, link.rig.sine (440.0, 0.3));

    const TonvoProcessorReads reads (link.processor);
    ASSERT_TRUE (reads.getChannelMeasurement (0).present);
    ASSERT_EQ (reads.getChannelMeasurement (0).channelName, "Master Bus");

    // A repeated heading, a heading no Reader has, and the stand-in's own name.
    ChatPromptState state;
    state.fullMixChannelNames = { "Kick", "Snare", "Master Bus" };
    splitFullMixAnswerPerStem (state, "Kick:\nCut 2 dB at 60 Hz.\nKick:\nShorten the tail.\nSnare:\nBrighter.\n"
                                      "Master Bus:\nLess limiting.",
                               reads);

    // Each heading makes its own entry; the repeated Kick is not merged into the first.
    ASSERT_EQ (state.stemAdviceEntries.size(), 4u);
    const std::vector<int> chips { state.stemAdviceEntries[0].chip, state.stemAdviceEntries[1].chip,
                                   state.stemAdviceEntries[2].chip, state.stemAdviceEntries[3].chip };
    // The first Kick takes slot 1, and the second finds it already used. Snare has no Reader, and
    // "Master Bus" matches slot 0 by name only, so both get -1.
    EXPECT_EQ (chips, (std::vector<int> { 1, -1, -1, -1 }));
    EXPECT_EQ (state.stemAdviceEntries[1].adviceText, "Shorten the tail.");
}

TEST (TonvoProcessorReads, StoredSnapshotsAndReferencesAreReadAsTheProcessorHoldsThem)
{
    tonvo::test::ProcessorRig rig;
    auto& processor = *rig.processor;
    // Created before anything is stored, so the later checks show that it follows the processor
    // instead of keeping what it saw at construction.
    const TonvoProcessorReads reads (processor);

    EXPECT_FALSE (reads.masteringSnapshot().has_value());
    EXPECT_FALSE (reads.fullMixSnapshot().has_value());
    EXPECT_EQ (reads.referenceSlotsLoaded(), (std::array<bool, 3> { false, false, false }));

    rig.run (200, 0, true, rig.sine (440.0, 0.3));
    processor.storeMasteringSnapshot();
    const auto mastering = reads.masteringSnapshot();
    ASSERT_TRUE (mastering.has_value());
    EXPECT_EQ (mastering->integratedLufs, processor.getMasterAnalysis().integratedLufs);
    // Equality alone would also hold for two values that were never measured; this shows that the
    // tone was.
    EXPECT_GT (mastering->integratedLufs, -69.0f);
    // Storing the mastering snapshot must not make a full-mix snapshot appear.
    EXPECT_FALSE (reads.fullMixSnapshot().has_value());

    const auto file = tonvo::test::AudioFileFixtures::file ("ref.wav");
    ASSERT_TRUE (tonvo::test::AudioFileFixtures::write (file, tonvo::test::AudioFileFixtures::sine (2, 4800, 48000.0, 440.0),
                                                        48000.0));
    ASSERT_TRUE (processor.loadReferenceFile (1, file.getFullPathName()));
    // Slots count from zero, so loading into 1 sets the middle flag and leaves its neighbours
    // alone.
    EXPECT_EQ (reads.referenceSlotsLoaded(), (std::array<bool, 3> { false, true, false }));
}
