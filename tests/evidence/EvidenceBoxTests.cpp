/*
 * Checks the box that gathers measurements from the master, chips, references and event detectors,
 * and that refuses further writes once sealed. Data enters through setCapture and the ingest
 * methods and is read back from the public fields or through sourceForKey. The generation given to
 * setCapture is shared state: a master spectrum counts as belonging to the capture window just
 * when its own generation matches. Sealing turns later writes into lines in sealViolations, and
 * reset empties the box and opens it again. The helpers build filled boxes and compare whole
 * states, so a stray write anywhere they look is noticed.
 */
#include "evidence/box/EvidenceBox.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

using tonvo::evidence::Basis;
using tonvo::evidence::BoxReference;
using tonvo::evidence::BoxRelationships;
using tonvo::evidence::BoxScalar;
using tonvo::evidence::BoxSource;
using tonvo::evidence::ErbBandVector;
using tonvo::evidence::EvidenceBox;
using tonvo::evidence::Provenance;
using tonvo::evidence::slotIntegratedLufs;
using tonvo::evidence::slotSamplePeakDb;
using tonvo::evidence::slotSampleRate;
using tonvo::evidence::slotSecondsAccumulated;

using tonvo::analyzer::BuildupEvent;
using tonvo::analyzer::BuildupParams;
using tonvo::analyzer::MaskingEvent;
using tonvo::analyzer::MaskingParams;
using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::ReaderWireSnapshot;
using tonvo::analyzer::RealtimeSnapshot;
using tonvo::analyzer::SourceKind;

using namespace tonvo::evidence;

namespace
{
    // Refusal lines are the method's name followed by this text, so renaming an ingest method also
    // means changing the names expected in these tests.
    const std::string refusedSuffix = " was called on a sealed box -- the write was refused";

    // Carries an identity of its own, with zero capture id, zero generation and "ref.wav" as
    // source, so the reference tests can show that the box puts its own id and kind in place of
    // these. The loudness flag is set because a value without it would be stored but not marked
    // valid.
    MeasurementCoreV2::Snapshot measuredSnapshot()
    {
        MeasurementCoreV2::Snapshot s;
        s.identity.captureId = 0;
        s.identity.generation = 0;
        s.identity.sourceKind = 0;   // an offline analysis names itself an offline buffer
        s.identity.sourceId = "ref.wav";
        s.validityFlags.validLoudness = 1;
        s.integratedLufs = -9.5f;
        s.attackUsableCount = 4;
        s.attackFloorLimitedCount = 1;
        s.confidenceReasonMask = 4;
        s.confidenceNote = "capture under 2 seconds";
        s.sampleRate = 44100.0;
        return s;
    }

    // Slots count from 0 while chip numbers count from 1, so maskingEvent (0, 1) is chip 1 masking
    // chip 2.
    MaskingEvent maskingEvent (int masker, int target)
    {
        MaskingEvent e;
        e.maskerSlot = masker;
        e.targetSlot = target;
        e.present = true;
        return e;
    }

    // Fills the 34 bands with start, start + 1 and so on, which makes each band different: ramp
    // (-60) runs from -60 to -27. A shifted or swapped band would then fail the comparison, where
    // a constant fill would hide it.
    std::array<float, 34> ramp (float start)
    {
        std::array<float, 34> values;
        std::iota (values.begin(), values.end(), start);
        return values;
    }

