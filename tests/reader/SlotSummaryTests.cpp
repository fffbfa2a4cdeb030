/*
 * Checks how a measured Snapshot becomes a slot's summary and how that summary is shared between a
 * writer and its readers. writeSummaryFields stores the values, replacing unmeasured ones by fills
 * and packing the validity flags into a mask. SummaryPublication brackets such writes: it takes
 * the writer lock, makes the summary sequence odd, and on destruction makes it even and frees the
 * lock. readSummaryConsistently relies on that sequence to reject a copy made during a write. The
 * field tests call the writer without a publication, which works only because nobody else touches
 * their slot.
 */
#include "reader/SlotSummary.h"

#include "tests/reader/support/ScratchBlock.h"

#include <gtest/gtest.h>

using tonvo::reader::ChannelSlot;
using tonvo::reader::ErbRingRecord;

using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::ValidityFlags;

using tonvo::reader::SummaryPublication;

namespace
{
    constexpr std::uint64_t us = 0x5EED;

    // A live Snapshot whose every value differs from its default and its fill.
    MeasurementCoreV2::Snapshot measuredSnapshot()
    {
        // The validity flags are left at their default, all clear. A test that wants a gated value
        // to go out has to set its flag first.
        MeasurementCoreV2::Snapshot s;
        s.identity.captureId = 0;
        s.identity.generation = 12;
        s.sampleCount = 48000;
        s.durationSec = 1.0f;
        s.momentaryLufs = -11.0f;
        s.shortTermLufs = -12.0f;
        s.integratedLufs = -13.0f;
        s.samplePeakDb = -1.5f;
        s.activeRmsDb = -18.0f;
        s.attackTimeMs = 4.5f;
        s.lastAttackTimeMs = 3.5f;
        s.decayTimeMs = 120.0f;
        s.lastDecayTimeMs = 110.0f;
        s.pitchHz = 220.0f;
        s.pitchConfidence = 0.8f;
        s.pitchStabilityCents = 7.0f;
        s.pitchCoverage = 0.6f;
        s.thdPercent = 2.0f;
        s.oddEvenRatio = 3.0f;
        s.spectralFlatness = 0.3f;
        s.lra = 6.0f;
        s.resonance1Hz = 300.0f;
        s.resonance1Db = 6.0f;
        s.resonance1Q = 8.0f;
        s.resonance2Hz = 900.0f;
        s.resonance2Db = 5.0f;
        s.resonance2Q = 9.0f;
        s.wetnessTailDb = -30.0f;
        s.clipping = true;
        // One element past the start is set in each array, so a copy that moves only the first
        // element is noticed.
        s.bandFraction[6] = 0.25f;
        s.signalFingerprint[15] = 0.5f;
        s.bandCorrelation[3] = 0.4f;
        s.confidenceReasonMask = 16;
        s.lowConfidence = true;
        s.attackUsableCount = 4;
        s.spectralFrames = 9;
        s.numChannels = 2;
        return s;
    }

    void setAllFlags (ValidityFlags& flags, std::uint8_t value)
    {
        // The flags are changed as an array of bytes and rebuilt from it, so no flag has to be
        // named here.
        auto bytes = flags.bytes();
        bytes.fill (value);
        flags = ValidityFlags::fromBytes (bytes);
    }
}

