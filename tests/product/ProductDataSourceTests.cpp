/*
 * Checks what ProductDataSourceV2::ingest files into an EvidenceBox and which notes it writes.
 * SourceRig joins a fake clock, a processor, the Readers' block and the data source; a case first
 * publishes records by hand or runs audio, then calls rig.ingest, which stamps a fresh box with
 * the current capture and lets the source fill it. A torn read is staged before the ingest, by a
 * HeldWrite on a store or by a raised summary_seq on a slot. Notes are compared as whole lists, so
 * their text, number and order all count. Further cases cover the trace ring, the probe file and
 * the tolerance provider.
 */
#include "product/ProductDataSourceV2.h"
#include "evidence/tolerances/GenreToleranceStore.h"
#include "platform/NumberText.h"
#include "reader/SlotName.h"
#include "tests/processor/ProcessorTestAccess.h"
#include "tests/evidence/ChainTraceTestSupport.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/reader/support/HandPublication.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using tonvo::evidence::Basis;
using tonvo::evidence::CharacterPolicy;
using tonvo::evidence::EvidenceBox;
using tonvo::evidence::GenreToleranceStore;
using tonvo::evidence::Provenance;
using tonvo::evidence::slotIntegratedLufs;

using tonvo::reader::ChannelSlot;
using tonvo::reader::ChannelSlotMemory;

using tonvo::analyzer::BuildupEvent;
using tonvo::analyzer::MaskingEvent;
using tonvo::analyzer::RealtimeSnapshot;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidStereo;

using tonvo::platform::ChainTraceRecord;
using tonvo::platform::traceHopName;
using tonvo::platform::TraceRing;
using tonvo::platform::traceRing;

using tonvo::product::ProductDataSourceV2;
using tonvo::test::FakeClock;
using tonvo::test::ProcessorRig;

namespace
{
    // The fake time now, in milliseconds. Stale times are made by subtracting from it, at most
    // 4000 here, so they stay positive when cast to an unsigned integer.
    constexpr double startMs = 5000000.0;

    // The notes, as the data source must write them.
    const std::string masterNote =
        "master: the Measurement Core V2 seqlock read could not obtain a consistent snapshot, so NO master "
        "measurement was ingested. No default was substituted -- a box with no master is a reportable "
        "condition, a box with a torn or invented master is a lie.";
    const std::string masterErbNote =
        "master ERB: no auditory spectrum has been accumulated for this capture. A zeroed array is NOT a flat "
        "spectrum, so the band vector is marked invalid rather than filled.";
    const std::string noReaderNote =
        "no external Reader is active, so the box holds no chips. The internal master is not a chip and was "
        "not filed as one.";
    const std::string unmeasuredReason =
        "this reference has no retained MeasurementCoreV2 snapshot. It was either loaded before V2 retention "
        "landed, or restored from a saved project, which replays the legacy AudioAnalysis only. Re-analyze the "
        "reference to give it V2 evidence.";

    // Takes the chip number, which is the slot index plus one: a torn slot 6 is reported as
    // chip:7.
    std::string tornChipNote (int chip)
    {
        return "chip:" + std::to_string (chip) + ": the seqlock read could not obtain a consistent wire snapshot, "
               "so this Reader supplied nothing. No cached value was substituted.";
    }

    /** A master record as the audio thread publishes it, with every traced value but the
        integrated loudness asserted. */
    RealtimeSnapshot masterRecord (std::uint32_t generation)
    {
        RealtimeSnapshot r;
        // Both ids take the argument, so a record matches the box's capture only when a case
        // passes the generation that the processor has reached.
        r.captureId = generation;
        r.generation = generation;
        r.sourceKind = 3;
        auto& f = r.validityFlags;
        f.validLevel = f.validTruePeak = f.validNoiseFloor = f.validSpectralSlope = f.validAttack = f.validStereo = 1;
        // A value whose flag, validLoudness, is not set here. The tracing case relies on this when
        // it expects no integrated_lufs line for the master.
        r.integratedLufs = -9.0f;
        // The fractions here are multiples of a quarter, which a float holds exactly, so the cases
        // can compare with == and the trace prints -12.25 without a tail of digits.
        r.samplePeakDb = -1.5f;
        r.activeRmsDb = -12.25f;
        r.truePeakDb = -1.25f;
        r.noiseFloorDb = -80.5f;
        r.spectralSlopeDbPerOct = -4.5f;
        r.attackTimeMs = 12.5f;
        r.stereoCorrelation = 0.75f;
        r.sampleRate = 48000.0;
        r.numChannels = 2;
        // Agrees with the duration below: 600000 samples at 48000 Hz are 12.5 s.
        r.sampleCount = 600000;
        r.durationSec = 12.5f;
        r.spectralFrames = 146;
        r.silenceRatio = 0.25f;
        r.validityFlags.validLra = 1;
        r.lra = 6.5f;
        r.lowConfidence = true;
        // Bits 1 and 4 together, which the probe case expects to see decoded as truncated|under2s.
        r.confidenceReasonMask = 5;
        return r;
    }