    // Covers the calibration as well as the events, because a box that has taken in nothing must
    // still hold the detectors' default parameters.
    void expectDefaultRelationships (const BoxRelationships& r)
    {
        EXPECT_TRUE (r.maskingEvents.empty());
        EXPECT_TRUE (r.buildupEvents.empty());
        EXPECT_FALSE (r.maskingPresent);
        EXPECT_FALSE (r.buildupPresent);
        EXPECT_FALSE (r.genreUpperPresent);
        EXPECT_EQ (r.genreUpperDb, (std::array<float, 34> {}));
        EXPECT_EQ (r.generation, 0);
        EXPECT_FALSE (r.hasGeneration);

        // The limits are gathered into one vector so that a single comparison covers them all; the
        // order here must match the expected list below. The integer limit is cast because a
        // braced list of floats does not accept a narrowing int variable.
        const auto& m = r.maskingCalibration;
        const std::vector<float> masking { m.spreadUpDbPerErb, m.spreadDownDbPerErb, m.smrDb, m.salienceWithinDb,
                                           m.targetActiveWithinDb, m.audibleFloorDb, m.fractionRisk, m.fractionActionable,
                                           m.fractionSevere, m.marginSevereDb, m.marginOverlapDb,
                                           (float) m.minActiveFrames, m.reductionMarginDb };
        EXPECT_EQ (masking, (std::vector<float> { -10, -25, 4, 12, 25, -70, 0.2f, 0.4f, 0.65f, -6, 6, 12, 1.0f }));

        const auto& b = r.buildupCalibration;
        const std::vector<float> buildup { b.masterActiveWithinDb, b.materialContributionFrac, b.singleSourceDominanceFrac,
                                           b.excessThresholdDb, b.fractionRisk, b.fractionActionable, b.fractionCritical,
                                           b.criticalExcessDb, (float) b.minBandsForBroad, b.transientPeakOverMedianDb,
                                           (float) b.minActiveFrames };
        EXPECT_EQ (buildup, (std::vector<float> { 40, 0.15f, 0.6f, 1.5f, 0.25f, 0.45f, 0.7f, 6, 3, 8, 12 }));
    }

    // Used both for a new box and after reset, so the two states cannot drift apart. A field added
    // to the box should be added here too, or a reset that forgets it goes unnoticed.
    void expectResetState (const EvidenceBox& box)
    {
        EXPECT_EQ (box.master.sourceId, "master");
        EXPECT_EQ (box.master.sourceKind, SourceKind::masterBus);
        EXPECT_TRUE (box.master.displayName.empty());
        EXPECT_EQ (box.master.provenance, Provenance::none);
        EXPECT_EQ (box.master.countPresent(), 0);

        for (int n = 1; n <= 32; ++n)
        {
            // chipPresent takes the chip number, 1 to 32, while the array is indexed from 0, hence
            // n - 1 below.
            EXPECT_FALSE (box.chipPresent (n));
            EXPECT_EQ (box.chips[(std::size_t) n - 1], BoxSource {});
        }

        for (const auto& reference : box.references)
            EXPECT_EQ (reference, BoxReference {});

        expectDefaultRelationships (box.relationships);
        EXPECT_EQ (box.masterErb.spectrum, ErbBandVector {});
        EXPECT_EQ (box.masterErb.generation, 0);
        EXPECT_FALSE (box.masterErb.hasGeneration);
        EXPECT_EQ (box.capture.captureId, 0u);
        EXPECT_EQ (box.capture.generation, 0);
        EXPECT_FALSE (box.capture.hasCaptureId);
        EXPECT_FALSE (box.capture.hasGeneration);
        EXPECT_FALSE (box.sealed);
        EXPECT_TRUE (box.sealViolations.empty());
        // The master has its id from the start, yet the lookup returns null until something has
        // been ingested, so callers cannot mistake the empty master for a measured one.
        EXPECT_EQ (box.sourceForKey ("master"), nullptr);
    }

