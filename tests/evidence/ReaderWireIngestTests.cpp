/*
 * Checks how EvidenceBox files a ReaderWireSnapshot as the evidence of one chip. Most tests start
 * from offsetTaggedWire, where each word holds its own byte offset, so a wrong value in the box
 * directly names the word it was read from. The tests then change one word of that wire, ingest it
 * and look at what moved: values, validity, basis or counts. Slots are counted from 0 and chips
 * from 1, so slot 4 is chip 5 throughout. Sealing comes last, because a sealed box refuses further
 * writes.
 */
#include "evidence/box/EvidenceBox.h"
#include "evidence/box/SourceWords.h"
#include "reader/ChannelSlotLayout.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

using tonvo::evidence::Basis;
using tonvo::evidence::BoxSlot;
using tonvo::evidence::BoxSource;
using tonvo::evidence::BoxVector;
using tonvo::evidence::EvidenceBox;
using tonvo::evidence::Provenance;
using tonvo::evidence::ReaderTransportStatus;
using tonvo::evidence::slotClipping;
using tonvo::evidence::slotLowConfidence;
using tonvo::evidence::slotPitchConfidence;
using tonvo::evidence::slotPitchCoverage;
using tonvo::evidence::slotPitchHz;
using tonvo::evidence::slotPitchStabilityCents;
using tonvo::evidence::slotSamplePeakDb;
using tonvo::evidence::slotTruePeakClip;
using tonvo::evidence::slotWetnessValid;
using tonvo::evidence::Tier;

using tonvo::reader::ChannelSlot;
using tonvo::reader::ChannelSlotHeader;

using tonvo::analyzer::ReaderWireSnapshot;
using tonvo::analyzer::SourceKind;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidPitch;

using namespace tonvo::evidence;

namespace
{
    // Stores an offset as the field's own type. The offsets checked below stay under 2^24, so a
    // float holds them exactly and the tests can compare with ==.
    template <typename T>
    void tag (T& field, std::size_t offset)
    {
        field = (T) offset;
    }

    // Overload for array fields, preferred over the plain one because it is more specialised. Each
    // element gets the offset of its own word, not that of the array: floats starting at 0x110
    // hold 0x110, 0x114, 0x118 and so on, which exposes a shifted or reordered copy.
    template <typename T, std::size_t N>
    void tag (std::array<T, N>& field, std::size_t offset)
    {
        // The step is the element size, so an array of 4-byte elements advances by 4, as
        // expectOffsets assumes.
        for (std::size_t i = 0; i < N; ++i)
            field[i] = (T) (offset + i * sizeof (T));
    }