    /** A Reader slot written by hand as a Reader publishes it. */
    struct HandPublishedSlot
    {
        // Keeps a reference into the Readers' block, so the memory has to outlive this object. The
        // cases take slots only from a SourceRig built with Readers, which has opened the block
        // for writing.
        HandPublishedSlot (ChannelSlotMemory& memory, int slotIndex) : slot (*memory.writableSlot (slotIndex)), index (slotIndex) {}

        // One time serves as both heartbeat and publication time, so an old nowMs makes the whole
        // slot stale. A case that needs a live Reader with old audio overwrites heartbeat_ms
        // afterwards.
        void publish (const char* name, std::uint32_t generation, double nowMs,
                      std::uint64_t mask = ValidLoudness | ValidLevel | ValidStereo)
        {
            slot.owner_id.store (0x5000 + (std::uint64_t) index);
            slot.heartbeat_ms.store ((std::uint64_t) nowMs);

            tonvo::test::publishByHand (slot, name, nowMs, [&] (ChannelSlot& s)
            {
                // The levels fall by 1 dB per slot index, so a value filed from the wrong slot
                // shows: slot 3 gives -20 - 3 = -23 LUFS and slot 9 gives -29.
                s.integrated_lufs.store (-20.0f - (float) index);
                s.sample_peak_db.store (-3.0f - (float) index);
                s.active_rms_db.store (-18.0f - (float) index);
                // The default mask names loudness, level and stereo only, so this value is stored
                // without being asserted, and the tracing case expects no true_peak_db line from a
                // chip.
                s.true_peak_db.store (-2.5f);
                s.stereo_correlation.store (0.5f);
                s.validity_mask.store (mask);
                s.analysis_generation.store (generation);
                s.capture_id.store (0);
            });
        }

        ChannelSlot& slot;
        int index;
    };

    /** A main processor on a block of its own with a data source over it; the Readers'
        side of the block is created only when a case asks for it. */
    struct SourceRig
    {
        explicit SourceRig (bool withReaders = true)
        {
            if (withReaders)
            {
                // The block is opened before the processor counts its channels, and before a case
                // can take a slot from it.
                EXPECT_TRUE (readers.openForWriting());
                processor.countLiveChannels();
            }
        }

        // Makes a new wrapper over the same memory at each call, so rig.slot (6) can publish and a
        // later rig.slot (6) can alter that same slot.
        HandPublishedSlot slot (int index) { return HandPublishedSlot (readers, index); }

        /** Publishes a master record as the idle audio thread would. */
        void publishMaster (const RealtimeSnapshot& record) { tonvo::test::ProcessorTestAccess::masterSnapshotStore (processor).publish (record); }

        /** A reset box stamped as the evidence session stamps it, then filled. */
        EvidenceBox ingest (std::vector<std::string>& notes)
        {
            // The capture is set before the ingest because the basis of the ERB spectrum depends
            // on the box's generation. The box is left unsealed, and the caller's notes are not
            // cleared, so a second ingest with the same vector adds to them.
            EvidenceBox box;
            box.setCapture (source.captureId(), source.captureGeneration());
            source.ingest (box, notes);
            return box;
        }

        // The order of these members matters, since they are built from top to bottom: readers
        // needs the rig's block name, processor refers into the rig, and source is built over
        // processor. Destruction runs the other way, so the source goes before the processor it
        // reads.
        FakeClock clock { startMs };
        ProcessorRig rig;
        ChannelSlotMemory readers { rig.blockName.get() };
        TonvoAudioProcessor& processor = *rig.processor;
        ProductDataSourceV2 source { processor };
    };

    std::vector<ChainTraceRecord> drainTrace()
    {
        // The vector is first made as large as the ring can ever need, then cut to the number of
        // records the drain reports, so no default record reaches a comparison.
        std::vector<ChainTraceRecord> records (TraceRing::capacity);
        records.resize ((std::size_t) traceRing().drainReady (records));
        return records;
    }

    /** Tracing on for every generation; put back after the case. */
    void enableTracing()
    {
        auto& ring = tonvo::test::sandboxedTraceRing();
        // Emptied before it is switched on, so that a case drains only its own records and its
        // write count starts from 0.
        ring.reset();
        ring.setGenerationFilter (false, 0);
        ring.setEnabled (true);
    }