    /** A box with something in every part, for the seal tests. */
    EvidenceBox filledBox()
    {
        EvidenceBox box;
        // Comes first because the spectrum ingested below is judged against the box's generation;
        // both are 3, so it counts as part of the capture window.
        box.setCapture (11, 3);
        RealtimeSnapshot master;
        master.generation = 3;
        // Has to run before ingestMasterErb: it replaces the master source as a whole, and a
        // spectrum stored earlier would be gone from box.master.
        box.ingestMasterRealtime (master);
        const auto erb = ramp (-60.0f);
        box.ingestMasterErb (&erb, true, -18.0f, true, 3);
        // Takes a zero-based slot, so this fills chip 1.
        box.ingestReaderWire (0, ReaderWireSnapshot {}, "Kick", {});
        box.ingestMasking ({ maskingEvent (0, 1) }, MaskingParams {}, 3);
        box.ingestBuildup ({ BuildupEvent {} }, BuildupParams {}, &erb, 3);
        // References 1 and 2 are filled and 3 stays free, which lets the seal test write to 3 and
        // notice if it lands.
        box.ingestReference (1, measuredSnapshot(), "/music/ref.wav", "loud");
        box.ingestReferenceUnmeasured (2, "/music/old.wav", "", "no retained snapshot");
        return box;
    }

    /** Everything but the violation list, as a comparable picture. */
    struct BoxPicture
    {
        BoxSource master;
        std::array<BoxSource, 32> chips;
        std::array<bool, 32> present;
        std::array<BoxReference, 3> references;
        // Just the number of events is kept, so a refused write shows here when it would change
        // the count. The seal test picks its inputs to suit: two masking events against the one
        // stored, and no buildup events against one.
        std::size_t maskingEvents, buildupEvents;
        bool maskingPresent, buildupPresent, genreUpperPresent, relationshipGeneration;
        ErbBandVector masterErb;
        float masterRms;
        std::uint64_t captureId;
        std::int32_t generation;

        explicit BoxPicture (const EvidenceBox& b)
            : master (b.master), chips (b.chips), present (b.chipPresentFlags), references (b.references),
              maskingEvents (b.relationships.maskingEvents.size()), buildupEvents (b.relationships.buildupEvents.size()),
              maskingPresent (b.relationships.maskingPresent), buildupPresent (b.relationships.buildupPresent),
              genreUpperPresent (b.relationships.genreUpperPresent), relationshipGeneration (b.relationships.hasGeneration),
              masterErb (b.masterErb.spectrum), masterRms (b.masterErb.masterActiveRmsDb),
              captureId (b.capture.captureId), generation (b.capture.generation) {}

        // The defaulted comparison looks at the members above and nothing else, so a box field
        // that the seal must protect has to be copied into this struct as well.
        bool operator== (const BoxPicture&) const = default;
    };
}

//==============================================================================
TEST (EvidenceBox, ANewBoxIsReset)
{
    expectResetState (EvidenceBox {});
}

TEST (EvidenceBox, ResetEmptiesAndUnsealsAFilledBox)
{
    auto box = filledBox();
    box.seal();
    // This write is refused and leaves one line behind, which gives reset a violation list to
    // clear.
    box.setCapture (1, 1);
    ASSERT_EQ (box.sealViolations.size(), 1u);

    box.reset();
    expectResetState (box);

    // Shows that the seal is really lifted: the write takes effect instead of adding a violation.
    box.setCapture (5, 7);
    EXPECT_EQ (box.capture.generation, 7);
}

// Zero means "not given" for both numbers, so each flag tells whether its number is non-zero.
TEST (EvidenceBox, SetCaptureFlagsOnlyNonZeroValues)
{
    EvidenceBox box;
    box.setCapture (0, 0);
    EXPECT_FALSE (box.capture.hasCaptureId);
    EXPECT_FALSE (box.capture.hasGeneration);

    box.setCapture (5, 7);
    EXPECT_EQ (box.capture.captureId, 5u);
    EXPECT_EQ (box.capture.generation, 7);
    EXPECT_TRUE (box.capture.hasCaptureId);
    EXPECT_TRUE (box.capture.hasGeneration);

    // A generation counter past 2^31 keeps its bits.
    box.setCapture (1, -1);
    // The field is signed but the test is for non-zero, not for positive: -1 has all 32 bits set
    // and reads back as 4294967295 when cast to unsigned.
    EXPECT_TRUE (box.capture.hasGeneration);
    EXPECT_EQ ((std::uint32_t) box.capture.generation, 4294967295u);
}