TEST (SlotSummary, UnmeasuredValuesGoOutAsTheirFixedFills)
{
    auto slot = tonvo::test::makeZeroSlot();
    // The slot starts zeroed, so these words are dirtied first; otherwise the zeros expected below
    // would prove nothing about the writer.
    slot->reserved0BC.store (0xDEAD);
    slot->reserved150.store (0xBEEF);

    auto s = measuredSnapshot();
    // The braces give the transport epoch, the take's first sample and the ERB levels. Here the
    // start is unknown (-1) and there are no levels.
    tonvo::reader::writeSummaryFields (*slot, s, { 3, -1, nullptr });

    EXPECT_EQ (slot->validity_mask.load(), 0u);
    EXPECT_EQ (slot->momentary_lufs.load(), -120.0f);
    EXPECT_EQ (slot->short_term_lufs.load(), -120.0f);
    EXPECT_EQ (slot->integrated_lufs.load(), -120.0f);
    EXPECT_EQ (slot->attack_time_ms.load(), 0.0f);
    EXPECT_EQ (slot->last_attack_time_ms.load(), 0.0f);
    EXPECT_EQ (slot->decay_time_ms.load(), 0.0f);
    EXPECT_EQ (slot->last_decay_time_ms.load(), 0.0f);
    EXPECT_EQ (slot->pitch_hz.load(), 0.0f);
    EXPECT_EQ (slot->pitch_confidence.load(), 0.0f);
    EXPECT_EQ (slot->pitch_stability_cents.load(), 7.0f) << "not gated";
    EXPECT_EQ (slot->pitch_coverage.load(), 0.6f) << "not gated";
    EXPECT_EQ (slot->thd_percent.load(), 0.0f);
    // The fill depends on the field: 1 for this ratio, -120 for loudness, 0 for the other gated
    // values.
    EXPECT_EQ (slot->odd_even_ratio.load(), 1.0f);
    EXPECT_EQ (slot->spectral_flatness.load(), 0.0f);
    EXPECT_EQ (slot->lra.load(), 0.0f);
    EXPECT_EQ (slot->resonance1_hz.load(), 0.0f);
    EXPECT_EQ (slot->resonance2_q.load(), 0.0f);
    EXPECT_EQ (slot->wetness_tail_db.load(), 0.0f);
    EXPECT_EQ (slot->wetness_valid.load(), 0u);
    EXPECT_EQ (slot->sample_peak_db.load(), -1.5f) << "levels are written as they are";
    EXPECT_EQ (slot->clipping.load(), 1u);

    // Without ERB levels every band gets the floor value, and erb_valid tells a reader that they
    // were not measured.
    for (const auto& band : slot->erb_band_db)
        EXPECT_EQ (band.load(), -120.0f);

    EXPECT_EQ (slot->erb_valid.load(), 0u);
    EXPECT_EQ (slot->take_start_sample.load(), -1);
    // With an unknown start the end is unknown as well. Adding the sample count regardless would
    // give -1 + 48000 = 47999, which looks like a real position.
    EXPECT_EQ (slot->take_end_sample.load(), -1);
    EXPECT_EQ (slot->reserved0BC.load(), 0u);
    EXPECT_EQ (slot->reserved150.load(), 0u);
}

TEST (SlotSummary, MeasuredValuesGoOutWithTheirMaskAndTake)
{
    auto slot = tonvo::test::makeZeroSlot();
    auto s = measuredSnapshot();
    setAllFlags (s.validityFlags, 1);

    float erb[ErbRingRecord::bandCount];

    for (int band = 0; band < ErbRingRecord::bandCount; ++band)
        erb[band] = -50.0f + (float) band;

    tonvo::reader::writeSummaryFields (*slot, s, { 3, 96000, erb });

    // Twenty flags, one bit each: bits 0 to 19 set make 0xFFFFF.
    EXPECT_EQ (slot->validity_mask.load(), 0xFFFFFu);
    EXPECT_EQ (slot->momentary_lufs.load(), -11.0f);
    EXPECT_EQ (slot->short_term_lufs.load(), -12.0f);
    EXPECT_EQ (slot->integrated_lufs.load(), -13.0f);
    EXPECT_EQ (slot->attack_time_ms.load(), 4.5f);
    EXPECT_EQ (slot->last_attack_time_ms.load(), 3.5f);
    EXPECT_EQ (slot->decay_time_ms.load(), 120.0f);
    EXPECT_EQ (slot->last_decay_time_ms.load(), 110.0f);
    EXPECT_EQ (slot->pitch_hz.load(), 220.0f);
    EXPECT_EQ (slot->pitch_confidence.load(), 0.8f);
    EXPECT_EQ (slot->thd_percent.load(), 2.0f);
    EXPECT_EQ (slot->odd_even_ratio.load(), 3.0f);
    EXPECT_EQ (slot->spectral_flatness.load(), 0.3f);
    EXPECT_EQ (slot->lra.load(), 6.0f);
    EXPECT_EQ (slot->resonance1_hz.load(), 300.0f);
    EXPECT_EQ (slot->resonance1_q.load(), 8.0f);
    EXPECT_EQ (slot->resonance2_db.load(), 5.0f);
    EXPECT_EQ (slot->resonance2_q.load(), 9.0f);
    EXPECT_EQ (slot->wetness_tail_db.load(), -30.0f);
    EXPECT_EQ (slot->wetness_valid.load(), 1u);
    EXPECT_EQ (slot->erb_band_db[0].load(), -50.0f);
    EXPECT_EQ (slot->erb_band_db[33].load(), -17.0f);
    EXPECT_EQ (slot->erb_valid.load(), 1u);

    EXPECT_EQ (slot->analysis_generation.load(), 12u);
    EXPECT_EQ (slot->transport_epoch.load(), 3u);
    EXPECT_EQ (slot->take_start_sample.load(), 96000);
    // The end is the start plus the sample count, 144000, so it is the first sample after the
    // take.
    EXPECT_EQ (slot->take_end_sample.load(), 96000 + 48000);
    EXPECT_EQ (slot->sample_count.load(), 48000u);
    EXPECT_EQ (slot->capture_seconds.load(), 1.0f);
    EXPECT_EQ (slot->duration_sec.load(), 1.0f);
    EXPECT_EQ (slot->band_fraction[6].load(), 0.25f);
    EXPECT_EQ (slot->signal_fingerprint[15].load(), 0.5f);
    EXPECT_EQ (slot->band_correlation[3].load(), 0.4f);
    EXPECT_EQ (slot->confidence_reason_mask.load(), 16u);
    EXPECT_EQ (slot->low_confidence.load(), 1u);
    EXPECT_EQ (slot->attack_usable_count.load(), 4u);
    EXPECT_EQ (slot->spectral_frames.load(), 9u);
    EXPECT_EQ (slot->num_channels.load(), 2u);
}

