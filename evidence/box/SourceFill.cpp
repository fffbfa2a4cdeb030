/*
 * Writes a producer's measurements into a BoxSource, together with the marks that later reads gate
 * on: present, valid, tier, basis and provenance. fillSourceFromRecord packs the record's validity
 * flags into one mask, then sends the scalars through fillSlot and the vectors through
 * fillSourceVectors. Both copy source.provenance, so it must be set before either is called. For a
 * record, validity follows the mask, except that a slot without a consumer bit counts as asserted
 * and the fingerprint is judged by its own values.
 */
#include "evidence/box/SourceFill.h"

#include "evidence/box/SaturatingCast.h"

#include <algorithm>

using tonvo::analyzer::packValidityMask;
using tonvo::analyzer::RealtimeSnapshot;
using tonvo::analyzer::SourceKind;
using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidPerBandCorrelation;
using tonvo::analyzer::ValidWetness;

namespace tonvo::evidence
{

namespace
{
    // The record's field of each slot 0..38, by the slot's name.
    constexpr float RealtimeSnapshot::* recordFields[] = {
        &RealtimeSnapshot::samplePeakDb,          &RealtimeSnapshot::truePeakDb,
        &RealtimeSnapshot::activeRmsDb,           &RealtimeSnapshot::wholeRmsDb,
        &RealtimeSnapshot::momentaryLufs,         &RealtimeSnapshot::shortTermLufs,
        &RealtimeSnapshot::integratedLufs,        &RealtimeSnapshot::lra,
        &RealtimeSnapshot::shortTermLevelRange,   &RealtimeSnapshot::loudestShortTermLufs,
        &RealtimeSnapshot::quietestShortTermLufs, &RealtimeSnapshot::crestFactorDb,
        &RealtimeSnapshot::dynamicRangeVariance,  &RealtimeSnapshot::transientIndexDb,
        &RealtimeSnapshot::attackTimeMs,          &RealtimeSnapshot::decayTimeMs,
        &RealtimeSnapshot::spectralSlopeDbPerOct, &RealtimeSnapshot::spectralFlatness,
        &RealtimeSnapshot::sibilanceRatio,        &RealtimeSnapshot::noiseFloorDb,
        &RealtimeSnapshot::silenceRatio,          &RealtimeSnapshot::stereoCorrelation,
        &RealtimeSnapshot::stereoWidth,           &RealtimeSnapshot::lrImbalanceDb,
        &RealtimeSnapshot::monoFoldLossDb,        &RealtimeSnapshot::dcOffset,
        &RealtimeSnapshot::pitchHz,               &RealtimeSnapshot::pitchConfidence,
        &RealtimeSnapshot::pitchStabilityCents,   &RealtimeSnapshot::pitchCoverage,
        &RealtimeSnapshot::thdPercent,            &RealtimeSnapshot::oddEvenRatio,
        &RealtimeSnapshot::resonance1Hz,          &RealtimeSnapshot::resonance1Db,
        &RealtimeSnapshot::resonance1Q,           &RealtimeSnapshot::resonance2Hz,
        &RealtimeSnapshot::resonance2Db,          &RealtimeSnapshot::resonance2Q,
        &RealtimeSnapshot::wetnessTailDb,
    };

    // The table is indexed by slot number, so its rows must keep the slot order. This check
    // catches a missing or extra row, but not two rows that changed places.
    static_assert (std::size (recordFields) == slotWetnessTailDb + 1);

    float flag (bool set) noexcept { return set ? 1.0f : 0.0f; }