    /** A wire copied from a fabricated slot in which every word holds its own offset in
        the shared block's slot layout: whatever a box slot reads names the word it was
        taken from. */
    ReaderWireSnapshot offsetTaggedWire()
    {
        // Starts from the wire's defaults; a field missing from the list below would keep its
        // default instead of an offset.
        ReaderWireSnapshot w;

       // One name serves for both the wire field and the slot member, so the two structs must
       // spell it alike or this does not compile. The macro is undefined right after the list to
       // keep it local.
       #define TONVO_TAG(field) tag (w.field, offsetof (ChannelSlot, field))
        // The order of these lines is irrelevant, since each value comes from offsetof and not
        // from a running count.
        TONVO_TAG (owner_id);              TONVO_TAG (heartbeat_ms);
        TONVO_TAG (momentary_lufs);        TONVO_TAG (integrated_lufs);        TONVO_TAG (short_term_lufs);
        TONVO_TAG (sample_peak_db);        TONVO_TAG (active_rms_db);          TONVO_TAG (crest_factor_db);
        TONVO_TAG (band_fraction);         TONVO_TAG (stereo_correlation);     TONVO_TAG (stereo_width);
        TONVO_TAG (clipping);              TONVO_TAG (summary_valid);          TONVO_TAG (publication_count);
        TONVO_TAG (sample_rate);           TONVO_TAG (validity_mask);          TONVO_TAG (analysis_generation);
        TONVO_TAG (transport_epoch);       TONVO_TAG (take_start_sample);      TONVO_TAG (take_end_sample);
        TONVO_TAG (signal_fingerprint);    TONVO_TAG (band_db);                TONVO_TAG (transient_index_db);
        TONVO_TAG (attack_time_ms);        TONVO_TAG (decay_time_ms);          TONVO_TAG (pitch_hz);
        TONVO_TAG (pitch_confidence);      TONVO_TAG (dynamic_range_variance); TONVO_TAG (thd_percent);
        TONVO_TAG (odd_even_ratio);        TONVO_TAG (spectral_flatness);      TONVO_TAG (lra);
        TONVO_TAG (capture_seconds);       TONVO_TAG (last_publication_ms);    TONVO_TAG (resonance1_hz);
        TONVO_TAG (resonance1_db);         TONVO_TAG (resonance2_hz);          TONVO_TAG (resonance2_db);
        TONVO_TAG (resonance1_q);          TONVO_TAG (resonance2_q);           TONVO_TAG (wetness_tail_db);
        TONVO_TAG (wetness_valid);         TONVO_TAG (erb_band_db);            TONVO_TAG (erb_valid);
        TONVO_TAG (true_peak_db);          TONVO_TAG (true_peak_clip);         TONVO_TAG (whole_rms_db);
        TONVO_TAG (short_term_level_range); TONVO_TAG (loudest_short_term_lufs); TONVO_TAG (quietest_short_term_lufs);
        TONVO_TAG (spectral_slope_db_per_oct); TONVO_TAG (sibilance_ratio);    TONVO_TAG (noise_floor_db);
        TONVO_TAG (silence_ratio);         TONVO_TAG (lr_imbalance_db);        TONVO_TAG (mono_fold_loss_db);
        TONVO_TAG (dc_offset);             TONVO_TAG (band_correlation);       TONVO_TAG (pitch_stability_cents);
        TONVO_TAG (pitch_coverage);        TONVO_TAG (num_channels);           TONVO_TAG (spectral_frames);
        TONVO_TAG (sample_count);          TONVO_TAG (duration_sec);           TONVO_TAG (low_confidence);
        TONVO_TAG (capture_id);            TONVO_TAG (confidence_reason_mask); TONVO_TAG (attack_usable_count);
        TONVO_TAG (attack_floor_limited_count); TONVO_TAG (last_attack_time_ms); TONVO_TAG (last_decay_time_ms);
        TONVO_TAG (transient_level_db);
       #undef TONVO_TAG

        // The reserved 8 bytes as two 4-byte words, each holding its offset as a float.
        const float halves[2] = { (float) offsetof (ChannelSlot, reserved150),
                                  (float) offsetof (ChannelSlot, reserved150) + 4.0f };
        // Stops the build if the reserved field is no longer exactly two floats wide, as the copy
        // below would then write past it or leave part of it unset.
        static_assert (sizeof (halves) == sizeof (w.reserved_after_flatness));
        // Copies the bytes because the field is not declared as two floats. Slots 39 and 40 are
        // expected to read these words as 336 (0x150) and 340 (0x154).
        std::memcpy (&w.reserved_after_flatness, halves, sizeof (halves));

        // Stamped by the reading side from the block header, not a slot word.
        w.wire_schema_version = ChannelSlotHeader::schemaVersion;
        // The finished wire is returned by value, so each test can alter its own copy.
        return w;
    }

    // The slot word each box slot is filed from, written down from the layout's table.
    constexpr int wordOfSlot[51] = {
        0x06C, 0x298, 0x070, 0x2A0, 0x060, 0x068, 0x064, 0x158, 0x2A4, 0x2A8,
        0x2AC, 0x074, 0x140, 0x12C, 0x130, 0x134, 0x2B0, 0x14C, 0x2B4, 0x2B8,
        0x2BC, 0x094, 0x098, 0x2C0, 0x2C4, 0x2C8, 0x138, 0x13C, 0x2DC, 0x2E0,
        0x144, 0x148, 0x1EC, 0x1F0, 0x1FC, 0x1F4, 0x1F8, 0x200, 0x204, 0x150,
        0x154, 0x0A8, 0x2E4, 0x2F0, 0x2F8, 0x15C, 0x2E8, 0x09C, 0x29C, 0x2FC,
        0x208,
    };

    // The last four slots, 47 to 50, are yes/no words. Any nonzero word is filed as 1, so they
    // cannot show their offset the way the other slots do.
    bool isFlagSlot (int slot) { return slot >= 47; }

    // A status with every listed field set to something recognisable. Each call builds an equal
    // value, so a test can ingest one and compare the stored status with another.
    ReaderTransportStatus freshLease()
    {
        ReaderTransportStatus t;
        t.slotActive = true;
        t.leaseFresh = true;
        t.audioFresh = true;
        t.ageMs = 12.5;
        t.lastPublicationMs = 99000;
        t.publicationCount = 41;
        return t;
    }