TEST (EvidenceBox, SealedBoxRefusesEveryWriteWithOneLineEach)
{
    // Each entry pairs a method name with a call that would visibly change filledBox if it got
    // through: capture 99 against 11, slot 5 against the used slot 0, reference 3 against the free
    // place. A new write method needs a row here to be covered.
    const std::vector<std::pair<std::string, std::function<void (EvidenceBox&)>>> writes {
        { "setCapture",                [] (EvidenceBox& b) { b.setCapture (99, 99); } },
        { "ingestMasterRealtime",      [] (EvidenceBox& b) { b.ingestMasterRealtime (RealtimeSnapshot {}); } },
        { "ingestMasterErb",           [] (EvidenceBox& b) { const auto v = ramp (0); b.ingestMasterErb (&v, false, 0, false, 9); } },
        { "ingestReaderWire",          [] (EvidenceBox& b) { b.ingestReaderWire (5, ReaderWireSnapshot {}, "X", {}); } },
        { "ingestMasking",             [] (EvidenceBox& b) { b.ingestMasking ({ maskingEvent (1, 2), maskingEvent (2, 1) }, MaskingParams {}, 9); } },
        { "ingestBuildup",             [] (EvidenceBox& b) { b.ingestBuildup ({}, BuildupParams {}, nullptr, 9); } },
        { "ingestReference",           [] (EvidenceBox& b) { b.ingestReference (3, measuredSnapshot(), "p", "n"); } },
        { "ingestReferenceUnmeasured", [] (EvidenceBox& b) { b.ingestReferenceUnmeasured (3, "p", "n", "r"); } },
    };

    for (const auto& [name, write] : writes)
    {
        SCOPED_TRACE (name);
        // A fresh box for each write keeps the violation list down to this write's own line, so a
        // method that calls another sealed method inside would show up as two lines.
        auto box = filledBox();
        box.seal();
        // Taken after sealing and before the write, so any difference later comes from the refused
        // call.
        const BoxPicture before (box);

        write (box);
        EXPECT_EQ (box.sealViolations, (std::vector<std::string> { name + refusedSuffix }));
        EXPECT_TRUE (BoxPicture (box) == before);
        EXPECT_TRUE (box.sealed);

        // Repeated refusals are not merged: the same call a second time adds a second line.
        write (box);
        EXPECT_EQ (box.sealViolations.size(), 2u);
    }
}

TEST (EvidenceBox, RefusedMaskingIngestDropsTheEventsAndRecordsExactlyItsLine)
{
    EvidenceBox box;
    box.seal();
    box.ingestMasking ({ maskingEvent (0, 1) }, MaskingParams {}, 4);

    ASSERT_EQ (box.sealViolations.size(), 1u);
    EXPECT_EQ (box.sealViolations[0], "ingestMasking was called on a sealed box -- the write was refused");
    // The box was sealed while empty, so this also covers what BoxPicture leaves out, namely the
    // calibration and the generation number 4 that came with the call.
    expectDefaultRelationships (box.relationships);
}

TEST (EvidenceBox, ReferenceNumbersOutsideOneToThreeAreIgnoredAfterTheSealCheck)
{
    EvidenceBox box;

    // The three numbers lie just below the range, just above it and on the negative side. Using n
    // - 1 as an index unchecked would give -1, 3 and -2, all outside the three-element array.
    for (int n : { 0, 4, -1 })
    {
        box.ingestReference (n, measuredSnapshot(), "p", "n");
        box.ingestReferenceUnmeasured (n, "p", "n", "r");
    }

    expectResetState (box);

    // Once sealed, the same bad numbers do leave a line each, which fixes the order: the seal is
    // checked before the range. Swapped, a late write with a bad number would pass without trace.
    box.seal();
    box.ingestReference (4, measuredSnapshot(), "p", "n");
    box.ingestReferenceUnmeasured (0, "p", "n", "r");
    EXPECT_EQ (box.sealViolations, (std::vector<std::string> { "ingestReference" + refusedSuffix,
                                                                "ingestReferenceUnmeasured" + refusedSuffix }));
}