    // Values are stored even when valid is false, so present alone does not make a vector usable.
    template <std::size_t N>
    void fillVector (BoxVector<N>& vector, const std::array<float, N>& values, bool valid, Basis basis,
                     Provenance provenance) noexcept
    {
        vector.values = values;
        vector.present = true;
        vector.valid = valid;
        vector.basis = basis;
        vector.provenance = provenance;
    }
}

//==============================================================================
bool producerAsserted (std::uint64_t validityMask, BoxSlot slot) noexcept
{
    // A slot without a bit has consumerBit 0, and the mask test alone would be false for it
    // whatever the mask; the first test makes it asserted.
    const auto bit = slotInfo (slot).consumerBit;
    return bit == 0 || (validityMask & bit) != 0;
}

// An invalid value is still stored and marked present. The Reader path relies on this to carry a
// value that is not finite while readSourceScalar refuses it.
void fillSlot (BoxSource& source, BoxSlot slot, float value, bool valid, Basis captureBasis) noexcept
{
    auto& scalar = source.scalars[(std::size_t) slot];
    scalar.value = value;
    scalar.present = true;
    scalar.valid = valid;
    scalar.tier = isDiagnosticSlot (slot) ? Tier::diagnostic : Tier::evidence;
    // An instantaneous slot ignores the caller's basis. readSourceScalar accepts only
    // captureWindow, so such a slot is refused there even when it is valid.
    scalar.basis = isInstantaneousSlot (slot) ? Basis::instantaneous : captureBasis;
    scalar.provenance = source.provenance;
    scalar.ownValidity = slotHasOwnValidity (slot);
}

bool fingerprintAsserted (const std::array<float, analyzer::FingerprintBands::numBands>& fingerprint) noexcept
{
    // A single nonzero value is enough. NaN does not equal 0, so fifteen zeros and one NaN count
    // as asserted here; ingestReaderWire clears valid afterwards with its finite test.
    return ! std::all_of (fingerprint.begin(), fingerprint.end(), [] (float v) { return v == 0.0f; });
}

// The ERB vector is not among the four: ingestReaderWire stores it separately, with a validity
// word of its own instead of a mask bit.
void fillSourceVectors (BoxSource& source, std::uint64_t validityMask, const std::array<float, analyzer::NamedBands::numBands>& bandFraction,
                        const std::array<float, analyzer::NamedBands::numBands>& bandDb, const std::array<float, analyzer::CorrelationBands::numBands>& bandCorrelation,
                        const std::array<float, analyzer::FingerprintBands::numBands>& signalFingerprint, Basis basis) noexcept
{
    const bool bandsValid = (validityMask & ValidBands) != 0;
    const auto provenance = source.provenance;
    fillVector (source.bandFraction, bandFraction, bandsValid, basis, provenance);
    fillVector (source.bandDb, bandDb, bandsValid, basis, provenance);
    fillVector (source.bandCorrelation, bandCorrelation, (validityMask & ValidPerBandCorrelation) != 0, basis, provenance);
    fillVector (source.signalFingerprint, signalFingerprint, fingerprintAsserted (signalFingerprint), basis, provenance);
}

// The source is not cleared at the start, which is why the Reader-only slots are emptied at the
// end: a reused source would otherwise keep old values there.
void fillSourceFromRecord (BoxSource& source, const RealtimeSnapshot& record, Provenance provenance) noexcept
{
    const auto mask = packValidityMask (record.validityFlags);
    source.validityMask = mask;
    source.provenance = provenance;

    source.captureId = record.captureId;
    // An id of 0 means the record has none, and the same holds for the generation below.
    source.hasCaptureId = record.captureId != 0;
    source.generation = (std::int32_t) record.generation;   // the same 32 bits; gates print them unsigned
    source.hasGeneration = record.generation != 0;
    source.transportStartSample = record.transportStartSample;
    source.transportEndSample = record.transportEndSample;
    source.sourceKind = (SourceKind) record.sourceKind;

    auto fill = [&] (BoxSlot slot, float value)
    {
        fillSlot (source, slot, value, producerAsserted (mask, slot), Basis::captureWindow);
    };

    // The loop bound includes slotWetnessTailDb, the last row of recordFields; later slots are
    // filled one by one because they need a conversion or have another source.
    for (int slot = 0; slot <= slotWetnessTailDb; ++slot)
        fill ((BoxSlot) slot, record.*recordFields[slot]);

    // The record carries the wetness assertion only as its validity bit.
    fill (slotWetnessValid, flag ((mask & ValidWetness) != 0));

    source.confidenceReasonMask = record.confidenceReasonMask;
    source.hasConfidenceReasons = true;
    // A count above the int32 range stops at 2147483647. Plain narrowing could make it negative,
    // which attackProvenanceName reads as not carried.
    source.attackUsableCount = saturatingConvert<std::int32_t> (record.attackUsableCount);
    source.attackFloorLimitedCount = saturatingConvert<std::int32_t> (record.attackFloorLimitedCount);

    fill (slotSampleRate, narrowToFloat (record.sampleRate));
    fill (slotNumChannels, (float) record.numChannels);
    // A float holds every whole number only up to 16777216, so a count of 16777217 is stored here
    // as 16777216. source.sampleCount keeps the integer form.
    fill (slotSampleCount, (float) record.sampleCount);
    fill (slotDurationSec, record.durationSec);
    fill (slotSpectralFrames, (float) record.spectralFrames);
    source.sampleCount = saturatingConvert<std::int64_t> (record.sampleCount);
    source.hasSampleCount = true;

    fill (slotClipping, flag (record.clipping));
    fill (slotTruePeakClip, flag (record.truePeakClip));
    fill (slotLowConfidence, flag (record.lowConfidence));

    fillSourceVectors (source, mask, record.bandFraction, record.bandDb, record.bandCorrelation,
                       record.signalFingerprint, Basis::captureWindow);

    // The engine's records do not carry the Reader-only slots.
    for (auto slot : { slotDelayTimeMs, slotDelayWetDry, slotSecondsAccumulated })
        source.scalars[(std::size_t) slot] = {};
}

} // namespace tonvo::evidence
