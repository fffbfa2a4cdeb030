/*
 * Checks how one source of the box is filled, counted and read. fillSourceFromRecord copies a
 * realtime record into the slots and vectors of a BoxSource and marks them as present, valid and
 * scoped; the counting methods sort slots by those marks, and readSourceVector hands out a vector
 * if it is present, asserted and measured over the capture window. Presence and validity are
 * separate marks throughout: a number can be carried without being asserted. The word functions
 * turn reason masks and attack counts into fixed names.
 */
#include "evidence/box/SourceFill.h"
#include "evidence/box/SourceVectorRead.h"
#include "evidence/box/SourceWords.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <string>
#include <vector>

using tonvo::evidence::Basis;
using tonvo::evidence::BoxScalar;
using tonvo::evidence::BoxSlot;
using tonvo::evidence::BoxSource;
using tonvo::evidence::BoxVector;
using tonvo::evidence::ErbBandVector;
using tonvo::evidence::Provenance;
using tonvo::evidence::ReaderTransportStatus;
using tonvo::evidence::slotClipping;
using tonvo::evidence::slotDelayTimeMs;
using tonvo::evidence::slotDelayWetDry;
using tonvo::evidence::slotDurationSec;
using tonvo::evidence::slotIntegratedLufs;
using tonvo::evidence::slotLowConfidence;
using tonvo::evidence::slotLra;
using tonvo::evidence::slotMomentaryLufs;
using tonvo::evidence::slotNumChannels;
using tonvo::evidence::slotPitchConfidence;
using tonvo::evidence::slotPitchCoverage;
using tonvo::evidence::slotPitchHz;
using tonvo::evidence::slotPitchStabilityCents;
using tonvo::evidence::slotResonance1Q;
using tonvo::evidence::slotResonance2Hz;
using tonvo::evidence::slotSampleCount;
using tonvo::evidence::slotSamplePeakDb;
using tonvo::evidence::slotSampleRate;
using tonvo::evidence::slotSecondsAccumulated;
using tonvo::evidence::slotSilenceRatio;
using tonvo::evidence::slotSpectralFrames;
using tonvo::evidence::slotTransientIndexDb;
using tonvo::evidence::slotTruePeakClip;
using tonvo::evidence::slotWetnessTailDb;
using tonvo::evidence::slotWetnessValid;
using tonvo::evidence::Tier;
using tonvo::evidence::VectorRead;

using tonvo::analyzer::RealtimeSnapshot;
using tonvo::analyzer::SourceKind;
using tonvo::analyzer::ValidAttack;
using tonvo::analyzer::ValidityFlags;

using namespace tonvo::evidence;

namespace
{
    // Turns the C strings into std::string so that lists compare by text; comparing const char*
    // would compare addresses.
    std::vector<std::string> words (const std::vector<const char*>& list)
    {
        return { list.begin(), list.end() };
    }

    /** A record whose every float field holds its own distinct value, so that each slot
        shows which field it was copied from. */
    RealtimeSnapshot taggedRecord()
    {
        RealtimeSnapshot r;
        r.captureId = 77;
        r.generation = 9;
        // Comes back as SourceKind::masterBus once the record has been copied into a source.
        r.sourceKind = 3;
        r.transportStartSample = 1000;
        r.transportEndSample = 49000;
        r.sampleRate = 44100.0;
        r.numChannels = 2;
        r.sampleCount = 48000;
        // Not what count and rate would give (48000 / 44100 is about 1.09), so a duration that was
        // derived instead of copied would show up.
        r.durationSec = 1.5f;

        // The order is that of the slot numbers: element i belongs to slot i, so slot 13 must
        // later read 1013 from transientIndexDb. A field added for a new slot has to go in at that
        // slot's position, or the record test compares slots with the wrong fields.
        float* fields[] = {
            &r.samplePeakDb, &r.truePeakDb, &r.activeRmsDb, &r.wholeRmsDb, &r.momentaryLufs,
            &r.shortTermLufs, &r.integratedLufs, &r.lra, &r.shortTermLevelRange,
            &r.loudestShortTermLufs, &r.quietestShortTermLufs, &r.crestFactorDb,
            &r.dynamicRangeVariance, &r.transientIndexDb, &r.attackTimeMs, &r.decayTimeMs,
            &r.spectralSlopeDbPerOct, &r.spectralFlatness, &r.sibilanceRatio, &r.noiseFloorDb,
            &r.silenceRatio, &r.stereoCorrelation, &r.stereoWidth, &r.lrImbalanceDb,
            &r.monoFoldLossDb, &r.dcOffset, &r.pitchHz, &r.pitchConfidence,
            &r.pitchStabilityCents, &r.pitchCoverage, &r.thdPercent, &r.oddEvenRatio,
            &r.resonance1Hz, &r.resonance1Db, &r.resonance1Q, &r.resonance2Hz, &r.resonance2Db,
            &r.resonance2Q, &r.wetnessTailDb,
        };

        for (std::size_t i = 0; i < std::size (fields); ++i)
            *fields[i] = 1000.0f + (float) i;

        r.lastAttackTimeMs = -5.0f;   // not a box slot
        r.attackUsableCount = 3;
        r.attackFloorLimitedCount = 2;
        r.spectralFrames = 12;
        // truePeakClip is left unset beside these two, so the flag slots have to show both a 1 and
        // a 0.
        r.clipping = true;
        r.lowConfidence = true;
        // 21 is 1 + 4 + 16, so bits 0, 2 and 4 are set.
        r.confidenceReasonMask = 21;

        for (int i = 0; i < 7; ++i)
        {
            r.bandFraction[(std::size_t) i] = 0.1f * (float) i;
            r.bandDb[(std::size_t) i] = -10.0f * (float) i;
        }

        r.bandCorrelation = { 0.1f, 0.2f, 0.3f, 0.4f };
        // With this element set the fingerprint is expected to be valid; the validity test clears
        // the array and expects it carried but not asserted.
        r.signalFingerprint[5] = 1.0f;
        return r;
    }