//==============================================================================
TEST (EvidenceBox, MasterRealtimeIngest)
{
    EvidenceBox box;
    box.setCapture (3, 3);
    const auto erb = ramp (-50.0f);
    // Stored before the realtime record on purpose, to show below that the two copies of the
    // spectrum part ways.
    box.ingestMasterErb (&erb, true, -20.0f, true, 3);

    RealtimeSnapshot record;
    record.captureId = 3;
    record.generation = 3;
    record.sourceKind = 3;
    record.validityFlags.validLoudness = 1;
    record.integratedLufs = -11.0f;
    box.ingestMasterRealtime (record);

    const auto& m = box.master;
    EXPECT_EQ (m.sourceId, "master");
    EXPECT_EQ (m.displayName, "Master");
    EXPECT_EQ (m.provenance, Provenance::masterCoreV2);
    EXPECT_FALSE (m.captureIndependent);
    EXPECT_EQ (m.generation, 3);
    EXPECT_EQ (m.scalars[slotIntegratedLufs].value, -11.0f);
    EXPECT_TRUE (m.scalars[slotIntegratedLufs].valid);
    // Validity follows the flag of each measurement group: just validLoudness was set, so the
    // sample peak stays invalid even though the record was taken in.
    EXPECT_FALSE (m.scalars[slotSamplePeakDb].valid);
    EXPECT_FALSE (m.erbBandDb.present);            // a fresh master has no ERB until it is stored again
    EXPECT_TRUE (box.masterErb.spectrum.present);   // the box's own copy stays
    // Compares addresses, not contents: the lookup hands out the box's own member, so the pointer
    // is good just as long as the box is.
    EXPECT_EQ (box.sourceForKey ("master"), &box.master);
}

TEST (EvidenceBox, MasterErbBasisFollowsTheBoxGeneration)
{
    const auto erb = ramp (-40.0f);

    EvidenceBox box;
    box.setCapture (1, 8);
    // Box and spectrum both carry generation 8, which is what earns the captureWindow basis.
    box.ingestMasterErb (&erb, true, -16.0f, true, 8);
    EXPECT_EQ (box.masterErb.spectrum.values, erb);
    EXPECT_EQ (box.masterErb.spectrum.basis, Basis::captureWindow);
    EXPECT_EQ (box.masterErb.spectrum.provenance, Provenance::masterCoreV2);
    // The spectrum is stored twice, in the box's masterErb and in the master source, and both
    // copies must be equal after an ingest.
    EXPECT_EQ (box.master.erbBandDb, box.masterErb.spectrum);
    EXPECT_EQ (box.masterErb.generation, 8);
    EXPECT_TRUE (box.masterErb.hasGeneration);
    EXPECT_EQ (box.masterErb.masterActiveRmsDb, -16.0f);
    EXPECT_TRUE (box.masterErb.masterActiveRmsValid);

    // Generation 7 against the box's 8 marks a spectrum from another capture: it is still stored,
    // but with an unknown basis. The false argument travels separately and clears valid.
    box.ingestMasterErb (&erb, false, -16.0f, false, 7);
    EXPECT_EQ (box.masterErb.spectrum.basis, Basis::unknown);
    EXPECT_FALSE (box.masterErb.spectrum.valid);

    EvidenceBox unstamped;
    // Box and spectrum generations are equal here, both 0, but zero stands for "none", so two
    // missing stamps must not count as a match.
    unstamped.ingestMasterErb (&erb, true, -16.0f, true, 0);
    EXPECT_EQ (unstamped.masterErb.spectrum.basis, Basis::unknown);
    EXPECT_FALSE (unstamped.masterErb.hasGeneration);

    // No accumulated spectrum: the vectors stay absent, the level is still taken.
    EvidenceBox silent;
    silent.setCapture (1, 8);
    // A null spectrum is allowed and skips just the vectors; level and generation are recorded all
    // the same.
    silent.ingestMasterErb (nullptr, false, -30.0f, true, 8);
    EXPECT_FALSE (silent.masterErb.spectrum.present);
    EXPECT_FALSE (silent.master.erbBandDb.present);
    EXPECT_EQ (silent.masterErb.masterActiveRmsDb, -30.0f);
    EXPECT_TRUE (silent.masterErb.hasGeneration);
}

