#pragma once

#include "evidence/box/EvidenceBox.h"
#include "evidence/box/ScalarValue.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
/** One scalar field of a payload source, with the facts that decide whether it may be
    evidence. Default: index 50 (no field), nothing present, basis unknown, tier
    evidence, provenance none, transport able to carry it. */
struct PayloadScalarField
{
    /** The catalogue index 0..49. */
    std::int32_t index = scalarFieldCount;
    /** The source carried the value. */
    bool present = false;
    /** The value in its declared type. */
    ScalarValue value;
    /** The catalogue names a producer bit for the field. */
    bool hasProducerValidity = false;
    /** That bit is set in the source's validity mask. */
    bool producerValid = false;
    /** The field has no producer bit but its slot has a consumer bit. */
    bool hasConsumerGate = false;
    /** The slot's consumer bit. */
    std::uint64_t consumerGateBit = 0;
    /** The slot's valid flag passed that gate. */
    bool consumerGatePassed = false;
    /** The stored f32 stood in for another declared type. */
    bool narrowedToFloat = false;
    /** Time scope of the value. */
    Basis basis = Basis::unknown;
    /** Evidence or diagnostic. */
    Tier tier = Tier::evidence;
    /** Where the value came from. */
    Provenance provenance = Provenance::none;
    /** The source's transport can carry the field at all. */
    bool transportCanCarry = true;
};

/** One vector field of a payload source. An absent vector still lists arity zeros. */
struct PayloadVectorField
{
    /** The vector catalogue index 0..4. */
    std::int32_t index = 0;
    /** Number of values. */
    std::int32_t arity = 0;
    /** The source carried the vector. */
    bool present = false;
    /** The catalogue names a producer bit for the vector. */
    bool hasProducerValidity = false;
    /** That bit is set in the source's validity mask. */
    bool producerValid = false;
    /** The vector's own valid flag. */
    bool dataAsserted = false;
    /** Time scope of the values. */
    Basis basis = Basis::unknown;
    /** Where the values came from. */
    Provenance provenance = Provenance::none;
    /** arity values. */
    std::vector<float> values;
};

/** One source of the payload: ownership, transport and readiness facts, 50 scalar and
    5 vector fields. Built from a box source; holds copies only. */
struct PayloadSource
{
    /** The source's capture generation (written unsigned). */
    std::int32_t analysisRunId = 0;
    /** The source has a generation. */
    bool hasAnalysisRun = false;
    /** "master", "chip:" + n or "ref:" + n. */
    std::string sourceId;
    /** The producer's capture id. */
    std::uint64_t sourceCaptureId = 0;
    /** The producer's capture id is not 0. */
    bool hasSourceCapture = false;
    /** A SourceKind value. */
    std::uint8_t sourceKind = 0;
    /** Host timeline samples of the producer's take; -1 unknown. */
    std::int64_t transportStartSample = -1;
    std::int64_t transportEndSample = -1;
    /** The key named a source of the box. */
    bool present = false;
    /** Always "box" once built. */
    std::string side;
    /** The source's display name, or its key when it has none. */
    std::string displayName;
    /** The key is "master". */
    bool isMaster = false;
    /** The chip number (1..32), the reference number (1..3) and the wire schema (18
        for a chip); 0 where they do not apply. */
    std::int32_t chipNumber = 0;
    std::int32_t refNumber = 0;
    std::int32_t wireSchemaVersion = 0;
    /** The Reader slot's facts when its wire was read (chips only). */
    bool slotActive = false;
    bool leaseFresh = false;
    bool audioFresh = false;
    double ageMs = -1.0;
    /** Attack event counts; -1 not carried. */
    std::int32_t attackUsableCount = -1;
    std::int32_t attackFloorLimitedCount = -1;
    /** Why a loaded reference has no numbers. */
    std::string unmeasuredReason;
    /** attackProvenanceName of the source. */
    std::string attackProvenance;
    /** One word per confidence reason bit of the take. */
    std::vector<std::string> confidenceReasons;
    /** The source may be evidence for the box's capture. */
    bool readyForEvidence = false;
    /** Why not; empty when ready. */
    std::string readinessBlocker;
    /** In catalogue order. */
    std::array<PayloadScalarField, scalarFieldCount> scalars {};
    /** In vector catalogue order; a default entry is cleared but keeps its index. */
    std::array<PayloadVectorField, vectorFieldCount> vectors { { { 0 }, { 1 }, { 2 }, { 3 }, { 4 } } };
    /** The producer's confidence note. */
    std::string confidenceNoteDerived;
    /** The producer's packed validity mask. */
    std::uint64_t validityMask = 0;
};

/** The self-describing picture of one box: every source, the warnings, and the
    masking and buildup findings with their calibrations. Holds copies only and can
    outlive the box. */
struct BoxPayload
{
    /** Always "box" once built. */
    std::string side;
    /** The box's capture generation (written unsigned). */
    std::int32_t analysisRunId = 0;
    /** The box capture has a generation. */
    bool hasAnalysisRun = false;
    /** The box's capture id. */
    std::uint64_t boxCaptureId = 0;
    /** Version of this layout. */
    std::int32_t payloadSchemaVersion = 1;
    /** The completeness declaration. */
    bool complete = true;
    std::int32_t sourceCount = 0;
    std::int32_t scalarFieldsPerSource = 0;
    std::int32_t vectorFieldsPerSource = 0;
    std::int32_t maskingEventCount = 0;
    std::int32_t buildupEventCount = 0;
    /** EvidenceBox::warnings of the box. */
    std::vector<std::string> boxWarnings;
    std::vector<std::string> sealViolations;
    /** Master, chips ascending, measured references ascending. */
    std::vector<PayloadSource> sources;
    /** The relationship findings as the box holds them. */
    bool maskingPresent = false;
    bool buildupPresent = false;
    std::int32_t generation = 0;
    bool hasGeneration = false;
    std::vector<analyzer::MaskingEvent> maskingEvents;
    std::vector<analyzer::BuildupEvent> buildupEvents;
    analyzer::MaskingParams maskingCalibration;
    analyzer::BuildupParams buildupCalibration;
    std::array<float, 34> genreUpperDb {};
    bool genreUpperPresent = false;
};

/** A payload sealed for sending, or the reason it must not be sent. */
struct BoxPayloadSeal
{
    /** The payload describes its box honestly. */
    bool ok = false;
    /** The payload JSON; only when ok. */
    std::string json;
    /** The refusal; only when not ok. */
    std::string reason;
    /** The payload's analysis run id. */
    std::int32_t analysisRunId = 0;
    /** Its number of sources. */
    std::int32_t sourceCount = 0;
    /** Bytes of json when ok. */
    std::uint64_t jsonLength = 0;
};

//==============================================================================
/** The payload of a box: changes nothing in it. Message thread. */
BoxPayload buildBoxPayload (const EvidenceBox& box);

/** The payload entry of the source a key names; defaults with present false when the
    key names none. */
PayloadSource buildPayloadSource (const EvidenceBox& box, const std::string& sourceKey);

/** A vector field of arity zeros, with the values copied in when present and given. */
PayloadVectorField makeVectorField (int index, const float* values, int arity, bool present, bool hasProducerValidity,
                                    bool producerValid, bool dataAsserted, Basis basis, Provenance provenance);

/** The payload JSON of a box, unless the payload would misdescribe it: a box without
    an analysis run, one that refused writes after sealing, one without a source, or a
    completeness declaration that does not match. The first failing check decides. */
BoxPayloadSeal sealBoxPayload (const EvidenceBox& box);

} // namespace tonvo::evidence