    // Builds flags with every byte set except those at the given positions; an empty list asserts
    // everything. The positions are byte offsets, not bit numbers of the validity mask, and must
    // be below ValidityFlags::size because the indexing is unchecked.
    ValidityFlags allFlagsBut (std::initializer_list<std::size_t> clearBytes)
    {
        std::array<std::uint8_t, ValidityFlags::size> bytes;
        bytes.fill (1);

        for (auto b : clearBytes)
            bytes[b] = 0;

        return ValidityFlags::fromBytes (bytes);
    }
}

//==============================================================================
TEST (BoxSource, DefaultIsAnEmptySource)
{
    const BoxSource s;
    // Absence is marked to suit each field. Reader slots, sample positions and event counts use
    // -1, because 0 is a real value for them, while a chip number can use 0 because chips count
    // from 1.
    EXPECT_EQ (s.sourceKind, SourceKind::offlineBuffer);
    EXPECT_EQ (s.chipNumber, 0);
    EXPECT_EQ (s.readerSlot, -1);
    EXPECT_EQ (s.refNumber, 0);
    EXPECT_EQ (s.refIndex, -1);
    EXPECT_TRUE (s.sourceId.empty());
    EXPECT_EQ (s.transportStartSample, -1);
    EXPECT_EQ (s.transportEndSample, -1);
    EXPECT_EQ (s.transport, ReaderTransportStatus {});
    EXPECT_EQ (s.transport.ageMs, -1.0);
    EXPECT_EQ (s.attackUsableCount, -1);
    EXPECT_EQ (s.attackFloorLimitedCount, -1);
    EXPECT_EQ (s.provenance, Provenance::none);
    EXPECT_EQ (s.countPresent(), 0);
    // With nothing present, this is the full number of slots. Present and uncarried add up to 51
    // in the later tests as well: 6 + 45 here below, and 48 + 3 for a filled record.
    EXPECT_EQ (s.uncarriedSlots().size(), 51u);
    EXPECT_FALSE (s.erbBandDb.present);
    // Follows from the counts of -1. Counts of 0 would read "no_events_detected", which is a
    // finding and not a gap.
    EXPECT_STREQ (attackProvenanceName (s), "not_carried");

    for (const auto& scalar : s.scalars)
        EXPECT_EQ (scalar, BoxScalar {});

    EXPECT_EQ (BoxScalar {}.tier, Tier::evidence);
    EXPECT_EQ (BoxScalar {}.basis, Basis::unknown);
}