TEST (EvidenceBox, RelationshipsShareOneGeneration)
{
    EvidenceBox box;
    const auto upper = ramp (1.0f);
    BuildupParams buildup;
    // Changed from the default 3 so that the check below proves the caller's parameters are
    // recorded, not the defaults.
    buildup.minBandsForBroad = 5;
    box.ingestBuildup ({ BuildupEvent {}, BuildupEvent {} }, buildup, &upper, 6);
    EXPECT_TRUE (box.relationships.buildupPresent);
    EXPECT_EQ (box.relationships.buildupEvents.size(), 2u);
    EXPECT_EQ (box.relationships.buildupCalibration.minBandsForBroad, 5);
    EXPECT_EQ (box.relationships.genreUpperDb, upper);
    EXPECT_TRUE (box.relationships.genreUpperPresent);
    EXPECT_TRUE (box.relationships.hasGeneration);

    // The family ingested last sets the generation, even to none.
    MaskingParams masking;
    masking.smrDb = 7.0f;
    // Masking arrives after buildup with generation 0, so the shared field goes from 6 back to 0
    // and the flag clears, although the buildup events from generation 6 are still in the box.
    box.ingestMasking ({ maskingEvent (0, 1) }, masking, 0);
    EXPECT_TRUE (box.relationships.maskingPresent);
    EXPECT_EQ (box.relationships.maskingCalibration.smrDb, 7.0f);
    EXPECT_EQ (box.relationships.generation, 0);
    EXPECT_FALSE (box.relationships.hasGeneration);

    // Without limits the recorded envelope stays.
    box.ingestBuildup ({}, BuildupParams {}, nullptr, 6);
    EXPECT_TRUE (box.relationships.buildupEvents.empty());
    EXPECT_EQ (box.relationships.genreUpperDb, upper);
    EXPECT_TRUE (box.relationships.genreUpperPresent);
    EXPECT_EQ (box.relationships.generation, 6);
}

TEST (EvidenceBox, MeasuredReference)
{
    EvidenceBox box;
    box.ingestReference (2, measuredSnapshot(), "/music/ref.wav", "the target sound");

    // Reference numbers start at 1, so number 2 lives at index 1; refNumber and refIndex below
    // keep both forms.
    const auto& r = box.references[1];
    EXPECT_TRUE (r.loaded);
    EXPECT_TRUE (r.measured);
    EXPECT_EQ (r.path, "/music/ref.wav");
    EXPECT_EQ (r.note, "the target sound");

    const auto& s = r.source;
    EXPECT_EQ (s.provenance, Provenance::referenceFileV2);
    EXPECT_TRUE (s.captureIndependent);
    EXPECT_EQ (s.sourceKind, SourceKind::referenceFile);
    EXPECT_EQ (s.refNumber, 2);
    EXPECT_EQ (s.refIndex, 1);
    EXPECT_EQ (s.sourceId, "ref:2");
    EXPECT_EQ (s.displayName, "Reference 2");
    EXPECT_EQ (s.confidenceNote, "capture under 2 seconds");
    EXPECT_EQ (s.confidenceReasonMask, 4u);
    EXPECT_EQ (s.scalars[slotIntegratedLufs].value, -9.5f);
    EXPECT_TRUE (s.scalars[slotIntegratedLufs].valid);
    // The snapshot holds the rate as a double and the scalar as a float. 44100 is a whole number
    // far below 2^24, so the conversion is exact and equality can be used.
    EXPECT_EQ (s.scalars[slotSampleRate].value, 44100.0f);
    EXPECT_EQ (s.attackUsableCount, 4);
    // The accumulated seconds checked below are among the values a snapshot does not supply, so
    // this count stays under the 51 slots that exist.
    EXPECT_EQ (s.countPresent(), 48);
    EXPECT_FALSE (s.scalars[slotSecondsAccumulated].present);

    // Starts at false so that the lookup has to set it.
    bool isReference = false;
    EXPECT_EQ (box.sourceForKey ("ref:2", &isReference), &s);
    EXPECT_TRUE (isReference);
}

