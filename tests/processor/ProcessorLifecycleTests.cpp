#include "evidence/tolerances/GenreToleranceStore.h"
#include "tests/processor/HandWrittenReaders.h"

#include <map>

using tonvo::test::ProcessorRig;

namespace
{
    /** Records what the processor asks to remember, as the tolerance store would. */
    struct RecordingStemTypeMemory : tonvo::processor::StemTypeMemory
    {
        void rememberStemType (const juce::String& channelName, const juce::String& stemType) override
        {
            remembered[channelName] = stemType;
        }

        std::map<juce::String, juce::String> remembered;
    };
}

TEST (ProcessorLifecycle, AFreshProcessorHasTheDefaults)
{
    tonvo::test::ensureJuceInitialised();
    tonvo::test::ScratchBlockName name;
    TonvoAudioProcessor processor (name.get());

    EXPECT_EQ (processor.getName(), "TONVO");
    EXPECT_EQ (processor.getGenre(), "Unknown");
    EXPECT_EQ (processor.skillLevel, "Beginner");
    EXPECT_TRUE (processor.sessionId.isEmpty());
    EXPECT_EQ (processor.getCaptureGeneration(), 0);
    EXPECT_FALSE (processor.hasEditor());
    EXPECT_EQ (processor.createEditor(), nullptr);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (processor.stemSlots[(size_t) i].displayName, "Stem " + juce::String (i + 1));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (processor.referenceSlots[(size_t) i].slotNumber, i + 1);

    EXPECT_EQ (processor.samplePeakDb.load(), -70.0f);
    EXPECT_EQ (processor.momentaryLufs.load(), -70.0f);
    EXPECT_EQ (processor.integratedLufs.load(), -70.0f);
    EXPECT_EQ (processor.stereoCorrelation.load(), 1.0f);
    EXPECT_EQ (processor.midRms.load(), 0.0f);
    EXPECT_EQ (processor.masterLraForPrompts.load(), -1.0f);
    EXPECT_EQ (processor.masterLraForBus.load(), -1.0f);
    EXPECT_EQ (processor.sampleRate, 44100.0);
    EXPECT_FALSE (processor.transportPlaying.load());

    const auto master = processor.getMasterAnalysis();
    EXPECT_FALSE (master.snapshotUnavailable);
    EXPECT_EQ (master.validityMask, 0u);
    EXPECT_EQ (master.genre, "Unknown");
    EXPECT_EQ (master.integratedLufs, -120.0f);   // converted from a default measurement
}

TEST (ProcessorLifecycle, GenreAccessorsShareTheSessionMember)
{
    tonvo::test::ensureJuceInitialised();
    tonvo::test::ScratchBlockName name;
    TonvoAudioProcessor processor (name.get());

    processor.setGenre ("Drum & Bass");
    EXPECT_EQ (processor.getGenre(), "Drum & Bass");
    EXPECT_EQ (processor.getMasterAnalysis().genre, "Drum & Bass");

    {
        const juce::ScopedLock lock (processor.sessionLock);
        processor.skillLevel = "Expert";
        processor.dismissedAdvice.add ("mud");
    }

    EXPECT_EQ (processor.getMasterAnalysis().skillLevel, "Expert");
    EXPECT_EQ (processor.getDismissedAdvice(), juce::StringArray { "mud" });
}

TEST (ProcessorLifecycle, OutOfRangeAccessorsChangeAndReturnNothing)
{
    tonvo::test::ensureJuceInitialised();
    tonvo::test::ScratchBlockName name;
    TonvoAudioProcessor processor (name.get());
    RecordingStemTypeMemory memory;
    processor.setStemTypeMemory (&memory);

    processor.setStemTypeOverride (32, "kick");
    processor.setStemTypeOverride (-1, "kick");
    for (const auto& type : processor.stemTypeOverrides)
        EXPECT_TRUE (type.isEmpty());
    EXPECT_TRUE (memory.remembered.empty());

    EXPECT_TRUE (processor.getStemTypeOverride (-1).isEmpty());
    EXPECT_TRUE (processor.getStemTypeOverride (32).isEmpty());

    juce::String path = "unchanged", note = "unchanged";
    MeasurementCoreV2::Snapshot retained;
    processor.referenceSlots[0].filePath = "/music/ref.wav";

    EXPECT_FALSE (processor.getReferenceInfo (0, path, note));
    EXPECT_FALSE (processor.getReferenceInfo (4, path, note));
    EXPECT_FALSE (processor.getReferenceRetainedResult (0, retained, path, note));
    EXPECT_FALSE (processor.getReferenceRetainedResult (4, retained, path, note));
    EXPECT_EQ (path, "unchanged");
    EXPECT_TRUE (processor.getReferenceInfo (1, path, note));
    EXPECT_EQ (path, "/music/ref.wav");
    EXPECT_FALSE (processor.getReferenceInfo (2, path, note));

    std::array<float, 1024> spectrum;
    spectrum.fill (-1.0f);
    processor.referenceSlots[2].spectrumValid = true;
    processor.referenceSlots[2].spectrum.fill (0.5f);
    EXPECT_FALSE (processor.copyReferenceSpectrum (3, spectrum.data()));
    EXPECT_FALSE (processor.copyReferenceSpectrum (-1, spectrum.data()));
    EXPECT_FALSE (processor.copyReferenceSpectrum (0, spectrum.data()));   // not valid
    EXPECT_FALSE (processor.copyReferenceSpectrum (2, nullptr));
    EXPECT_EQ (spectrum[0], -1.0f);
    EXPECT_TRUE (processor.copyReferenceSpectrum (2, spectrum.data()));
    EXPECT_EQ (spectrum[1023], 0.5f);

    EXPECT_FALSE (processor.getChannelMeasurement (32).present);
    EXPECT_FALSE (processor.getChannelMeasurement (-1).present);
    EXPECT_FALSE (processor.isChannelLive (32));
    EXPECT_EQ (processor.getChannelState (32), ChannelSlotState::gone);
    EXPECT_EQ (processor.getReaderSlotStatus (32).ageMs, -1.0);
}