TEST (BoxSource, CountsByEvidenceClass)
{
    BoxSource s;
    // Set before the fills, because fillSlot takes no provenance argument and stamps the scalar
    // with that of the source.
    s.provenance = Provenance::readerWire;
    // Filling a slot makes it present whatever the valid argument says, which is why the
    // unasserted lra still counts among the six below.
    fillSlot (s, slotIntegratedLufs, -14.0f, true, Basis::captureWindow);     // capture measurement
    fillSlot (s, slotMomentaryLufs, -12.0f, true, Basis::captureWindow);      // instantaneous
    fillSlot (s, slotLra, 5.0f, false, Basis::captureWindow);                 // not asserted
    fillSlot (s, slotTransientIndexDb, 9.0f, true, Basis::captureWindow);     // diagnostic
    fillSlot (s, slotSampleRate, 48000.0f, true, Basis::captureWindow);       // bookkeeping
    fillSlot (s, slotPitchHz, 220.0f, true, Basis::unknown);                  // another capture

    // The counts narrow step by step. Six slots are present; without the unasserted lra and the
    // diagnostic transient index 4 are evidence; without the instantaneous momentary loudness and
    // the unscoped pitch 2 are capture statistics; without the sample rate, which is bookkeeping,
    // 1 measurement is left.
    EXPECT_EQ (s.countPresent(), 6);
    EXPECT_EQ (s.countEvidence(), 4);
    EXPECT_EQ (s.countCaptureStatistics(), 2);
    EXPECT_EQ (s.countCaptureMeasurements(), 1);
    EXPECT_EQ (s.countDiagnostic(), 1);
    EXPECT_EQ (s.unassertedSlots(), (std::vector<BoxSlot> { slotLra }));
    EXPECT_EQ (s.uncarriedSlots().size(), 45u);
    // The list runs in slot order, so it starts with slot 0, which was not filled.
    EXPECT_EQ (s.uncarriedSlots().front(), slotSamplePeakDb);

    const auto& momentary = s.scalars[slotMomentaryLufs];
    // The fill asked for captureWindow, but an instantaneous slot keeps its own basis whatever the
    // caller passes. Otherwise a momentary reading would count as a capture statistic.
    EXPECT_EQ (momentary.basis, Basis::instantaneous);
    EXPECT_FALSE (momentary.ownValidity);
    EXPECT_EQ (momentary.provenance, Provenance::readerWire);
    EXPECT_EQ (s.scalars[slotTransientIndexDb].tier, Tier::diagnostic);
    EXPECT_TRUE (s.scalars[slotTransientIndexDb].ownValidity);
}

TEST (ErbBandVector, StoreCopiesAndStampsOrDoesNothingWithoutLevels)
{
    ErbBandVector v;
    v.store (nullptr, true, Provenance::masterCoreV2, Basis::captureWindow);
    // Comparing the whole object shows that the provenance and basis arguments were not stamped
    // either.
    EXPECT_EQ (v, ErbBandVector {});
    EXPECT_FALSE (v.present);

    std::array<float, 34> levels;
    // Runs from -40 to -7, one value per band, so a shifted or shortened copy cannot compare
    // equal.
    std::iota (levels.begin(), levels.end(), -40.0f);
    v.store (&levels, false, Provenance::readerWire, Basis::unknown);
    EXPECT_EQ (v.values, levels);
    // Storing marks the vector as carried even though the levels were handed over as not valid.
    EXPECT_TRUE (v.present);
    EXPECT_FALSE (v.valid);
    EXPECT_EQ (v.basis, Basis::unknown);
    EXPECT_EQ (v.provenance, Provenance::readerWire);

    // Its own values as the source.
    v.store (&v.values, true, Provenance::masterCoreV2, Basis::captureWindow);
    // Source and destination are the same array here, so a store that cleared its values before
    // copying would lose them.
    EXPECT_EQ (v.values, levels);
    EXPECT_TRUE (v.valid);
}