    // Expects consecutive 4-byte words from firstWord on. For bandFraction, starting at 0x078,
    // element 2 must read 0x078 + 8 = 0x080, which is 128.
    template <std::size_t N>
    void expectOffsets (const BoxVector<N>& v, int firstWord)
    {
        // N comes from the vector's type, so the whole vector is checked whatever its length.
        for (std::size_t i = 0; i < N; ++i)
            EXPECT_EQ (v.values[i], (float) (firstWord + 4 * (int) i)) << "element " << i;
    }

    // Slots 4 and 5 are instantaneous readings, not results of the capture, so their basis stays
    // the same whichever captureBasis is passed. All other slots and the five vectors must share
    // the given one.
    void expectBasisEverywhere (const BoxSource& chip, Basis captureBasis)
    {
        // Each mismatch is reported with its slot name, as the loop does not stop at the first.
        for (int slot = 0; slot < 51; ++slot)
            EXPECT_EQ (chip.scalars[(std::size_t) slot].basis,
                       slot == 4 || slot == 5 ? Basis::instantaneous : captureBasis) << slotName (slot);

        // The vectors carry a basis of their own, separate from the scalars, and have no
        // instantaneous exception.
        for (auto basis : { chip.bandFraction.basis, chip.bandDb.basis, chip.bandCorrelation.basis,
                            chip.erbBandDb.basis, chip.signalFingerprint.basis })
            EXPECT_EQ (basis, captureBasis);
    }
}