TEST (EvidenceBox, UnmeasuredReferenceCarriesOnlyItsReason)
{
    EvidenceBox box;
    // Fills the same place with a measured reference first, so that any value, note or confidence
    // text left over from it would show up in the checks below.
    box.ingestReference (2, measuredSnapshot(), "/a.wav", "x");
    box.ingestReferenceUnmeasured (2, "/music/old.wav", "from the project", "no retained snapshot");

    const auto& r = box.references[1];
    EXPECT_TRUE (r.loaded);
    EXPECT_FALSE (r.measured);
    EXPECT_EQ (r.path, "/music/old.wav");
    EXPECT_EQ (r.note, "from the project");

    const auto& s = r.source;
    EXPECT_EQ (s.provenance, Provenance::referenceUnmeasured);
    EXPECT_TRUE (s.captureIndependent);
    EXPECT_EQ (s.sourceKind, SourceKind::referenceFile);
    EXPECT_EQ (s.sourceId, "ref:2");
    EXPECT_EQ (s.displayName, "Reference 2");
    EXPECT_EQ (s.unmeasuredReason, "no retained snapshot");
    EXPECT_TRUE (s.confidenceNote.empty());
    EXPECT_EQ (s.countPresent(), 0);
    EXPECT_FALSE (s.bandDb.present);

    for (int slot = 0; slot < 51; ++slot)
    {
        // A default scalar differs from the stored one just in ownValidity, which describes the
        // slot and not a measurement, so it has to be set even when nothing was measured.
        BoxScalar expected;
        expected.ownValidity = slotHasOwnValidity (slot);
        EXPECT_EQ (s.scalars[(std::size_t) slot], expected) << slotName (slot);
    }

    bool isReference = false;
    // The lookup gives no source because there are no values to read, but the flag still says the
    // key named a reference. A caller can thus tell an unmeasured reference from an unknown key.
    EXPECT_EQ (box.sourceForKey ("ref:2", &isReference), nullptr);
    EXPECT_TRUE (isReference);
}

//==============================================================================
TEST (EvidenceBox, SourcesByKey)
{
    EvidenceBox box;
    box.ingestReaderWire (6, ReaderWireSnapshot {}, "Snare", {});

    // Starts at true, the opposite of what a chip key should give, so the lookup must actively
    // write false.
    bool isReference = true;
    EXPECT_EQ (box.sourceForKey ("chip:", &isReference), nullptr);
    EXPECT_FALSE (isReference);
    EXPECT_EQ (box.sourceForKey ("chip:07"), &box.chips[6]);
    EXPECT_EQ (box.sourceForKey ("chip:7"), &box.chips[6]);
    EXPECT_EQ (box.sourceForKey ("chip: 7"), &box.chips[6]);     // read as atoi reads it
    // Parsing stops at the first character that is not a digit, so the trailing letters are
    // ignored and the number is 7.
    EXPECT_EQ (box.sourceForKey ("chip:7abc"), &box.chips[6]);
    EXPECT_EQ (box.sourceForKey ("chip:8"), nullptr);            // not present
    EXPECT_EQ (box.sourceForKey ("chip:0"), nullptr);
    EXPECT_EQ (box.sourceForKey ("chip:33"), nullptr);
    // The sign is read as part of the number, giving -7, which is out of range and not folded to
    // chip 7.
    EXPECT_EQ (box.sourceForKey ("chip:-7"), nullptr);
    // 4294967303 is 2^32 + 7, so keeping just the low 32 bits would find the chip that is present.
    // This key therefore tells clamping from wrapping.
    EXPECT_EQ (box.sourceForKey ("chip:4294967303"), nullptr);   // saturates instead of wrapping to 7
    EXPECT_EQ (box.sourceForKey ("chip:99999999999999999999999"), nullptr);
    // The prefix is matched with regard to case.
    EXPECT_EQ (box.sourceForKey ("Chip:7"), nullptr);
    EXPECT_EQ (box.sourceForKey (""), nullptr);
    EXPECT_EQ (box.sourceForKey ("master"), nullptr);            // not ingested

    EXPECT_EQ (box.sourceForKey ("ref:", &isReference), nullptr);
    // The bare prefix is enough to set the flag, before any number has been read.
    EXPECT_TRUE (isReference);
    EXPECT_EQ (box.sourceForKey ("ref:2", &isReference), nullptr);
    EXPECT_TRUE (isReference);
    EXPECT_EQ (box.sourceForKey ("ref:4294967298"), nullptr);
}

