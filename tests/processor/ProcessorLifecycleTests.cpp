#include "evidence/tolerances/GenreToleranceStore.h"
#include "tests/processor/ProcessorTestAccess.h"
#include "tests/processor/HandWrittenReaders.h"
#include "tests/processor/AudioFileFixtures.h"

#include <atomic>
#include <map>
#include <thread>

using tonvo::processor::ChannelSlotState;
using tonvo::processor::ReferenceSlot;

using tonvo::evidence::GenreToleranceStore;

using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::RealtimeSnapshot;
using tonvo::analyzer::ValidLevel;

using tonvo::test::ProcessorRig;

namespace
{
    /** Records what the processor asks to remember, as the tolerance store would. */
    struct RecordingStemTypeMemory : tonvo::processor::StemTypeMemory
    {
        void rememberStemType (const juce::String& channelName, const juce::String& stemType) override
        {
            // A later choice for the same name replaces the earlier one, and an empty type is
            // recorded like any other rather than removing the entry.
            remembered[channelName] = stemType;
        }

        std::map<juce::String, juce::String> remembered;
    };

    /** A window the factory below makes, remembering the processor it was made for. */
    struct FactoryMadeEditor : juce::AudioProcessorEditor
    {
        // JUCE expects an editor to have a size by the time its creator returns it, so the
        // constructor sets one.
        explicit FactoryMadeEditor (TonvoAudioProcessor& p) : AudioProcessorEditor (p), madeFor (&p) { setSize (10, 10); }
        TonvoAudioProcessor* madeFor;
    };

    // The caller owns the returned window; the test below puts it in a std::unique_ptr.
    juce::AudioProcessorEditor* makeFactoryEditor (TonvoAudioProcessor& p) { return new FactoryMadeEditor (p); }
}

TEST (ProcessorLifecycle, AFreshProcessorHasTheDefaults)
{
    tonvo::test::ensureJuceInitialised();
    // Declared before the processor and so destroyed after it: the name outlives the object built
    // on it.
    tonvo::test::ScratchBlockName name;
    TonvoAudioProcessor processor (name.get());

    EXPECT_EQ (processor.getName(), "TONVO");
    EXPECT_EQ (processor.getGenre(), "Unknown");
    EXPECT_EQ (processor.session().getSkillLevel(), "Beginner");
    EXPECT_TRUE (processor.session().getSessionId().isEmpty());
    EXPECT_EQ (processor.getCaptureGeneration(), 0);
    // Without an editor factory there is no window to offer, and createEditor returns null instead
    // of failing.
    EXPECT_FALSE (processor.hasEditor());
    EXPECT_EQ (processor.createEditor(), nullptr);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    // Slots are indexed from 0 but shown from 1: slot 0 is "Stem 1" and slot 31 is "Stem 32".
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (processor.sources().getStemSlot (i).displayName, "Stem " + juce::String (i + 1));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (processor.sources().getReferenceSlot (i).slotNumber, i + 1);

    const auto& meters = processor.master().meters();
    EXPECT_EQ (meters.samplePeakDb.load(), -70.0f);
    EXPECT_EQ (meters.momentaryLufs.load(), -70.0f);
    EXPECT_EQ (meters.integratedLufs.load(), -70.0f);
    EXPECT_EQ (meters.stereoCorrelation.load(), 1.0f);
    EXPECT_EQ (meters.midRms.load(), 0.0f);
    EXPECT_EQ (meters.lraForPrompts.load(), -1.0f);
    EXPECT_EQ (meters.lraForBus.load(), -1.0f);
    EXPECT_EQ (processor.master().getSampleRate(), 44100.0);
    EXPECT_FALSE (processor.master().isTransportPlaying());

    const auto master = processor.getMasterAnalysis();
    // Nothing measured yet is not the same as unreadable: the snapshot is available, but no
    // validity bit is set. A failed read sets snapshotUnavailable instead, as a later test shows.
    EXPECT_FALSE (master.snapshotUnavailable);
    EXPECT_EQ (master.validityMask, 0u);
    EXPECT_EQ (master.genre, "Unknown");
    EXPECT_EQ (master.integratedLufs, -120.0f);   // converted from a default measurement
}

