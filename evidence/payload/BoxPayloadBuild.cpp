/*
 * Copies an evidence box into a self-contained payload and seals it as JSON when it passes a set
 * of checks. sealBoxPayload starts the chain: buildBoxPayload lists the sources, and
 * buildPayloadSource turns each key into an entry with readiness, scalars and vectors. The box is
 * only read, and the payload keeps copies. A refused seal carries a reason instead of JSON.
 */
#include "evidence/payload/BoxPayload.h"

#include "evidence/box/BoxTexts.h"
#include "evidence/box/SourceWords.h"
#include "evidence/payload/BoxPayloadJson.h"
#include "evidence/payload/PayloadTexts.h"

#include <algorithm>

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidPerBandCorrelation;

namespace tonvo::evidence
{

namespace
{
    // Takes the arity from the vector's type, so the length passed on always matches the array
    // behind the pointer.
    template <std::size_t N>
    PayloadVectorField vectorField (int index, const BoxVector<N>& vector, bool hasProducerValidity, bool producerValid)
    {
        return makeVectorField (index, vector.values.data(), (int) N, vector.present, hasProducerValidity, producerValid,
                                vector.valid, vector.basis, vector.provenance);
    }

    /** A field held in a dedicated source member: typed exactly, never narrowed. */
    void setDedicated (PayloadScalarField& field, bool present, FieldType type, std::int64_t value)
    {
        // The value is stored even when it is absent: an attack count of -1 gives present false
        // with integer -1. Readers must check present first.
        field.present = present;
        field.value.type = type;
        field.value.integer = value;
    }

    // Each field first gets source-wide defaults. Four indices are then filled from dedicated
    // members of the source, and the others from their scalar slot.
    void fillScalars (PayloadSource& entry, const BoxSource& source)
    {
        for (int i = 0; i < scalarFieldCount; ++i)
        {
            const auto& info = scalarFieldInfo (i);
            auto& field = entry.scalars[(std::size_t) i];
            field.index = i;
            field.hasProducerValidity = info.producerBit != 0;
            // False here has two meanings: the bit is clear, or the field has no bit at all.
            // hasProducerValidity tells them apart.
            field.producerValid = info.producerBit != 0 && (source.validityMask & info.producerBit) != 0;
            // These three values are final for the dedicated fields. Fields read from a slot
            // overwrite them below with the slot's own facts.
            field.provenance = source.provenance;
            field.basis = Basis::captureWindow;
            field.transportCanCarry = true;

            // The continue statements act on the enclosing for loop, so a dedicated field skips
            // the slot lookup and the consumer gate.
            switch (i)
            {
                // Zero is a real count and is present; only a negative one means not carried.
                case 22: setDedicated (field, source.attackUsableCount >= 0, FieldType::i32, source.attackUsableCount); continue;
                case 23: setDedicated (field, source.attackFloorLimitedCount >= 0, FieldType::i32, source.attackFloorLimitedCount); continue;
                case 2:  setDedicated (field, source.hasSampleCount, FieldType::i64, source.sampleCount); continue;
                case 49: setDedicated (field, source.hasConfidenceReasons, FieldType::u32, source.confidenceReasonMask); continue;
                default: break;
            }

            // The slot indexes source.scalars without a range check, so a catalogue index that has
            // no slot needs a case of its own in the switch above.
            const auto slot = slotForCatalogueField (i);
            const auto& scalar = source.scalars[(std::size_t) slot];
            field.present = scalar.present;
            // The conversion also reports through its last argument whether the stored float stood
            // in for another declared type.
            field.value = ScalarValue::fromFloat (scalar.value, info.type, field.narrowedToFloat);
            field.basis = scalar.basis;
            field.tier = scalar.tier;
            field.provenance = scalar.provenance;
            // This asks about the source's provenance, not the scalar's, because the transport
            // belongs to the source as a whole.
            field.transportCanCarry = transportCarriesField (source.provenance, slot);

            // Fields the producer asserts nothing for may still be gated by the consumer.
            if (const auto consumerBit = slotInfo (slot).consumerBit; info.producerBit == 0 && consumerBit != 0)
            {
                // The gate is noted only when there is no producer bit. A field with both bits
                // keeps hasConsumerGate false and is described by its producer bit alone.
                field.hasConsumerGate = true;
                field.consumerGateBit = consumerBit;
                field.consumerGatePassed = scalar.valid;
            }
        }
    }