//==============================================================================
TEST (SourceVectorRead, RefusesWhatIsNotACaptureStatistic)
{
    // The vector holds real numbers from the start and its marks are put right one at a time. Each
    // read therefore stops at the next condition: presence, then validity, then scope.
    BoxVector<7> v;
    v.values = { 1, 2, 3, 4, 5, 6, 7 };
    v.provenance = Provenance::readerWire;

    auto read = readSourceVector (v, "chip:3", "bandDb", "dBFS");
    EXPECT_FALSE (read.ok);
    EXPECT_EQ (read.reason, "bandDb is not carried by this source");
    // The vector holds 1 to 7, but a refused read returns zeros, while source, field, unit and
    // provenance are still filled in.
    EXPECT_EQ (read.values, (std::array<float, 7> {}));
    EXPECT_EQ (read.source, "chip:3");
    EXPECT_EQ (read.field, "bandDb");
    EXPECT_EQ (read.unit, "dBFS");
    EXPECT_EQ (read.provenance, Provenance::readerWire);

    v.present = true;
    v.basis = Basis::captureWindow;
    // The basis is already good at this point, so validity is what refuses the read.
    EXPECT_EQ (readSourceVector (v, "chip:3", "bandDb", "dBFS").reason, "bandDb was transported but is not asserted valid");

    v.valid = true;
    v.basis = Basis::unknown;
    // Source, field and unit are labels supplied by the caller and echoed in the result, so the
    // same vector can be read under another name.
    read = readSourceVector (v, "master", "bandFraction", "0..1");
    EXPECT_EQ (read.reason, "bandFraction is unknown scope, not a statistic about this capture");
    EXPECT_EQ (read.basis, Basis::unknown);

    v.basis = Basis::instantaneous;
    EXPECT_EQ (readSourceVector (v, "master", "bandFraction", "0..1").reason,
               "bandFraction is instantaneous, not a statistic about this capture");

    // A basis outside the named ones is refused too, and is worded "unknown" where Basis::unknown
    // says "unknown scope". Such a value must not slip through as a capture statistic.
    v.basis = (Basis) 7;
    EXPECT_EQ (readSourceVector (v, "master", "bandFraction", "0..1").reason,
               "bandFraction is unknown, not a statistic about this capture");

    v.basis = Basis::captureWindow;
    read = readSourceVector (v, "master", "bandFraction", "0..1");
    EXPECT_TRUE (read.ok);
    EXPECT_TRUE (read.reason.empty());
    EXPECT_EQ (read.values, v.values);
}

TEST (SourceVectorRead, ReadsTheErbVectorAsItsBase)
{
    ErbBandVector erb;
    std::array<float, 34> levels {};
    // The last of the 34 elements, so a read that stopped short would miss it.
    levels[33] = -3.0f;
    erb.store (&levels, true, Provenance::masterCoreV2, Basis::captureWindow);

    const auto read = readSourceVector (erb, "master", "masterErbBandDb", "dB");
    EXPECT_TRUE (read.ok);
    EXPECT_EQ (read.values[33], -3.0f);
    EXPECT_EQ (VectorRead<34> {}.unit, "-");
}

//==============================================================================
TEST (SourceWords, ConfidenceReasonsInBitOrder)
{
    EXPECT_TRUE (confidenceReasonNames (0).empty());
    // Bits 0, 2 and 4 pick the first, third and fifth of the five names.
    EXPECT_EQ (words (confidenceReasonNames (21)),
               (std::vector<std::string> { "capture_truncated", "capture_under_2_seconds", "too_few_spectral_frames" }));
    // Bits without a name are skipped: 32 set bits still give five names.
    EXPECT_EQ (words (confidenceReasonNames (0xFFFFFFFFu)),
               (std::vector<std::string> { "capture_truncated", "lra_partial_capture", "capture_under_2_seconds",
                                           "mostly_silent", "too_few_spectral_frames" }));
    // 32 is bit 5, the first one past the named reasons.
    EXPECT_TRUE (confidenceReasonNames (32).empty());
}

TEST (SourceWords, AttackProvenance)
{
    struct Case { int usable; int floorLimited; bool validAttack; const char* word; };
    // The rows show which condition wins. A count of -1 on either side means not carried, whatever
    // the other count says. Two zero counts mean no events, with or without the validity bit. With
    // usable events the missing bit decides before the mix of counts is looked at, so 3 and 0 give
    // "usable_only" with the bit and "below_estimator_floor" without it.
    const Case cases[] = {
        { -1, 5, true,  "not_carried" },
        { 3, -1, true,  "not_carried" },
        { 3, 0,  true,  "usable_only" },
        { 3, 2,  true,  "mixed_usable_and_floor_limited" },
        { 3, 0,  false, "below_estimator_floor" },
        { 0, 4,  true,  "all_events_floor_limited" },
        { 0, 0,  true,  "no_events_detected" },
        { 0, 0,  false, "no_events_detected" },
    };

    for (const auto& c : cases)
    {
        BoxSource s;
        s.attackUsableCount = c.usable;
        s.attackFloorLimitedCount = c.floorLimited;
        // No other bit is set, so the word can depend on nothing but this bit and the two counts.
        s.validityMask = c.validAttack ? (std::uint64_t) ValidAttack : 0;
        EXPECT_STREQ (attackProvenanceName (s), c.word) << c.usable << ", " << c.floorLimited;
    }
}