//==============================================================================
TEST (ReaderWireIngest, EverySlotReadsTheWordOfItsTable)
{
    // The box gets generation 184 because the tagged wire's analysis_generation holds its offset,
    // 0x0B8, which is 184. With any other number the basis check at the end would see unknown.
    EvidenceBox box;
    box.setCapture (0, 184);
    box.ingestReaderWire (4, offsetTaggedWire(), "Kick", freshLease());

    // Takes the chip number, one more than the slot passed to the ingest. ASSERT ends the test
    // here if nothing was filed, since the checks below would then only report defaults.
    ASSERT_TRUE (box.chipPresent (5));
    const auto& chip = box.chips[4];

    // Walks all 51 scalar slots; the trace names the slot in any failure.
    for (int slot = 0; slot < 51; ++slot)
    {
        SCOPED_TRACE (slotName (slot));
        const auto& s = chip.scalars[(std::size_t) slot];
        // Flag slots can only show that their word was nonzero. Which word each of them reads is
        // settled in the next test.
        EXPECT_EQ (s.value, isFlagSlot (slot) ? 1.0f : (float) wordOfSlot[slot]);
        EXPECT_TRUE (s.present);
        EXPECT_EQ (s.provenance, Provenance::readerWire);
        EXPECT_EQ (s.tier, slot == 13 || slot == 39 || slot == 40 ? Tier::diagnostic : Tier::evidence);
        // Compares the filed flag with the slot table's own answer, so the two cannot drift apart.
        EXPECT_EQ (s.ownValidity, slotHasOwnValidity (slot));

        // The tagged mask 0xB0 sets ValidBands, ValidDynamics and ValidStereo.
        const auto bit = slotInfo (slot).consumerBit;
        // A slot without a consumer bit is valid whatever the mask says, and so are slots 39 and
        // 40.
        const bool always = bit == 0 || slot == 39 || slot == 40;
        // 0xB0 has bits 4, 5 and 7 set. A slot that depends on bit 5 is therefore valid, while one
        // that depends on bit 6 is filed with its value but not valid.
        EXPECT_EQ (s.valid, always || (bit & 0xB0) != 0);
    }

    // Slot numbers do not follow the memory order here: slot 34 reads 0x1FC (508) and slot 35 the
    // earlier word 0x1F4 (500). Reading them in sequence would swap values, so the pair is pinned
    // in plain decimals as well.
    EXPECT_EQ (chip.scalars[34].value, 508.0f);
    EXPECT_EQ (chip.scalars[35].value, 500.0f);

    // The vectors are filed separately from the 51 scalars and checked element by element from
    // their first word.
    expectOffsets (chip.bandFraction, 0x078);
    expectOffsets (chip.bandDb, 0x110);
    expectOffsets (chip.bandCorrelation, 0x2CC);
    expectOffsets (chip.erbBandDb, 0x20C);
    expectOffsets (chip.signalFingerprint, 0x0D0);
    // Validity of the vectors has three sources: mask bits for the band vectors, a word of its own
    // for the ERB bands, and the content itself for the fingerprint.
    EXPECT_TRUE (chip.bandFraction.valid);
    EXPECT_TRUE (chip.bandDb.valid);
    EXPECT_FALSE (chip.bandCorrelation.valid);   // bit 18 is not in 0xB0
    EXPECT_TRUE (chip.erbBandDb.valid);          // the ERB valid word 0x294 is not 0
    // Valid because its elements are offsets from 0x0D0 upwards, so not all of them are 0.
    EXPECT_TRUE (chip.signalFingerprint.valid);

    // From here on the checks cover the chip's identity and bookkeeping, which are stored outside
    // the slots.
    EXPECT_EQ (chip.sourceKind, SourceKind::readerSlot);
    EXPECT_EQ (chip.chipNumber, 5);
    EXPECT_EQ (chip.readerSlot, 4);
    EXPECT_EQ (chip.sourceId, "chip:5");
    EXPECT_EQ (chip.displayName, "Kick");
    EXPECT_EQ (chip.readerOwnerId, 0x008u);
    EXPECT_EQ (chip.wireSchemaVersion, 18);
    EXPECT_EQ (chip.provenance, Provenance::readerWire);
    EXPECT_EQ (chip.transport, freshLease());
    // The mask is kept whole, so a consumer can still test bits that no slot depends on.
    EXPECT_EQ (chip.validityMask, 0x0B0u);
    EXPECT_EQ (chip.generation, 0x0B8);
    EXPECT_TRUE (chip.hasGeneration);
    EXPECT_EQ (chip.transportStartSample, 0x0C0);
    EXPECT_EQ (chip.transportEndSample, 0x0C8);
    // Offsets work as identifiers too: a nonzero capture id is what a present one looks like, and
    // hasCaptureId must agree.
    EXPECT_EQ (chip.captureId, 0x300u);
    EXPECT_TRUE (chip.hasCaptureId);
    EXPECT_FALSE (chip.captureIndependent);
    // This word and the two attack counts lie far beyond the others, at 0xB318 and up, so they
    // also show that the distant part of the slot is filed.
    EXPECT_EQ (chip.confidenceReasonMask, 0xB318u);
    EXPECT_TRUE (chip.hasConfidenceReasons);
    EXPECT_EQ (chip.attackUsableCount, 0xB31C);
    EXPECT_EQ (chip.attackFloorLimitedCount, 0xB320);
    // The same word, 0x2F0, also feeds scalar slot 43; here it is kept as a whole number, 752.
    EXPECT_EQ (chip.sampleCount, 0x2F0);
    EXPECT_TRUE (chip.hasSampleCount);
    // The low-confidence flag is set in this wire, yet ingest writes no explanatory text of its
    // own.
    EXPECT_TRUE (chip.confidenceNote.empty());
    EXPECT_TRUE (chip.unmeasuredReason.empty());

    // Generation 184 (0x0B8) is the box's.
    expectBasisEverywhere (chip, Basis::captureWindow);
}

// With every flag word nonzero, the table test sees 1 in all four flag slots and could not notice
// two of them being swapped.
TEST (ReaderWireIngest, EachFlagSlotReadsItsOwnWord)
{
    // Clearing one flag word at a time shows which slot it feeds.
    const std::pair<std::uint32_t ReaderWireSnapshot::*, BoxSlot> flags[] = {
        { &ReaderWireSnapshot::clipping,       slotClipping },
        { &ReaderWireSnapshot::true_peak_clip, slotTruePeakClip },
        { &ReaderWireSnapshot::low_confidence, slotLowConfidence },
        { &ReaderWireSnapshot::wetness_valid,  slotWetnessValid },
    };

    // Four rounds, one for each flag word, with four checks in each. In the first round
    // slotClipping must read 0 and the other three 1.
    for (const auto& [word, cleared] : flags)
    {
        // A fresh wire each round, so the word cleared in the previous round is set again.
        auto wire = offsetTaggedWire();
        // word is a pointer to a member, which lets one loop clear a different field each time.
        wire.*word = 0;

        EvidenceBox box;
        box.ingestReaderWire (0, wire, "", {});

        // Checking the other three as well catches a slot that reads two words or the wrong one.
        for (const auto& [otherWord, slot] : flags)
            EXPECT_EQ (box.chips[0].scalars[slot].value, slot == cleared ? 0.0f : 1.0f) << slotName (slot);
    }
}