TEST (ProcessorLifecycle, TheEditorFactoryGivesTheProcessorItsWindow)
{
    tonvo::test::ensureJuceInitialised();
    tonvo::test::ScratchBlockName name;
    TonvoAudioProcessor processor (name.get());

    // The plug-in's entry point sets the factory; the library alone has no window.
    processor.setEditorFactory (&makeFactoryEditor);
    EXPECT_TRUE (processor.hasEditor());

    // createEditorIfNeeded also registers the window as the processor's active editor, which
    // calling the factory directly would not do.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    const auto* made = dynamic_cast<FactoryMadeEditor*> (editor.get());
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (made->madeFor, &processor);
    EXPECT_EQ (processor.getActiveEditor(), editor.get());
    // The base class of a JUCE editor tells its processor when it is destroyed, which clears the
    // active editor. The window must therefore go before the processor does.
    editor.reset();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

TEST (ProcessorLifecycle, GenreAccessorsShareTheSessionMember)
{
    tonvo::test::ensureJuceInitialised();
    tonvo::test::ScratchBlockName name;
    TonvoAudioProcessor processor (name.get());

    // Set through the processor and read back through the master analysis, so a second copy of the
    // genre that went out of step would show here.
    processor.setGenre ("Drum & Bass");
    EXPECT_EQ (processor.getGenre(), "Drum & Bass");
    EXPECT_EQ (processor.getMasterAnalysis().genre, "Drum & Bass");

    processor.session().setSkillLevel ("Expert");
    // The first list is left empty; the second holds the dismissed advice that getDismissedAdvice
    // returns below.
    processor.session().setConversation ({ {}, { "mud" } });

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

    // Valid slots are 0 to 31, so 32 is the first index past the end.
    processor.setStemTypeOverride (32, "kick");
    processor.setStemTypeOverride (-1, "kick");
    // Looks at every stored override, as a bad index could have landed in some other slot.
    for (const auto& type : processor.session().getRecord().stemTypeOverrides)
        EXPECT_TRUE (type.isEmpty());
    EXPECT_TRUE (memory.remembered.empty());

    EXPECT_TRUE (processor.getStemTypeOverride (-1).isEmpty());
    EXPECT_TRUE (processor.getStemTypeOverride (32).isEmpty());

    // The marker text shows whether a refused call wrote to its output arguments.
    juce::String path = "unchanged", note = "unchanged";
    MeasurementCoreV2::Snapshot retained;
    // The access helper counts references from 0, while getReferenceInfo counts from 1. The path
    // planted in slot 0 is therefore found under number 1 below, and numbers 0 and 4 are out of
    // range.
    tonvo::test::ProcessorTestAccess::editReference (processor.sources(), 0, [] (ReferenceSlot& reference)
                                                     { reference.filePath = "/music/ref.wav"; });

    EXPECT_FALSE (processor.getReferenceInfo (0, path, note));
    EXPECT_FALSE (processor.getReferenceInfo (4, path, note));
    EXPECT_FALSE (processor.getReferenceRetainedResult (0, retained, path, note));
    EXPECT_FALSE (processor.getReferenceRetainedResult (4, retained, path, note));
    EXPECT_EQ (path, "unchanged");
    EXPECT_TRUE (processor.getReferenceInfo (1, path, note));
    EXPECT_EQ (path, "/music/ref.wav");
    // Number 2 is in range, but its slot has no file, which is also answered with false.
    EXPECT_FALSE (processor.getReferenceInfo (2, path, note));

    std::array<float, tonvo::processor::DisplaySpectrum::numBins> spectrum;
    // The planted spectrum holds 0.5, so -1 left in the array proves that a refused copy wrote
    // nothing.
    spectrum.fill (-1.0f);
    tonvo::test::ProcessorTestAccess::editReference (processor.sources(), 2, [] (ReferenceSlot& reference)
    {
        reference.spectrumValid = true;
        reference.spectrum.fill (0.5f);
    });
    // copyReferenceSpectrum counts from 0, unlike getReferenceInfo: 3 is past the end and 2 is the
    // planted slot.
    EXPECT_FALSE (processor.copyReferenceSpectrum (3, spectrum.data()));
    EXPECT_FALSE (processor.copyReferenceSpectrum (-1, spectrum.data()));
    EXPECT_FALSE (processor.copyReferenceSpectrum (0, spectrum.data()));   // not valid
    // Slot 2 is valid here, so only the null destination can be the reason for the refusal.
    EXPECT_FALSE (processor.copyReferenceSpectrum (2, nullptr));
    EXPECT_EQ (spectrum[0], -1.0f);
    EXPECT_TRUE (processor.copyReferenceSpectrum (2, spectrum.data()));
    // A bin far from the start shows that the copy does not stop after the first values.
    EXPECT_EQ (spectrum[1023], 0.5f);

    EXPECT_FALSE (processor.getChannelMeasurement (32).present);
    EXPECT_FALSE (processor.getChannelMeasurement (-1).present);
    EXPECT_FALSE (processor.isChannelLive (32));
    EXPECT_EQ (processor.getChannelState (32), ChannelSlotState::gone);
    // An age cannot be negative, so -1 cannot be mistaken for a measured one.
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
    // A missing key makes operator[] insert an empty string, so the check fails with a readable
    // difference.
    EXPECT_EQ (memory.remembered["Master Bus"], "mix");
}

TEST (ProcessorLifecycle, ByDefaultAStemTypeChoiceIsRememberedInTheToleranceStore)
{
    auto& store = GenreToleranceStore::instance();
    // The store is one instance for the whole process. Remembering an empty type removes an entry,
    // so the hook undoes what this test writes.
    tonvo::test::TestSandbox::addResetHook ([&store] { store.rememberStemType ("Bass DI", {}); });

    tonvo::test::LinkRig link;
    tonvo::test::HandWrittenSlot reader (link.readers, 2);
    reader.claim (12, link.clock.nowMs());
    // The published name is the key the choice is remembered under; the slot number alone would
    // not reach the store.
    reader.publish ("Bass DI", -18.0f, -18.0f, link.clock.nowMs());

    link.processor.setStemTypeOverride (2, "bass");
    // Lookups ignore case: "Bass DI" was stored, and both "bass di" and "BASS DI" find it.
    EXPECT_EQ (store.rememberedStemType ("bass di"), "bass");
    EXPECT_EQ (store.stemTypeFor ("BASS DI"), "bass");   // the lookups type the channel by it

    // An empty choice clears the remembered type as well as the slot's own.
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
    // A store of its own, apart from the shared instance, so the check on instance() below can
    // tell whether a write went to the wrong one.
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
    // Gives the master path audio first, so that the failure below comes from the held write and
    // not from a lack of signal.
    rig.run (4, 0, true, rig.sine (440.0, 0.3));

    {
        // While this object lives, a publication stays half done and readers give up. The braces
        // end it before the checks, so what they see was stored during the hold and not read
        // afterwards.
        tonvo::platform::SequencedDoubleBuffer<RealtimeSnapshot>::HeldWrite held (
            tonvo::test::ProcessorTestAccess::masterSnapshotStore (*rig.processor));
        rig.processor->storeMasteringSnapshot();
    }

    const auto& snapshots = rig.processor->snapshots();
    const auto mastering = snapshots.getMasteringSnapshot();
    ASSERT_TRUE (mastering.has_value());
    EXPECT_TRUE (mastering->snapshotUnavailable);
    EXPECT_EQ (mastering->validityMask, 0u);
    EXPECT_TRUE (snapshots.getLastSnapshot().snapshotUnavailable);
    // Only the mastering and last snapshots are replaced; a mastering store leaves the full mix
    // empty.
    EXPECT_FALSE (snapshots.getFullMixSnapshot().has_value());
    // One store counts as one failed read, although two snapshots received its result.
    EXPECT_EQ (rig.processor->master().getSnapshotReadFailures(), 1);
}

TEST (ProcessorLifecycle, StoredSnapshotsCarryTheMasterMeasurement)
{
    ProcessorRig rig;
    rig.processor->setGenre ("Techno");
    rig.run (200, 0, true, rig.sine (997.0, 0.1));
    rig.processor->storeFullMixSnapshot();

    const auto fullMix = rig.processor->snapshots().getFullMixSnapshot();
    ASSERT_TRUE (fullMix.has_value());
    EXPECT_FALSE (fullMix->snapshotUnavailable);
    EXPECT_TRUE (fullMix->hasValidity (ValidLevel));
    EXPECT_EQ (fullMix->genre, "Techno");
    // An amplitude of 0.1 is 20 * log10 (0.1) = -20 dBFS. The tolerance is there because samples
    // need not fall exactly on the crest of the sine.
    EXPECT_NEAR (fullMix->samplePeakDb, -20.0f, 0.05f);
    EXPECT_EQ (rig.processor->snapshots().getLastSnapshot().samplePeakDb, fullMix->samplePeakDb);
}

TEST (ProcessorLifecycle, TheAudioPassesThroughUnchanged)
{
    ProcessorRig rig;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, (float) std::sin (0.01 * (i + 1000 * ch)));

    // The buffer owns its samples, so this is a separate copy that processing in place cannot
    // change.
    juce::AudioBuffer<float> original (buffer);
    rig.processor->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

//==============================================================================
namespace
{
    /** A processor that says when its destruction began (before the base's own). */
    struct ObservedProcessor final : TonvoAudioProcessor
    {
        using TonvoAudioProcessor::TonvoAudioProcessor;
        // A derived destructor's body runs before the base destructor, so the flag goes up before
        // the base starts to wait for its jobs.
        ~ObservedProcessor() override { destroying = true; }

        std::atomic<bool> destroying { false };
    };
}

TEST (ProcessorLifecycle, TheDestructorWaitsForTheJobsThatUseTheProcessor)
{
    using tonvo::test::AudioFileFixtures;
    tonvo::test::ensureJuceInitialised();
    tonvo::test::ScratchBlockName name;
    auto processor = std::make_unique<ObservedProcessor> (name.get());
    auto* destroying = &processor->destroying;

    const auto stem = AudioFileFixtures::file ("kick.wav");
    ASSERT_TRUE (AudioFileFixtures::write (stem, AudioFileFixtures::sine (2, 96000, 48000.0, 60.0), 48000.0));
    // Fills slot 0, which the report names "Stem 1"; the last check looks for that heading.
    ASSERT_TRUE (processor->loadStemFile (0, stem.getFullPathName()));

    // The job starts its report only once the processor is being destroyed: it reads
    // the slots while the destructor runs, as a report does when a host removes the
    // plug-in meanwhile. Without the wait this reads freed memory.
    std::atomic<bool> go { false };
    std::atomic<bool> reported { false };
    juce::String report;

    // The job gets the raw pointer by value, because reset() empties the std::unique_ptr before it
    // deletes the processor.
    ASSERT_TRUE (processor->launchSourceJob ([&go, &reported, &report, owner = processor.get()]
    {
        while (! go)
            std::this_thread::yield();

        report = owner->buildStemsAnalysisText();
        // Set last, so once it reads true the report is complete.
        reported = true;
    }));
    // The job is sure to be still running: go is false until the thread started below sets it.
    EXPECT_EQ (processor->runningSourceJobs(), 1u);

    // This thread is blocked inside reset() while the destructor waits, so a second one has to
    // release the job. Setting go before reset() could let the job end too early to test the wait.
    std::thread starter ([&go, destroying]
    {
        while (! destroying->load())
            std::this_thread::yield();

        go = true;
    });

    processor.reset();
    // Must be joined before it goes out of scope, as destroying a joinable std::thread ends the
    // program.
    starter.join();

    EXPECT_TRUE (reported) << "the destructor returned before the job ended";
    EXPECT_TRUE (report.contains ("=== Stem 1 ===")) << report;
}

TEST (ProcessorLifecycle, AJobThatCannotStartRunsNothingAndSaysSo)
{
    tonvo::test::ensureJuceInitialised();
    tonvo::test::ScratchBlockName name;
    TonvoAudioProcessor processor (name.get());

    // An empty function is refused even while jobs can still start, so this check comes before
    // refuseSourceJobs.
    EXPECT_FALSE (processor.launchSourceJob ({}));

    tonvo::test::ProcessorTestAccess::refuseSourceJobs (processor);
    bool ran = false;
    EXPECT_FALSE (processor.launchSourceJob ([&ran] { ran = true; }));
    EXPECT_FALSE (ran);
    // A refused job must not stay in the count: finishProcessorJobs loops until it reaches zero
    // and would otherwise never return.
    EXPECT_EQ (processor.runningSourceJobs(), 0u);
}