//==============================================================================
TEST (SourceFromRecord, EverySlotTakesTheFieldOfItsName)
{
    auto record = taggedRecord();
    record.validityFlags = allFlagsBut ({});

    BoxSource s;
    // The record carries no source name, so the fill must leave alone the one its caller has
    // given.
    s.sourceId = "kept";
    fillSourceFromRecord (s, record, Provenance::masterCoreV2);

    for (int slot = 0; slot <= slotWetnessTailDb; ++slot)
    {
        SCOPED_TRACE (slotName (slot));
        const auto& scalar = s.scalars[(std::size_t) slot];
        EXPECT_EQ (scalar.value, 1000.0f + (float) slot);
        EXPECT_TRUE (scalar.present);
        EXPECT_TRUE (scalar.valid);
        // Slot 13 is the transient index, the one diagnostic among these slots.
        EXPECT_EQ (scalar.tier, slot == 13 ? Tier::diagnostic : Tier::evidence);
        // Slots 4 and 5 are momentary and short-term loudness, which describe a moment and not the
        // whole capture, even when the record asserts them.
        EXPECT_EQ (scalar.basis, slot == 4 || slot == 5 ? Basis::instantaneous : Basis::captureWindow);
        EXPECT_EQ (scalar.provenance, Provenance::masterCoreV2);
        EXPECT_EQ (scalar.ownValidity, slotHasOwnValidity (slot));
    }

    // The pairs where storage order differs from the record's or the catalogue's.
    EXPECT_EQ (s.scalars[slotResonance1Q].value, record.resonance1Q);
    EXPECT_EQ (s.scalars[slotResonance2Hz].value, record.resonance2Hz);
    EXPECT_EQ (s.scalars[slotPitchConfidence].value, record.pitchConfidence);
    EXPECT_EQ (s.scalars[slotPitchStabilityCents].value, record.pitchStabilityCents);
    EXPECT_EQ (s.scalars[slotSilenceRatio].value, record.silenceRatio);

    // Slots hold floats, so counts and rates are converted and a flag becomes 1 or 0. The numbers
    // used here are small enough to convert exactly.
    EXPECT_EQ (s.scalars[slotSampleRate].value, 44100.0f);
    EXPECT_EQ (s.scalars[slotNumChannels].value, 2.0f);
    EXPECT_EQ (s.scalars[slotSampleCount].value, 48000.0f);
    EXPECT_EQ (s.scalars[slotDurationSec].value, 1.5f);
    EXPECT_EQ (s.scalars[slotSpectralFrames].value, 12.0f);
    EXPECT_EQ (s.scalars[slotClipping].value, 1.0f);
    EXPECT_EQ (s.scalars[slotTruePeakClip].value, 0.0f);
    EXPECT_EQ (s.scalars[slotLowConfidence].value, 1.0f);
    // This slot's value is the wetness flag itself. It is valid when the flag is set, but has no
    // validity assertion of its own, because it would be asserting itself.
    EXPECT_EQ (s.scalars[slotWetnessValid].value, 1.0f);
    EXPECT_TRUE (s.scalars[slotWetnessValid].valid);
    EXPECT_FALSE (s.scalars[slotWetnessValid].ownValidity);

    // The record has nothing for these three, so they must stay equal to an untouched scalar
    // instead of turning into a present zero.
    for (auto slot : { slotDelayTimeMs, slotDelayWetDry, slotSecondsAccumulated })
        EXPECT_EQ (s.scalars[slot], BoxScalar {});

    // The 39 tagged floats plus the nine slots for rate, channels, sample count, duration,
    // spectral frames and the four flags.
    EXPECT_EQ (s.countPresent(), 48);
    // Every flag is set, which packs into the twenty low bits of the mask.
    EXPECT_EQ (s.validityMask, (1ull << 20) - 1);
    EXPECT_EQ (s.provenance, Provenance::masterCoreV2);
    EXPECT_EQ (s.captureId, 77u);
    EXPECT_TRUE (s.hasCaptureId);
    EXPECT_EQ (s.generation, 9);
    EXPECT_TRUE (s.hasGeneration);
    EXPECT_EQ (s.sourceKind, SourceKind::masterBus);
    EXPECT_EQ (s.transportStartSample, 1000);
    EXPECT_EQ (s.transportEndSample, 49000);
    EXPECT_EQ (s.sampleCount, 48000);
    EXPECT_TRUE (s.hasSampleCount);
    EXPECT_EQ (s.confidenceReasonMask, 21u);
    EXPECT_TRUE (s.hasConfidenceReasons);
    EXPECT_EQ (s.attackUsableCount, 3);
    EXPECT_EQ (s.attackFloorLimitedCount, 2);
    EXPECT_EQ (s.sourceId, "kept");

    EXPECT_EQ (s.bandFraction.values, record.bandFraction);
    EXPECT_EQ (s.bandDb.values, record.bandDb);
    EXPECT_EQ (s.bandCorrelation.values, record.bandCorrelation);
    EXPECT_EQ (s.signalFingerprint.values, record.signalFingerprint);

    for (bool valid : { s.bandFraction.valid, s.bandDb.valid, s.bandCorrelation.valid, s.signalFingerprint.valid })
        EXPECT_TRUE (valid);

    EXPECT_EQ (s.bandCorrelation.basis, Basis::captureWindow);
    EXPECT_EQ (s.bandCorrelation.provenance, Provenance::masterCoreV2);
    // The ERB levels are not filled from this record; they enter through ErbBandVector::store.
    EXPECT_FALSE (s.erbBandDb.present);
}