// A chip counts as belonging to the box's capture only if both carry the same nonzero generation.
TEST (ReaderWireIngest, BasisDependsOnTheBoxGeneration)
{
    auto wire = offsetTaggedWire();
    // Replaces the tagged 184 with a small number that the boxes below can match or miss by one.
    wire.analysis_generation = 7;

    // Box at 8, wire at 7: the wire is one generation behind, so its values are kept but their
    // basis is unknown.
    EvidenceBox older;
    older.setCapture (0, 8);
    older.ingestReaderWire (0, wire, "Bass", freshLease());
    expectBasisEverywhere (older.chips[0], Basis::unknown);

    // The matching pair, 7 and 7, is the only one in this test that earns captureWindow.
    EvidenceBox current;
    current.setCapture (0, 7);
    current.ingestReaderWire (0, wire, "Bass", freshLease());
    expectBasisEverywhere (current.chips[0], Basis::captureWindow);

    // setCapture was never called on this box, so there is no generation to match, although the
    // wire has one.
    EvidenceBox unstamped;
    unstamped.ingestReaderWire (0, wire, "Bass", freshLease());
    expectBasisEverywhere (unstamped.chips[0], Basis::unknown);

    // A Reader that never adopted a generation matches nothing, not even an unstamped box.
    wire.analysis_generation = 0;
    // hasGeneration is false as well, so 0 is treated as no generation and not as the first one.
    EvidenceBox zero;
    zero.ingestReaderWire (0, wire, "Bass", freshLease());
    expectBasisEverywhere (zero.chips[0], Basis::unknown);
    EXPECT_FALSE (zero.chips[0].hasGeneration);
}

// A cleared validity bit withdraws the claim but not the number.
TEST (ReaderWireIngest, ValueWhoseBitIsClearIsFiledUnasserted)
{
    auto wire = offsetTaggedWire();
    // (1 << 20) - 1 sets bits 0 to 19, and the second term then clears the pitch bit alone.
    // Whatever turns up as unasserted below is therefore due to pitch.
    wire.validity_mask = ((1ull << 20) - 1) & ~(std::uint64_t) ValidPitch;

    EvidenceBox box;
    box.ingestReaderWire (2, wire, "Vox", freshLease());
    const auto& chip = box.chips[2];

    // Vectors compare element by element, so the order of the returned slots matters as well as
    // the set. The extra parentheses keep the commas in the braces from splitting the macro's
    // arguments.
    EXPECT_EQ (chip.unassertedSlots(), (std::vector<BoxSlot> { slotPitchHz, slotPitchConfidence,
                                                                slotPitchStabilityCents, slotPitchCoverage }));

    // The values are still the offsets of their words, so nothing was zeroed or replaced when the
    // bit was found clear.
    for (auto slot : { slotPitchHz, slotPitchConfidence, slotPitchStabilityCents, slotPitchCoverage })
        EXPECT_EQ (chip.scalars[slot].value, (float) wordOfSlot[slot]);   // filed, not repaired
}

// The fingerprint has to contain something to be asserted: its validity comes from looking at the
// elements.
TEST (ReaderWireIngest, FingerprintOfZerosIsCarriedButNotAsserted)
{
    auto wire = offsetTaggedWire();
    // Sets every element to 0 and leaves the rest of the wire as it was.
    wire.signal_fingerprint = {};

    EvidenceBox box;
    box.ingestReaderWire (0, wire, "", {});
    EXPECT_TRUE (box.chips[0].signalFingerprint.present);
    EXPECT_FALSE (box.chips[0].signalFingerprint.valid);

    // A tiny value in element 15 is enough, so the check must look past the first elements and
    // must not round small numbers to 0.
    wire.signal_fingerprint[15] = 1.0e-30f;
    // The same slot is filed again, and the earlier verdict must not stick.
    box.ingestReaderWire (0, wire, "", {});
    EXPECT_TRUE (box.chips[0].signalFingerprint.valid);
}