    std::string readFile (const std::filesystem::path& path)
    {
        // Opened as binary so that no translation of line ends can hide a carriage return from the
        // probe case. A file that does not exist reads as empty text.
        std::ifstream in (path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path probeFile()
    {
        return tonvo::test::TestSandbox::caseFolder() / "config" / "TONVO" / "d1_master_confidence.tsv";
    }
}

//==============================================================================
TEST (ProductDataSource, NoReaderAndATornMasterGiveTheMasterErbAndNoReaderNotesInOrder)
{
    SourceRig rig (false);
    // Holds the master store in the middle of a write until the case ends, so each read of it
    // during the ingest fails. It is declared after the rig and therefore released before the
    // store is destroyed.
    const tonvo::platform::SequencedDoubleBuffer<RealtimeSnapshot>::HeldWrite torn (tonvo::test::ProcessorTestAccess::masterSnapshotStore (rig.processor));

    std::vector<std::string> notes;
    const auto box = rig.ingest (notes);

    EXPECT_EQ (notes, (std::vector<std::string> { masterNote, masterErbNote, noReaderNote }));
    // No capture has been started in this case, so the id is still 0.
    EXPECT_EQ (rig.source.captureId(), 0u);

    // The master stays as reset: no default record stands in for it.
    EvidenceBox reset;
    EXPECT_EQ (box.master, reset.master);
    EXPECT_FALSE (box.masterErb.spectrum.present);
    EXPECT_FALSE (box.masterErb.masterActiveRmsValid);
    // This 0.0 is the reset value and not a level of 0 dB; the valid flag checked just above is
    // what tells the two apart.
    EXPECT_EQ (box.masterErb.masterActiveRmsDb, 0.0f);
    EXPECT_EQ (box.masterScalar (slotIntegratedLufs).reason, "no master measurement was ingested");
}

TEST (ProductDataSource, ATornChipIsNotedAndEveryOtherLiveChipIsFiled)
{
    SourceRig rig;
    rig.publishMaster (masterRecord (0));

    // Slots 2, 6 and 9 become chips 3, 7 and 10. They publish generation 0 because no capture has
    // been started.
    for (int index : { 2, 6, 9 })
        rig.slot (index).publish ("Chip", 0, startMs);

    // A Reader whose heartbeat is 3.1 s old is not live: no chip and no note.
    rig.slot (12).publish ("Old", 0, startMs - 3100.0);

    // Chip 7 (slot 6) is in the middle of a publication that never ends.
    rig.slot (6).slot.summary_seq.fetchAdd (1);

    std::vector<std::string> notes;
    const auto box = rig.ingest (notes);

    // The torn chip still counts as an active Reader, so the note about having no Reader is
    // absent.
    EXPECT_EQ (notes, (std::vector<std::string> { masterErbNote, tornChipNote (7) }));
    EXPECT_TRUE (box.chipPresent (3));
    EXPECT_TRUE (box.chipPresent (10));
    EXPECT_FALSE (box.chipPresent (7));
    EXPECT_FALSE (box.chipPresent (13));
    // The array is indexed from 0, so chips[9] is chip 10, written by slot 9: -20 - 9 = -29 LUFS.
    // Its values after the torn chip 7 show that the loop went on.
    EXPECT_EQ (box.chips[9].scalars[slotIntegratedLufs].value, -29.0f);
    EXPECT_EQ (box.chips[9].displayName, "Chip");
}

TEST (ProductDataSource, AChipCarriesItsLeaseAsTheSlotShowedIt)
{
    SourceRig rig;
    rig.publishMaster (masterRecord (0));
    auto slot = rig.slot (4);
    slot.publish ("Snare", 0, startMs - 2500.0);
    // The second publication is there for the count, which has to read 2 below.
    slot.publish ("Snare", 0, startMs - 2500.0);
    // Only the heartbeat moves forward, to 500 ms ago, while the last publication stays 2500 ms
    // old. This separates a Reader that is alive from audio that is recent.
    slot.slot.heartbeat_ms.store ((std::uint64_t) startMs - 500);

    std::vector<std::string> notes;
    const auto box = rig.ingest (notes);

    ASSERT_TRUE (box.chipPresent (5));
    const auto& lease = box.chips[4].transport;
    EXPECT_TRUE (lease.slotActive);
    EXPECT_TRUE (lease.leaseFresh);
    EXPECT_FALSE (lease.audioFresh);   // its last publication is more than 2 s old
    // The age is measured from the last publication, 2500 ms ago, and not from the heartbeat,
    // which would give 500.
    EXPECT_DOUBLE_EQ (lease.ageMs, 2500.0);
    EXPECT_EQ (lease.lastPublicationMs, (std::uint64_t) (startMs - 2500.0));
    EXPECT_EQ (lease.publicationCount, 2);
    EXPECT_EQ (notes, (std::vector<std::string> { masterErbNote }));
}

TEST (ProductDataSource, ListsLiveNamedChannelsAndLoadedReferences)
{
    SourceRig rig;
    rig.slot (0).publish ("Kick", 0, startMs);
    rig.slot (3).publish ("", 0, startMs);              // live without a name
    rig.slot (5).publish ("Bass", 0, startMs);
    rig.slot (7).publish ("Gone", 0, startMs - 4000.0); // not live

    const auto channels = rig.source.listChannels();
    // Four slots were published, but a channel is listed only if it is live and has a name, which
    // leaves slots 0 and 5 as chips 1 and 6.
    ASSERT_EQ (channels.size(), 2u);
    EXPECT_EQ (channels[0].chip, 1);
    EXPECT_EQ (channels[0].name, "Kick");
    EXPECT_EQ (channels[1].chip, 6);
    EXPECT_EQ (channels[1].name, "Bass");

    tonvo::test::ProcessorTestAccess::editSlots (rig.processor.sources(), [] (auto&, auto& references)
    {
        // A file path alone makes a reference count as loaded here; no retained measurement is
        // set.
        references[0].filePath = "/music/a.wav";
        references[2].filePath = "/music/c.wav";
    });

    // References are numbered from 1, so the entries at 0 and 2 are listed as 1 and 3.
    EXPECT_EQ (rig.source.listReferences(), (std::vector<int> { 1, 3 }));
}

//==============================================================================
TEST (ProductDataSource, WithoutAnAcceptedFrameTheErbSpectrumIsAbsentButTheMasterLevelIsKept)
{
    SourceRig rig (false);
    // The record goes straight into the master store and no audio block runs, so there is a master
    // level but nothing has been accumulated for the spectrum.
    rig.publishMaster (masterRecord (0));

    std::vector<std::string> notes;
    const auto box = rig.ingest (notes);

    EXPECT_EQ (notes, (std::vector<std::string> { masterErbNote, noReaderNote }));
    EXPECT_FALSE (box.masterErb.spectrum.present);
    EXPECT_FALSE (box.master.erbBandDb.present);
    EXPECT_TRUE (box.masterErb.masterActiveRmsValid);
    // This level comes from the master record, where activeRmsDb is -12.25, so it survives the
    // missing spectrum.
    EXPECT_EQ (box.masterErb.masterActiveRmsDb, -12.25f);
    EXPECT_FALSE (box.masterErb.hasGeneration);
}

TEST (ProductDataSource, TheMasterErbSpectrumIsACaptureStatisticOnlyForTheBoxGeneration)
{
    SourceRig rig (false);
    rig.rig.run (120, 0, true, rig.rig.sine (440.0, 0.25));

    std::vector<std::string> notes;
    const auto unstamped = rig.ingest (notes);

    EXPECT_EQ (notes, (std::vector<std::string> { noReaderNote }));
    ASSERT_TRUE (unstamped.masterErb.spectrum.present);
    EXPECT_TRUE (unstamped.masterErb.spectrum.valid);
    // The spectrum is valid, but no capture has been started, so it cannot be called a statistic
    // of one. Generation 0 on both sides does not count as a match.
    EXPECT_EQ (unstamped.masterErb.spectrum.basis, Basis::unknown);
    EXPECT_EQ (unstamped.masterErb.spectrum.provenance, Provenance::masterCoreV2);
    EXPECT_FALSE (unstamped.masterErb.hasGeneration);
    // The same band values are filed in two places, with the ERB evidence and with the master, and
    // the two must agree.
    EXPECT_EQ (unstamped.master.erbBandDb.values, unstamped.masterErb.spectrum.values);

    float levels[34];
    // No audio runs between the ingest and this call, so the processor's own copy must equal the
    // filed values exactly, in all 34 bands.
    ASSERT_TRUE (rig.processor.getMasterErbSpectrum (levels));
    EXPECT_TRUE (std::equal (std::begin (levels), std::end (levels), unstamped.masterErb.spectrum.values.begin()));

    // A new capture: the spectrum of the new take belongs to its generation.
    rig.processor.beginCaptureGeneration();
    // The blocks have to run after the new capture begins: the master takes up the new generation
    // only while audio is processed, as the next case shows by leaving this step out.
    rig.rig.run (120, 0, true, rig.rig.sine (440.0, 0.25));
    notes.clear();
    const auto stamped = rig.ingest (notes);

    EXPECT_EQ (stamped.capture.generation, 1);
    EXPECT_EQ (stamped.masterErb.generation, 1);
    EXPECT_TRUE (stamped.masterErb.hasGeneration);
    EXPECT_EQ (stamped.masterErb.spectrum.basis, Basis::captureWindow);
    EXPECT_EQ (stamped.master.erbBandDb.basis, Basis::captureWindow);
    EXPECT_TRUE (stamped.masterCurrent());
}

TEST (ProductDataSource, ASpectrumOfThePreviousTakeNeverPassesForTheNewCapture)
{
    SourceRig rig (false);
    rig.rig.run (120, 0, true, rig.rig.sine (440.0, 0.25));

    // Analyze was pressed, but no audio block has run since: the master still holds the
    // take of generation 0.
    rig.processor.beginCaptureGeneration();

    std::vector<std::string> notes;
    const auto box = rig.ingest (notes);

    EXPECT_EQ (box.capture.generation, 1);
    ASSERT_TRUE (box.masterErb.spectrum.present);
    // The old spectrum is filed rather than dropped, but under its own generation 0 while the box
    // says 1. This mismatch keeps hasGeneration false and the basis unknown.
    EXPECT_EQ (box.masterErb.generation, 0);
    EXPECT_FALSE (box.masterErb.hasGeneration);
    EXPECT_EQ (box.masterErb.spectrum.basis, Basis::unknown);
    EXPECT_FALSE (box.masterCurrent());
}

TEST (ProductDataSource, ATornSpectrumCopyIsNotedAndNothingIsFiledForIt)
{
    SourceRig rig (false);
    rig.rig.run (120, 0, true, rig.rig.sine (440.0, 0.25));
    // Only the spectrum store is held; the master record stays readable, which is why the active
    // RMS is still valid at the end.
    const tonvo::platform::SequencedDoubleBuffer<tonvo::processor::MasterSpectrumAccumulation>::HeldWrite
        torn (tonvo::test::ProcessorTestAccess::masterSpectrumStore (rig.processor));

    std::vector<std::string> notes;
    const auto box = rig.ingest (notes);

    // A torn spectrum has its own note, different from the one for a spectrum that was never
    // accumulated, so the two conditions can be told apart.
    EXPECT_EQ (notes, (std::vector<std::string> {
        "master ERB: the seqlock read could not obtain a consistent accumulated spectrum, so NO master ERB "
        "spectrum was ingested. No default was substituted.", noReaderNote }));
    EXPECT_FALSE (box.masterErb.spectrum.present);
    EXPECT_TRUE (box.masterErb.masterActiveRmsValid);
}

//==============================================================================
TEST (ProductDataSource, MaskingAndBuildupAreFiledWithTheDefaultCalibrationsAndTheGenreLimits)
{
    SourceRig rig (false);
    rig.publishMaster (masterRecord (0));
    // Set before the ingest, because the upper limits checked below are those of the processor's
    // genre at that time.
    rig.processor.setGenre ("Techno");

    MaskingEvent masking;
    masking.maskerSlot = 2;
    masking.targetSlot = 5;
    masking.present = true;
    BuildupEvent buildup;
    buildup.bandStartHz = 100.0f;
    buildup.bandEndHz = 250.0f;
    // Analyze restarts the cross-channel analysis; the pump publishes the capture's events after it.
    rig.processor.beginCaptureGeneration();
    tonvo::test::ProcessorTestAccess::publishCrossChannelEvents (rig.processor, { masking, masking }, { buildup });

    std::vector<std::string> notes;
    const auto box = rig.ingest (notes);
    const auto& r = box.relationships;

    // Two equal masking events go in and two come out, so duplicates are not merged on the way to
    // the box.
    ASSERT_EQ (r.maskingEvents.size(), 2u);
    EXPECT_EQ (r.maskingEvents[1].targetSlot, 5);
    ASSERT_EQ (r.buildupEvents.size(), 1u);
    EXPECT_EQ (r.buildupEvents[0].bandEndHz, 250.0f);
    EXPECT_TRUE (r.maskingPresent);
    EXPECT_TRUE (r.buildupPresent);
    EXPECT_EQ (r.generation, 1);
    EXPECT_TRUE (r.hasGeneration);

    const auto& m = r.maskingCalibration;
    // The fields are gathered into one list so that a single comparison covers the whole
    // calibration; the order on the left must follow the numbers on the right.
    EXPECT_EQ ((std::vector<float> { m.spreadUpDbPerErb, m.spreadDownDbPerErb, m.smrDb, m.salienceWithinDb,
                                     m.targetActiveWithinDb, m.audibleFloorDb, m.fractionRisk, m.fractionActionable,
                                     m.fractionSevere, m.marginSevereDb, m.marginOverlapDb, (float) m.minActiveFrames,
                                     m.reductionMarginDb }),
               (std::vector<float> { -10.0f, -25.0f, 4.0f, 12.0f, 25.0f, -70.0f, 0.2f, 0.4f, 0.65f, -6.0f, 6.0f, 12.0f, 1.0f }));

    const auto& b = r.buildupCalibration;
    EXPECT_EQ ((std::vector<float> { b.masterActiveWithinDb, b.materialContributionFrac, b.singleSourceDominanceFrac,
                                     b.excessThresholdDb, b.fractionRisk, b.fractionActionable, b.fractionCritical,
                                     b.criticalExcessDb, (float) b.minBandsForBroad, b.transientPeakOverMedianDb,
                                     (float) b.minActiveFrames }),
               (std::vector<float> { 40.0f, 0.15f, 0.6f, 1.5f, 0.25f, 0.45f, 0.7f, 6.0f, 3.0f, 8.0f, 12.0f }));

    // Each ERB band takes the upper edge of the named band holding its centre on the
    // ERB-rate scale: sub, 4 x mud, 4 x box, 8 x mid, 8 x presence, 3 x harsh, 6 x air.
    constexpr int namedBandOf[34] = { 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3,
                                      4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 6, 6, 6, 6, 6, 6 };
    // The expected limits are read from the store itself, so the loop below tests which named band
    // each ERB band takes, whatever the tolerance numbers are.
    const auto techno = GenreToleranceStore::instance().bandTolerances ("Techno", "master");
    ASSERT_TRUE (r.genreUpperPresent);

    for (int i = 0; i < 34; ++i)
    {
        // Checked before the limit is compared, since the maximum of an invalid band would mean
        // nothing. As an example, ERB band 5 maps to named band 2, box.
        ASSERT_TRUE (techno.bands[(size_t) namedBandOf[i]].valid);
        EXPECT_EQ (r.genreUpperDb[(size_t) i], techno.bands[(size_t) namedBandOf[i]].max) << "ERB band " << i;
    }

    EXPECT_EQ (notes, (std::vector<std::string> { masterErbNote, noReaderNote }));
}

TEST (ProductDataSource, ReferencesAreFiledMeasuredUnmeasuredOrNotAtAll)
{
    SourceRig rig (false);
    rig.publishMaster (masterRecord (0));

    tonvo::test::ProcessorTestAccess::editSlots (rig.processor.sources(), [] (auto&, auto& references)
    {
        auto& measured = references[0];
        // The two bytes c3 a9 form one accented letter in UTF-8. The path has to come back from
        // juce::String with the same bytes.
        measured.filePath = juce::String::fromUTF8 ("/music/Caf\xc3\xa9.wav");
        measured.note = "the target";
        measured.retainedResult.validityFlags.validLoudness = 1;
        measured.retainedResult.integratedLufs = -8.5f;
        // This flag, which the restored reference below lacks, is what makes a loaded reference a
        // measured one.
        measured.retainedResultValid = true;

        // Restored from a project: a file, no retained measurement.
        auto& restored = references[1];
        restored.filePath = "/music/b.wav";
        restored.note = "older master";
    });

    std::vector<std::string> notes;
    const auto box = rig.ingest (notes);

    const auto& one = box.references[0];
    EXPECT_TRUE (one.loaded);
    EXPECT_TRUE (one.measured);
    EXPECT_EQ (one.path, "/music/Caf\xc3\xa9.wav");
    EXPECT_EQ (one.note, "the target");
    EXPECT_EQ (one.source.scalars[slotIntegratedLufs].value, -8.5f);
    EXPECT_EQ (one.source.provenance, Provenance::referenceFileV2);

    const auto& two = box.references[1];
    EXPECT_TRUE (two.loaded);
    EXPECT_FALSE (two.measured);
    EXPECT_EQ (two.path, "/music/b.wav");
    EXPECT_EQ (two.note, "older master");
    EXPECT_EQ (two.source.unmeasuredReason, unmeasuredReason);
    EXPECT_EQ (two.source.provenance, Provenance::referenceUnmeasured);

    // The third reference has no path, so it is left out altogether: neither loaded nor given a
    // reason.
    EXPECT_FALSE (box.references[2].loaded);
    EXPECT_EQ (notes, (std::vector<std::string> { masterErbNote, noReaderNote }));   // the reason travels in the box
}

TEST (ProductDataSource, ASealedBoxRefusesEveryWriteAndTheIngestGoesOn)
{
    SourceRig rig;
    rig.publishMaster (masterRecord (0));
    rig.slot (1).publish ("Keys", 0, startMs);
    rig.slot (4).publish ("Pad", 0, startMs);

    tonvo::test::ProcessorTestAccess::editSlots (rig.processor.sources(), [] (auto&, auto& references)
    {
        references[0].filePath = "/music/a.wav";
        references[0].retainedResultValid = true;
        references[2].filePath = "/music/c.wav";
    });

    EvidenceBox box;
    // Sealed before the ingest, so even the first write is refused.
    box.seal();
    std::vector<std::string> notes;
    rig.source.ingest (box, notes);

    const std::string refused = " was called on a sealed box -- the write was refused";
    // One entry for each write attempted, in the order of the ingest: master, ERB, the Readers in
    // slots 1 and 4, masking, buildup, the measured reference and the unmeasured one. The empty
    // reference between them attempts no write. Masking and buildup are attempted although this
    // case published no events.
    EXPECT_EQ (box.sealViolations, (std::vector<std::string> {
        "ingestMasterRealtime" + refused, "ingestMasterErb" + refused, "ingestReaderWire" + refused,
        "ingestReaderWire" + refused, "ingestMasking" + refused, "ingestBuildup" + refused,
        "ingestReference" + refused, "ingestReferenceUnmeasured" + refused }));
    // Refused writes are recorded in the box and not in the notes, which read as they would for an
    // open box.
    EXPECT_EQ (notes, (std::vector<std::string> { masterErbNote }));
    EXPECT_FALSE (box.chipPresent (2));
}

//==============================================================================
TEST (ProductDataSource, TracingLogsProducerTransportAndBoxRecordsInTheirOrders)
{
    SourceRig rig;
    // Two captures are begun so that generation 1 is a real earlier take, which chip 9 can still
    // carry.
    rig.processor.beginCaptureGeneration();
    rig.processor.beginCaptureGeneration();                  // generation 2
    rig.publishMaster (masterRecord (2));                    // integrated loudness not asserted
    rig.slot (3).publish ("Bass", 2, startMs);               // chip 4: gated in
    rig.slot (8).publish ("Old take", 1, startMs);           // chip 9: an older generation
    // Taken after the publication and before the ingest. Reading a slot does not change its
    // sequence, so the trace must show this same number.
    const auto sequence = rig.slot (3).slot.summary_seq.load();
    // Tracing starts only after the set-up, so the lines compared below come from the ingest
    // alone.
    enableTracing();

    std::vector<std::string> notes;
    const auto box = rig.ingest (notes);
    const auto records = drainTrace();

    std::vector<std::string> lines;

    // Each record becomes one line: hop, generation, stamp, source, metric, unit, value, sequence,
    // decimals and the printed text in brackets. A single comparison then covers both the contents
    // and the order of the records.
    for (const auto& r : records)
        lines.push_back (std::string (traceHopName (r.getHop())) + " " + std::to_string (r.generation) + " "
                         + std::to_string (r.stamp) + " " + std::string (r.sourceText()) + " "
                         + std::string (r.metricText()) + " " + std::string (r.unitText()) + " "
                         + tonvo::platform::NumberText::g17 (r.value) + " " + std::to_string (r.sequence) + " "
                         + std::to_string (r.decimals) + " [" + std::string (r.printedText()) + "]");

    const auto seq = std::to_string (sequence);
    // The chip levels follow from the slot index: chip 4 is slot 3, so -20 - 3 = -23 LUFS, -3 - 3
    // = -6 dBFS peak and -18 - 3 = -21 dBFS RMS. Chip 9 is slot 8 and gives -28, -11 and -26.
    EXPECT_EQ (lines, (std::vector<std::string> {
        // The master's producer stage: true peak second, integrated loudness left out.
        "PRODUCER 2 2 master true_peak_db dBTP -1.25 0 -1 []",
        "PRODUCER 2 2 master sample_peak_db dBFS -1.5 0 -1 []",
        "PRODUCER 2 2 master active_rms_db dBFS -12.25 0 -1 []",
        "PRODUCER 2 2 master noise_floor_db dBFS -80.5 0 -1 []",
        "PRODUCER 2 2 master spectral_slope_db_per_oct dB/oct -4.5 0 -1 []",
        "PRODUCER 2 2 master attack_time_ms ms 12.5 0 -1 []",
        "PRODUCER 2 2 master stereo_correlation -1..1 0.75 0 -1 []",
        "BOX 2 2 master sample_peak_db dBFS -1.5 0 -1 []",
        "BOX 2 2 master active_rms_db dBFS -12.25 0 -1 []",
        "BOX 2 2 master true_peak_db dBTP -1.25 0 -1 []",
        "BOX 2 2 master noise_floor_db dBFS -80.5 0 -1 []",
        "BOX 2 2 master spectral_slope_db_per_oct dB/oct -4.5 0 -1 []",
        "BOX 2 2 master attack_time_ms ms 12.5 0 -1 []",
        "BOX 2 2 master stereo_correlation -1..1 0.75 0 -1 []",
        // Chip 4, with the sequence of its read.
        "TRANSPORT_READ 2 0 chip:4 integrated_lufs LUFS -23 " + seq + " -1 []",
        "TRANSPORT_READ 2 0 chip:4 sample_peak_db dBFS -6 " + seq + " -1 []",
        "TRANSPORT_READ 2 0 chip:4 active_rms_db dBFS -21 " + seq + " -1 []",
        "TRANSPORT_READ 2 0 chip:4 stereo_correlation -1..1 0.5 " + seq + " -1 []",
        "BOX 2 2 chip:4 integrated_lufs LUFS -23 0 -1 []",
        "BOX 2 2 chip:4 sample_peak_db dBFS -6 0 -1 []",
        "BOX 2 2 chip:4 active_rms_db dBFS -21 0 -1 []",
        "BOX 2 2 chip:4 stereo_correlation -1..1 0.5 0 -1 []",
        // Chip 9 is read and filed, but no gated read of it passes.
        "TRANSPORT_READ 1 0 chip:9 integrated_lufs LUFS -28 " + std::to_string (rig.slot (8).slot.summary_seq.load()) + " -1 []",
        "TRANSPORT_READ 1 0 chip:9 sample_peak_db dBFS -11 " + std::to_string (rig.slot (8).slot.summary_seq.load()) + " -1 []",
        "TRANSPORT_READ 1 0 chip:9 active_rms_db dBFS -26 " + std::to_string (rig.slot (8).slot.summary_seq.load()) + " -1 []",
        "TRANSPORT_READ 1 0 chip:9 stereo_correlation -1..1 0.5 " + std::to_string (rig.slot (8).slot.summary_seq.load()) + " -1 []",
    }));
    // An older generation keeps a chip from passing its gate but not from being filed.
    EXPECT_TRUE (box.chipPresent (9));
}

TEST (ProductDataSource, TracingOffLogsNothing)
{
    SourceRig rig;
    rig.publishMaster (masterRecord (0));
    rig.slot (3).publish ("Bass", 0, startMs);
    enableTracing();
    // The ring is emptied and set up as in the case above and then switched off, so the switch
    // alone accounts for the silence.
    traceRing().setEnabled (false);

    std::vector<std::string> notes;
    rig.ingest (notes);

    EXPECT_TRUE (drainTrace().empty());
    // An empty drain could also mean that records were written and not yet ready; a write count of
    // 0 rules that out.
    EXPECT_EQ (traceRing().getWriteCount(), 0u);
}

//==============================================================================
TEST (ProductDataSource, TheMasterConfidenceProbeWritesItsHeaderOnceAndALinePerIngest)
{
    SourceRig rig (false);
    // Generation 3 while the processor is still at 0, so the probe's gen and captureId columns can
    // only come from the record itself.
    auto record = masterRecord (3);
    rig.publishMaster (record);
    ::setenv ("TONVO_D1_PROBE", "1", 1);

    std::vector<std::string> notes;
    rig.ingest (notes);

    {
        // Held in a scope of its own, so the store is released before the case publishes its next
        // record.
        const tonvo::platform::SequencedDoubleBuffer<RealtimeSnapshot>::HeldWrite torn (tonvo::test::ProcessorTestAccess::masterSnapshotStore (rig.processor));
        rig.ingest (notes);
    }

    record.confidenceReasonMask = 0;
    record.lowConfidence = false;
    // Only the flag is cleared and lra keeps its 6.5, so the last row shows validLra 0 beside
    // 6.500: the probe writes the value whether or not it is asserted.
    record.validityFlags.validLra = 0;
    rig.publishMaster (record);
    rig.ingest (notes);

    std::istringstream lines (readFile (probeFile()));
    std::vector<std::string> header, rows;

    // The first eight lines are taken as the header and the rest as rows, so a header written
    // again by a later ingest would break the row count below.
    for (std::string line; std::getline (lines, line);)
        (header.size() < 8 ? header : rows).push_back (line);

    EXPECT_EQ (header, (std::vector<std::string> {
        "# TONVO D1 PROBE -- RealtimeSnapshot as produced, read immediately",
        "# before ingestMasterRealtime. Appended, one line per capture.",
        "# lowConfidence and confidenceReasonMask are written by buildSnapshot()",
        "# and NOT by refreshLiveSnapshot(); this file is how we find out what",
        "# actually arrives. confidenceNote is absent by construction --",
        "# RealtimeSnapshot carries no strings -- and is derived from the mask.",
        "# mask bits: 1 truncated  2 lraPartial  4 under2s  8 mostlySilent  16 fewFrames",
        "utc\tgen\tcaptureId\tdurSec\tsamples\tchannels\tspecFrames\tsilenceRatio\tvalidLra\tlra\tlowConfidence\tmask\tmaskDecoded" }));
    // Three ingests give three rows; the torn one gets a row too.
    ASSERT_EQ (rows.size(), 3u);

    // Each line starts with the time in milliseconds since 1970; the rest is fixed.
    const auto afterTime = [] (const std::string& row)
    {
        const auto tab = row.find ('\t');
        // The lower bound also catches a time written in seconds, which would be a thousand times
        // smaller.
        const auto utc = tonvo::platform::NumberText::parseInteger (row.substr (0, tab));
        EXPECT_TRUE (utc.has_value() && *utc > 1600000000000LL) << row;
        return row.substr (tab);
    };

    // The mask 5 is 1 + 4, hence the two names. Durations and lra carry three decimals and the
    // silence ratio four.
    EXPECT_EQ (afterTime (rows[0]), "\t3\t3\t12.500\t600000\t2\t146\t0.2500\t1\t6.500\t1\t5\ttruncated|under2s");
    // Dashes fill the columns that have no value, so a torn row has as many fields as the header.
    EXPECT_EQ (afterTime (rows[1]), "\tTORN\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\tseqlock read failed");
    EXPECT_EQ (afterTime (rows[2]), "\t3\t3\t12.500\t600000\t2\t146\t0.2500\t0\t6.500\t0\t0\tnone");
    EXPECT_EQ (readFile (probeFile()).find ('\r'), std::string::npos);
}

TEST (ProductDataSource, TheMasterConfidenceProbeNeedsExactlyOneAndAnApplicationDataFolder)
{
    SourceRig rig (false);
    rig.publishMaster (masterRecord (0));
    std::vector<std::string> notes;

    ::setenv ("TONVO_D1_PROBE", "true", 1);
    // Any text other than 1 leaves the probe off, even one that reads as a yes.
    rig.ingest (notes);
    EXPECT_FALSE (std::filesystem::exists (probeFile()));

    // No folder can be made: the probe is skipped, and nothing lands in the working folder.
    const auto blocker = tonvo::test::TestSandbox::caseFolder() / "not-a-folder";
    // An ordinary file stands where a folder would be needed, so creating config beneath it must
    // fail. The temporary stream closes at the end of this statement, leaving the file complete.
    std::ofstream (blocker) << "x";
    const auto work = tonvo::test::TestSandbox::caseFolder() / "work";
    std::filesystem::create_directories (work);
    const auto previous = std::filesystem::current_path();
    // Moves into an empty folder, so a probe that fell back to a relative path would leave a file
    // there to be found.
    std::filesystem::current_path (work);

    ::setenv ("TONVO_D1_PROBE", "1", 1);
    ::setenv ("XDG_CONFIG_HOME", (blocker / "config").c_str(), 1);
    rig.ingest (notes);

    // The working folder belongs to the whole process, so it is put back before the checks and
    // later cases start where they should.
    std::filesystem::current_path (previous);
    EXPECT_TRUE (std::filesystem::is_empty (work));
    EXPECT_FALSE (std::filesystem::exists (probeFile()));
}

TEST (ProductDataSource, ItsToleranceProviderIsInitialisedOverTheProcessWideStore)
{
    SourceRig rig (false);
    const auto& provider = rig.source.toleranceProvider();

    // Without initialise a known key would read with the default of 1 decimal and no policy.
    EXPECT_EQ (provider.decimals ({ "Techno", "master", "decay_ms" }), 0);
    EXPECT_EQ (provider.decimals ({ "Techno", "master", "odd_even_ratio" }), 2);
    EXPECT_EQ (provider.characterPolicy ({ "Techno", "master", "lufs_integrated" }), CharacterPolicy::TOWARD_HIGH);

    const auto answer = provider.tolerance ({ "Techno", "master", "lufs_integrated" });
    // The range is compared with the store's own answer and not with fixed numbers, so the case
    // holds when the tolerance table changes.
    const auto store = GenreToleranceStore::instance().metricTolerance ("Techno", "master", "lufs_integrated");
    ASSERT_TRUE (answer.found);
    EXPECT_EQ (answer.min, store.range.min);
    EXPECT_EQ (answer.max, store.range.max);
}