TEST (SourceFromRecord, ValidityFollowsEachSlotsBit)
{
    auto record = taggedRecord();
    // Byte 11 is ValidPitch, 15 ValidWetness, 4 ValidBands, 19 ValidPerBandCorrelation (bit 18).
    record.validityFlags = allFlagsBut ({ 11, 15, 4, 19 });
    record.signalFingerprint = {};

    BoxSource s;
    fillSourceFromRecord (s, record, Provenance::referenceFileV2);

    // One flag can govern several slots: the pitch flag covers four of these and the wetness flag
    // the other two.
    for (auto slot : { slotPitchHz, slotPitchConfidence, slotPitchStabilityCents, slotPitchCoverage,
                       slotWetnessTailDb, slotWetnessValid })
        EXPECT_FALSE (s.scalars[slot].valid) << slotName (slot);

    // With the flag cleared the slot reads 0 and is not valid, yet it is still present, because
    // the record did answer the question.
    EXPECT_EQ (s.scalars[slotWetnessValid].value, 0.0f);
    EXPECT_TRUE (s.scalars[slotWetnessValid].present);
    EXPECT_TRUE (s.scalars[slotResonance2Hz].valid);   // byte 18 is still set
    EXPECT_TRUE (s.scalars[slotLowConfidence].valid);  // needs no bit
    EXPECT_TRUE (s.scalars[slotSampleRate].valid);

    // The fractions and the levels share the ValidBands flag, so they fall together.
    EXPECT_FALSE (s.bandFraction.valid);
    EXPECT_FALSE (s.bandDb.valid);
    EXPECT_FALSE (s.bandCorrelation.valid);
    EXPECT_TRUE (s.signalFingerprint.present);
    EXPECT_FALSE (s.signalFingerprint.valid);
    // Lists the slots that are present but not valid, in slot order; the slots the record does not
    // fill are uncarried and do not appear.
    EXPECT_EQ (s.unassertedSlots(), (std::vector<BoxSlot> { slotPitchHz, slotPitchConfidence, slotPitchStabilityCents,
                                                              slotPitchCoverage, slotWetnessTailDb, slotWetnessValid }));
}

TEST (SourceFromRecord, OutOfRangeNumbersAreSaturatedNotWrapped)
{
    auto record = taggedRecord();
    record.generation = 0xFFFFFFFFu;
    // A plain cast to a signed 32-bit count would give -1, the mark for "not carried"; the fill
    // has to stop at 2147483647.
    record.attackUsableCount = 0xFFFFFFFFu;
    record.sampleCount = std::numeric_limits<std::uint64_t>::max();
    // Far above the largest float, about 3.4e38, so the slot is expected to hold infinity.
    record.sampleRate = 1.0e300;

    BoxSource s;
    fillSourceFromRecord (s, record, Provenance::masterCoreV2);

    // A generation is an identity: its 32 bits are kept (printed unsigned by the gates).
    EXPECT_EQ ((std::uint32_t) s.generation, 0xFFFFFFFFu);
    // The stored generation equals -1 as a signed number, so whether one was carried has to come
    // from this flag and not from the sign.
    EXPECT_TRUE (s.hasGeneration);
    // A count is a quantity: a huge one stays huge instead of reading as "not carried".
    EXPECT_EQ (s.attackUsableCount, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ (s.sampleCount, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ (s.scalars[slotSampleRate].value, std::numeric_limits<float>::infinity());
}