// -1 means the count was never read, which a consumer must be able to tell from a true count of 0.
TEST (ReaderWireIngest, UnreadAttackCountMeansNotCarried)
{
    auto wire = offsetTaggedWire();
    // All bits set marks the count as unread. The other count keeps its tagged 0xB31C, so a single
    // missing count is enough to make the provenance "not_carried".
    wire.attack_floor_limited_count = 0xFFFFFFFFu;

    EvidenceBox box;
    box.ingestReaderWire (0, wire, "", {});
    EXPECT_EQ (box.chips[0].attackFloorLimitedCount, -1);
    EXPECT_STREQ (attackProvenanceName (box.chips[0]), "not_carried");

    // A default wire (no tail read at all) carries neither count.
    box.ingestReaderWire (1, ReaderWireSnapshot {}, "", {});
    // Both are -1 and not 0: a wire that was never filled must not claim that no attacks were
    // found.
    EXPECT_EQ (box.chips[1].attackUsableCount, -1);
    EXPECT_EQ (box.chips[1].attackFloorLimitedCount, -1);
}

// The ERB bands have a valid word of their own in the wire, and clearing it is enough to withdraw
// them.
TEST (ReaderWireIngest, ErbValidWordDecidesTheErbAssertion)
{
    auto wire = offsetTaggedWire();
    // The validity mask is left untouched, so the change in the result can only come from this
    // word.
    wire.erb_valid = 0;

    EvidenceBox box;
    box.ingestReaderWire (0, wire, "", {});
    // present stays true because the bands did arrive; only the claim that they are valid is
    // dropped.
    EXPECT_TRUE (box.chips[0].erbBandDb.present);
    EXPECT_FALSE (box.chips[0].erbBandDb.valid);
    EXPECT_EQ (box.chips[0].erbBandDb.provenance, Provenance::readerWire);
}

// Filing a slot a second time must replace the chip and not merge into it, or old readings would
// survive beside new ones.
TEST (ReaderWireIngest, ReingestReplacesTheWholeChip)
{
    EvidenceBox box;
    box.ingestReaderWire (0, offsetTaggedWire(), "First", freshLease());

    // A default wire with just one mask bit set, so anything left from the tagged wire would stand
    // out.
    ReaderWireSnapshot plain;
    plain.validity_mask = ValidLevel;
    box.ingestReaderWire (0, plain, "Second", {});

    EXPECT_EQ (box.chips[0].displayName, "Second");
    // The second call passed a default status, so the fresh lease of the first one must be gone.
    EXPECT_EQ (box.chips[0].transport, ReaderTransportStatus {});
    // -70 is what the untouched second wire supplies; the first wire had filed an offset here,
    // which is a positive number.
    EXPECT_EQ (box.chips[0].scalars[slotSamplePeakDb].value, -70.0f);
    EXPECT_EQ (box.chips[0].validityMask, (std::uint64_t) ValidLevel);
}

// Two different ways of writing nothing: an index out of range is ignored silently, while a write
// to a sealed box is refused and recorded.
TEST (ReaderWireIngest, SlotsOutsideTheBlockAreIgnoredAndSealedBoxesRefuse)
{
    // The yardstick for an untouched box, compared as a whole so that a write to any chip shows.
    const EvidenceBox empty;

    // 32 is one of the limits of interest, -1 lies below the range and 1000 far above it. Each
    // gets a new box, so one stray write cannot hide another.
    for (int slot : { 32, -1, 1000 })
    {
        EvidenceBox box;
        box.ingestReaderWire (slot, offsetTaggedWire(), "X", freshLease());
        EXPECT_EQ (box.chips, empty.chips);
        EXPECT_EQ (box.chipPresentFlags, empty.chipPresentFlags);
        // An ignored index is not a seal violation while the box is still open.
        EXPECT_TRUE (box.sealViolations.empty());
    }

    // Slot 3 is filled before sealing, so the refused writes below have real content they could
    // damage.
    EvidenceBox box;
    box.ingestReaderWire (3, ReaderWireSnapshot {}, "Before", {});
    // A copy and not a reference; a reference would change along with the chip and make the later
    // comparison pass regardless.
    const auto before = box.chips[3];
    box.seal();

    // One call aims at the filled slot and two lie outside the range. All three must be refused,
    // which gives three identical lines.
    for (int slot : { 3, 32, -1 })
        box.ingestReaderWire (slot, offsetTaggedWire(), "After", freshLease());

    // The seal check comes first, so even the out-of-range calls leave their line.
    EXPECT_EQ (box.sealViolations, (std::vector<std::string> (3, "ingestReaderWire was called on a sealed box -- the write was refused")));
    // The whole chip must equal its copy, so not even the name "After" may have got in.
    EXPECT_EQ (box.chips[3], before);
    EXPECT_TRUE (box.chipPresent (4));
    EXPECT_FALSE (box.chipPresent (5));
}