TEST (SlotSummary, TheSwappedFlagBytesPackToTheirBits)
{
    auto slot = tonvo::test::makeZeroSlot();
    auto s = measuredSnapshot();

    s.validityFlags.validResonance2 = 1;
    tonvo::reader::writeSummaryFields (*slot, s, {});
    // Bit 19 alone, 2 to the power 19. The two resonances are gated separately, so the first one
    // still goes out as its fill.
    EXPECT_EQ (slot->validity_mask.load(), 524288u);
    EXPECT_EQ (slot->resonance2_hz.load(), 900.0f);
    EXPECT_EQ (slot->resonance1_hz.load(), 0.0f);

    s.validityFlags = {};
    s.validityFlags.validPerBandCorrelation = 1;
    tonvo::reader::writeSummaryFields (*slot, s, {});
    // Bit 18 alone. The slot still held bit 19 from the write before, so the mask must be
    // replaced, not combined with the old one.
    EXPECT_EQ (slot->validity_mask.load(), 262144u);
}

//==============================================================================
TEST (SummaryPublication, APublicationHoldsTheLockAndAnOddSequenceWhileItWrites)
{
    auto slot = tonvo::test::makeZeroSlot();
    slot->owner_id.store (us);
    slot->summary_seq.store (10);

    // The answer is the next even value, whether asked before opening (10 gives 12) or while the
    // publication is open (11 gives 12).
    EXPECT_EQ (tonvo::reader::nextPublicationSequence (*slot), 12u);

    {
        const SummaryPublication publication (*slot, us);
        ASSERT_TRUE (publication.isOpen());
        EXPECT_TRUE (publication.stillOwned());
        EXPECT_EQ (slot->writer_lock.load(), us);
        EXPECT_EQ (slot->summary_seq.load(), 11u);
        EXPECT_EQ (tonvo::reader::nextPublicationSequence (*slot), 12u);
    }

    EXPECT_EQ (slot->summary_seq.load(), 12u);
    EXPECT_EQ (slot->writer_lock.load(), 0u);
}

TEST (SummaryPublication, APublicationIsSkippedWhenTheLockIsTakenOrTheSlotIsNotOurs)
{
    auto slot = tonvo::test::makeZeroSlot();
    slot->summary_seq.store (4);

    slot->owner_id.store (us);
    slot->writer_lock.store (ChannelSlot::lockedForLease); // a release or reap at work
    {
        const SummaryPublication publication (*slot, us);
        EXPECT_FALSE (publication.isOpen());
        EXPECT_FALSE (publication.stillOwned());
    }
    // A publication that never got the lock must not free it when it is destroyed, or it would let
    // a second writer in beside the holder.
    EXPECT_EQ (slot->writer_lock.load(), ChannelSlot::lockedForLease);
    EXPECT_EQ (slot->summary_seq.load(), 4u);

    slot->writer_lock.store (0);
    slot->owner_id.store (0xD00D); // taken over between two blocks
    {
        const SummaryPublication publication (*slot, us);
        EXPECT_FALSE (publication.isOpen());
    }
    EXPECT_EQ (slot->writer_lock.load(), 0u) << "the lock is given back at once";
    // The sequence is untouched because ownership is checked before it is made odd; readers never
    // notice the attempt.
    EXPECT_EQ (slot->summary_seq.load(), 4u);

    slot->owner_id.store (us);
    {
        const SummaryPublication publication (*slot, us);
        ASSERT_TRUE (publication.isOpen());

        slot->owner_id.store (0xD00D); // reaped under our feet
        EXPECT_FALSE (publication.stillOwned());
    }
    // Losing the slot midway does not stop the close: the lock was still this writer's, so the
    // sequence goes 4, 5, 6 and the lock is freed. Code that writes for longer has to ask
    // stillOwned itself.
    EXPECT_EQ (slot->summary_seq.load(), 6u);
    EXPECT_EQ (slot->writer_lock.load(), 0u);
}