TEST (EvidenceBox, ChipPresenceByNumber)
{
    EvidenceBox box;
    box.ingestReaderWire (0, ReaderWireSnapshot {}, "", {});
    // Slots 0 and 31 are the two ends of the array and become chips 1 and 32, so an off-by-one in
    // either direction fails below.
    box.ingestReaderWire (31, ReaderWireSnapshot {}, "", {});

    EXPECT_TRUE (box.chipPresent (1));
    EXPECT_TRUE (box.chipPresent (32));
    EXPECT_FALSE (box.chipPresent (2));
    // Numbers outside 1 to 32 answer false instead of reaching the array, where 0 would mean index
    // -1 and 33 index 32.
    EXPECT_FALSE (box.chipPresent (0));
    EXPECT_FALSE (box.chipPresent (33));
    EXPECT_FALSE (box.chipPresent (-1));
}

TEST (EvidenceBox, MaskingEventsOfAChip)
{
    // An event belongs to a chip as masker or as target. Chip 1 is slot 0, found in events 0 and
    // 3; chip 3 is slot 2, found in events 1 and 2. The last event holds the largest int as
    // masker, where adding 1 to the slot would overflow, so the chip number has to be lowered by 1
    // instead.
    const std::vector<MaskingEvent> events { maskingEvent (0, 1), maskingEvent (2, 3), maskingEvent (1, 2),
                                             maskingEvent (4, 0), maskingEvent (0x7FFFFFFF, -1) };

    const auto chip1 = maskingEventsForChip (events, 1);
    ASSERT_EQ (chip1.size(), 2u);
    // The result holds references into the passed vector, in its order, so that vector must
    // outlive the result and must not be resized meanwhile.
    EXPECT_EQ (&chip1[0].get(), &events[0]);
    EXPECT_EQ (&chip1[1].get(), &events[3]);

    const auto chip3 = maskingEventsForChip (events, 3);
    ASSERT_EQ (chip3.size(), 2u);
    EXPECT_EQ (&chip3[0].get(), &events[1]);
    EXPECT_EQ (&chip3[1].get(), &events[2]);

    EXPECT_TRUE (maskingEventsForChip (events, 9).empty());
    // Chip number 0 is not rejected: it becomes slot -1 and matches the last event's target.
    EXPECT_EQ (maskingEventsForChip (events, 0).size(), 1u);   // target slot -1
}

TEST (EvidenceBox, CopiesAreIndependentValues)
{
    auto box = filledBox();
    box.seal();
    // Copied after sealing, so the seal is part of the value that must survive.
    const auto saved = box;

    // Empties the original; anything the copy shared with it would disappear from the checks
    // below.
    box.reset();
    EXPECT_TRUE (saved.sealed);
    EXPECT_EQ (saved.master.displayName, "Master");
    EXPECT_EQ (saved.relationships.maskingEvents.size(), 1u);
    EXPECT_TRUE (saved.chipPresent (1));
    EXPECT_TRUE (saved.sealViolations.empty());
}