TEST (ProcessorLifecycle, AStemTypeIsRememberedByTheChannelsName)
{
    ProcessorRig rig;
    RecordingStemTypeMemory memory;
    rig.processor->setStemTypeMemory (&memory);

    // Slot 1 has no Reader, hence no name: the choice is kept for the slot only.
    rig.processor->setStemTypeOverride (1, "bass");
    EXPECT_EQ (rig.processor->getStemTypeOverride (1), "bass");
    EXPECT_TRUE (memory.remembered.empty());

    // Slot 0 stands for the master bus while no Reader holds it.
    rig.run (4, 0, true, rig.sine (440.0, 0.3));
    rig.processor->setStemTypeOverride (0, "mix");
    EXPECT_EQ (memory.remembered["Master Bus"], "mix");
}

TEST (ProcessorLifecycle, ByDefaultAStemTypeChoiceIsRememberedInTheToleranceStore)
{
    auto& store = GenreToleranceStore::instance();
    tonvo::test::TestSandbox::addResetHook ([&store] { store.rememberStemType ("Bass DI", {}); });

    tonvo::test::LinkRig link;
    tonvo::test::HandWrittenSlot reader (link.readers, 2);
    reader.claim (12, link.clock.nowMs());
    reader.publish ("Bass DI", -18.0f, -18.0f, link.clock.nowMs());

    link.processor.setStemTypeOverride (2, "bass");
    EXPECT_EQ (store.rememberedStemType ("bass di"), "bass");
    EXPECT_EQ (store.stemTypeFor ("BASS DI"), "bass");   // the lookups type the channel by it

    link.processor.setStemTypeOverride (2, {});
    EXPECT_TRUE (store.rememberedStemType ("Bass DI").isEmpty());

    // Without a memory the choice stays with the slot.
    link.processor.setStemTypeMemory (nullptr);
    link.processor.setStemTypeOverride (2, "synth");
    EXPECT_EQ (link.processor.getStemTypeOverride (2), "synth");
    EXPECT_TRUE (store.rememberedStemType ("Bass DI").isEmpty());
}

TEST (ProcessorLifecycle, TheToleranceStoreMemoryWritesToTheStoreItIsGiven)
{
    GenreToleranceStore store;
    tonvo::processor::ToleranceStoreStemTypeMemory memory (&store);

    memory.rememberStemType ("Lead Vox", "lead_vocal");
    EXPECT_EQ (store.rememberedStemType ("lead vox"), "lead_vocal");
    EXPECT_TRUE (GenreToleranceStore::instance().rememberedStemType ("Lead Vox").isEmpty());

    memory.rememberStemType ("Lead Vox", {});
    EXPECT_TRUE (store.rememberedStemType ("Lead Vox").isEmpty());
}

TEST (ProcessorLifecycle, StoringAMasteringSnapshotThatCannotBeReadStoresUnavailable)
{
    ProcessorRig rig;
    rig.run (4, 0, true, rig.sine (440.0, 0.3));

    {
        tonvo::processor::SequencedDoubleBuffer<RealtimeSnapshot>::HeldWrite held (rig.processor->masterSnapshotStoreForTesting());
        rig.processor->storeMasteringSnapshot();
    }

    const juce::ScopedLock lock (rig.processor->snapshotLock);
    EXPECT_TRUE (rig.processor->hasMasteringSnapshot);
    EXPECT_TRUE (rig.processor->masteringSnapshot.snapshotUnavailable);
    EXPECT_EQ (rig.processor->masteringSnapshot.validityMask, 0u);
    EXPECT_TRUE (rig.processor->lastSnapshot.snapshotUnavailable);
    EXPECT_FALSE (rig.processor->hasFullMixSnapshot);
    EXPECT_EQ (rig.processor->snapshotReadFailures.load(), 1);
}

TEST (ProcessorLifecycle, StoredSnapshotsCarryTheMasterMeasurement)
{
    ProcessorRig rig;
    rig.processor->setGenre ("Techno");
    rig.run (200, 0, true, rig.sine (997.0, 0.1));
    rig.processor->storeFullMixSnapshot();

    const juce::ScopedLock lock (rig.processor->snapshotLock);
    EXPECT_TRUE (rig.processor->hasFullMixSnapshot);
    EXPECT_FALSE (rig.processor->fullMixSnapshot.snapshotUnavailable);
    EXPECT_TRUE (rig.processor->fullMixSnapshot.hasValidity (ValidLevel));
    EXPECT_EQ (rig.processor->fullMixSnapshot.genre, "Techno");
    EXPECT_NEAR (rig.processor->fullMixSnapshot.samplePeakDb, -20.0f, 0.05f);
    EXPECT_EQ (rig.processor->lastSnapshot.samplePeakDb, rig.processor->fullMixSnapshot.samplePeakDb);
}

TEST (ProcessorLifecycle, TheAudioPassesThroughUnchanged)
{
    ProcessorRig rig;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, (float) std::sin (0.01 * (i + 1000 * ch)));

    juce::AudioBuffer<float> original (buffer);
    rig.processor->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}