TEST (SummaryPublication, AWriterWhoseLockWasBrokenLeavesTheSequenceEven)
{
    auto slot = tonvo::test::makeZeroSlot();
    slot->owner_id.store (us);
    slot->summary_seq.store (6);

    {
        const SummaryPublication publication (*slot, us);
        ASSERT_TRUE (publication.isOpen());

        // The writer stalls inside its publication until a reap forces the lock, closes
        // the odd sequence and frees the slot; the next owner publishes once.
        slot->writer_lock.store (0);
        // Opening took the sequence from 6 to 7. This step makes it 8, and the next owner's
        // publication takes it to 9 and then 10.
        slot->summary_seq.fetchAdd (1);
        slot->owner_id.store (0x2222);

        {
            const SummaryPublication next (*slot, 0x2222);
            ASSERT_TRUE (next.isOpen());
            EXPECT_EQ (slot->summary_seq.load(), 9u);
        }

        EXPECT_EQ (slot->summary_seq.load(), 10u);
        EXPECT_FALSE (publication.stillOwned());
    }

    // The stalled writer's destructor has run by now and found the lock no longer its own. One
    // more increment would leave 11, and readers would refuse an idle slot.
    EXPECT_EQ (slot->summary_seq.load(), 10u) << "the stalled writer must not make it odd again";
    EXPECT_EQ (slot->writer_lock.load(), 0u);

    {
        const SummaryPublication later (*slot, 0x2222);
        // Had the sequence been left at 11, this publication would show an even 12 while still
        // writing, and readers would accept half-written fields.
        EXPECT_EQ (slot->summary_seq.load(), 11u) << "odd while writing, as it should be";
    }

    EXPECT_EQ (slot->summary_seq.load(), 12u);
}

TEST (SummaryPublication, OnlyACopyBetweenTwoEqualEvenSequencesIsAccepted)
{
    auto slot = tonvo::test::makeZeroSlot();
    slot->summary_seq.store (8);
    slot->integrated_lufs.store (-9.0f);

    float copied = 0.0f;
    std::uint32_t sequence = 0;
    int copies = 0;
    const auto copy = [&] (const ChannelSlot& s) { ++copies; copied = s.integrated_lufs.load(); };

    EXPECT_TRUE (tonvo::reader::readSummaryConsistently (*slot, copy, &sequence));
    EXPECT_EQ (copied, -9.0f);
    EXPECT_EQ (sequence, 8u);

    slot->summary_seq.store (9); // a writer inside its publication
    copies = 0;
    EXPECT_FALSE (tonvo::reader::readSummaryConsistently (*slot, copy, &sequence));
    // An odd sequence is refused before the callback runs, and the caller's sequence variable
    // keeps the 8 from the earlier success.
    EXPECT_EQ (copies, 0);
    EXPECT_EQ (sequence, 8u);

    slot->summary_seq.store (10); // a writer that publishes during every copy
    copies = 0;
    // Adding 2 keeps the sequence even, so only comparing the values before and after the copy can
    // catch this writer.
    const auto disturbed = [&] (const ChannelSlot& s) { ++copies; slot->summary_seq.fetchAdd (2); (void) s; };
    // The callback does run here although the result is false, so whatever it copied may be used
    // only after a true return.
    EXPECT_FALSE (tonvo::reader::readSummaryConsistently (*slot, disturbed, &sequence));
    EXPECT_EQ (copies, 4) << "four attempts, then the slot counts as unavailable";
}