    // Reads entry.isMaster, so the caller must set it first. Readiness is the box's decision and
    // does not depend on which values the source carries.
    void fillReadiness (PayloadSource& entry, const EvidenceBox& box, const BoxSource& source, bool isReferenceKey)
    {
        if (isReferenceKey)
        {
            entry.readyForEvidence = box.referenceReady (source.refNumber);

            if (! entry.readyForEvidence)
                entry.readinessBlocker = texts::referenceWord + std::to_string (source.refNumber) + texts::referenceNotReady;
        }
        else if (entry.isMaster)
        {
            entry.readyForEvidence = box.masterCurrent();

            if (! entry.readyForEvidence)
                entry.readinessBlocker = texts::masterNotReady;
        }
        else
        {
            // A key that is neither a reference nor the master is treated as a chip.
            entry.readyForEvidence = box.chipGatedIn (source.chipNumber);

            if (! entry.readyForEvidence)
                entry.readinessBlocker = texts::chipWord + std::to_string (source.chipNumber) + texts::chipNotReady;
        }
    }
}

//==============================================================================
PayloadVectorField makeVectorField (int index, const float* values, int arity, bool present, bool hasProducerValidity,
                                    bool producerValid, bool dataAsserted, Basis basis, Provenance provenance)
{
    PayloadVectorField field;
    field.index = index;
    // A negative arity becomes 0; cast to std::size_t below, -1 would otherwise ask for an
    // enormous vector.
    field.arity = std::max (arity, 0);
    field.present = present;
    field.hasProducerValidity = hasProducerValidity;
    field.producerValid = producerValid;
    field.dataAsserted = dataAsserted;
    field.basis = basis;
    field.provenance = provenance;
    // Zeros are laid down first, so an absent vector of arity 7 still lists seven values.
    field.values.assign ((std::size_t) field.arity, 0.0f);

    // The caller must supply at least arity floats, since the copy has no other bound.
    if (present && values != nullptr)
        std::copy (values, values + field.arity, field.values.begin());

    return field;
}

PayloadSource buildPayloadSource (const EvidenceBox& box, const std::string& sourceKey)
{
    PayloadSource entry;
    entry.side = texts::boxSide;
    entry.sourceId = sourceKey;

    // Filled in by the lookup, and later decides which readiness rule applies.
    bool isReferenceKey = false;
    const auto* found = box.sourceForKey (sourceKey, &isReferenceKey);

    // An unknown key returns an entry with only side and sourceId set. Its scalars were never
    // filled, so they still hold the "no field" index.
    if (found == nullptr)
        return entry;

    const auto& source = *found;
    entry.present = true;
    entry.analysisRunId = source.generation;
    entry.hasAnalysisRun = source.hasGeneration;
    entry.sourceCaptureId = source.captureId;
    entry.hasSourceCapture = source.hasCaptureId;
    entry.sourceKind = (std::uint8_t) source.sourceKind;
    entry.transportStartSample = source.transportStartSample;
    entry.transportEndSample = source.transportEndSample;
    entry.validityMask = source.validityMask;
    entry.confidenceNoteDerived = source.confidenceNote;
    entry.displayName = source.displayName.empty() ? sourceKey : source.displayName;
    // Must be set before fillReadiness, which would otherwise send the master down the chip
    // branch.
    entry.isMaster = sourceKey == texts::masterKey;
    entry.chipNumber = source.chipNumber;
    entry.refNumber = source.refNumber;
    entry.wireSchemaVersion = source.wireSchemaVersion;
    entry.slotActive = source.transport.slotActive;
    entry.leaseFresh = source.transport.leaseFresh;
    entry.audioFresh = source.transport.audioFresh;
    entry.ageMs = source.transport.ageMs;
    entry.attackUsableCount = source.attackUsableCount;
    entry.attackFloorLimitedCount = source.attackFloorLimitedCount;
    entry.unmeasuredReason = source.unmeasuredReason;
    entry.attackProvenance = attackProvenanceName (source);

    // Without the flag the mask says nothing about the take, so the word list stays empty.
    if (source.hasConfidenceReasons)
        for (const auto* word : confidenceReasonNames (source.confidenceReasonMask))
            entry.confidenceReasons.emplace_back (word);

    fillReadiness (entry, box, source, isReferenceKey);
    fillScalars (entry, source);

    const auto mask = source.validityMask;
    // Band fractions and band levels share one validity bit, so their producerValid flags always
    // agree.
    entry.vectors[0] = vectorField (0, source.bandFraction, true, (mask & ValidBands) != 0);
    entry.vectors[1] = vectorField (1, source.bandDb, true, (mask & ValidBands) != 0);
    entry.vectors[2] = vectorField (2, source.bandCorrelation, true, (mask & ValidPerBandCorrelation) != 0);
    // The fingerprint and the ERB levels have no producer bit. Their validity shows only in
    // dataAsserted, which copies the vector's own valid flag.
    entry.vectors[3] = vectorField (3, source.signalFingerprint, false, false);
    entry.vectors[4] = vectorField (4, source.erbBandDb, false, false);
    return entry;
}

// Sources are added as master, chips, then references, and each goes through its text key, so
// every entry is built by the same lookup.
BoxPayload buildBoxPayload (const EvidenceBox& box)
{
    BoxPayload payload;
    payload.side = texts::boxSide;
    payload.analysisRunId = box.capture.generation;
    payload.hasAnalysisRun = box.capture.hasGeneration;
    payload.boxCaptureId = box.capture.captureId;

    // Provenance none marks a box without a master; no placeholder entry is added for it.
    if (box.master.provenance != Provenance::none)
        payload.sources.push_back (buildPayloadSource (box, texts::masterKey));

    for (const auto n : box.presentChips())
        payload.sources.push_back (buildPayloadSource (box, texts::chipKeyPrefix + std::to_string (n)));

    // A reference that is loaded but holds no numbers is no source; the warnings name it.
    for (int n = 1; n <= EvidenceBox::referenceCount; ++n)
        if (box.referenceMeasured (n))
            payload.sources.push_back (buildPayloadSource (box, texts::referenceKeyPrefix + std::to_string (n)));

    payload.complete = true;
    // Counted after the last source was added: a master, chips 3 and 7 and reference 2 give 4.
    payload.sourceCount = (std::int32_t) payload.sources.size();
    payload.scalarFieldsPerSource = scalarFieldCount;
    payload.vectorFieldsPerSource = vectorFieldCount;

    // This is a local copy, so moving its lists out takes nothing from the box.
    auto warnings = box.warnings();
    payload.boxWarnings = std::move (warnings.warnings);
    payload.sealViolations = std::move (warnings.sealViolations);

    const auto& r = box.relationships;
    payload.maskingPresent = r.maskingPresent;
    payload.buildupPresent = r.buildupPresent;
    payload.generation = r.generation;
    payload.hasGeneration = r.hasGeneration;
    payload.maskingEvents = r.maskingEvents;
    payload.buildupEvents = r.buildupEvents;
    payload.maskingCalibration = r.maskingCalibration;
    payload.buildupCalibration = r.buildupCalibration;
    payload.genreUpperDb = r.genreUpperDb;
    payload.genreUpperPresent = r.genreUpperPresent;
    // Both counts come from the payload's own copies, so they match the lists sent with them.
    payload.maskingEventCount = (std::int32_t) payload.maskingEvents.size();
    payload.buildupEventCount = (std::int32_t) payload.buildupEvents.size();
    return payload;
}

// The checks form one chain, so a seal carries a single reason: a box with neither an analysis run
// nor a source reports only the missing run.
BoxPayloadSeal sealBoxPayload (const EvidenceBox& box)
{
    const auto payload = buildBoxPayload (box);

    BoxPayloadSeal seal;
    // Set before the checks, so a refused seal still says which run it concerns and how many
    // sources were found.
    seal.analysisRunId = payload.analysisRunId;
    seal.sourceCount = (std::int32_t) payload.sources.size();

    if (! payload.hasAnalysisRun)
        seal.reason = texts::sealNoAnalysisRun;
    else if (! payload.sealViolations.empty())
        seal.reason = texts::sealViolationsHead + std::to_string (payload.sealViolations.size()) + texts::sealViolationsTail;
    else if (payload.sources.empty())
        seal.reason = texts::sealNoSource;
    else if (payload.sourceCount != (std::int32_t) payload.sources.size() || payload.scalarFieldsPerSource != scalarFieldCount
             || payload.vectorFieldsPerSource != vectorFieldCount || ! payload.complete)
        seal.reason = texts::sealCompletenessMismatch;
    else
    {
        // The JSON is written only after every check has passed, so a refused seal has empty json
        // and a jsonLength of 0. The length counts bytes, not characters.
        seal.json = writeBoxPayloadJson (payload);
        seal.jsonLength = seal.json.size();
        seal.ok = true;
    }

    return seal;
}

} // namespace tonvo::evidence
