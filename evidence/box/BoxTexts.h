#pragma once

#include <array>

namespace tonvo::evidence::texts
{

//==============================================================================
// The fixed words and lines of the evidence box, side by side. Payload JSON and
// refusal lines quote them exactly.

/** Why a chip's values were refused: its Reader slot carried values that are not
    finite (a damaged or hostile writer of the shared block). */
inline constexpr const char* readerWireNotFinite =
    "the Reader slot carried values that are not finite; they were refused as measurements";

/** Written for every value outside an enumeration. */
inline constexpr const char* unknown = "unknown";

/** FieldKind names by value. */
inline constexpr std::array<const char*, 6> fieldKindNames {
    "measurement", "confidence", "quality", "bookkeeping", "flag", "derived"
};

/** FieldType names by value. */
inline constexpr std::array<const char*, 6> fieldTypeNames { "f32", "f64", "i32", "i64", "u32", "bool" };

/** Tier names by value. */
inline constexpr std::array<const char*, 2> tierNames { "evidence", "diagnostic" };

/** Basis names of the payload, by value. */
inline constexpr std::array<const char*, 3> basisWireNames { "unknown", "instantaneous", "capture_window" };

/** Basis names inside refusal lines, by value. */
inline constexpr std::array<const char*, 3> basisProseNames { "unknown scope", "instantaneous", "capture window" };

/** Provenance names of the payload, by value. */
inline constexpr std::array<const char*, 6> provenanceWireNames {
    "none", "master_core_v2", "reader_wire", "reference_file_v2", "reference_unmeasured", "stem_file_v2"
};

/** Provenance names inside refusal lines and on the evidence wire, by value. */
inline constexpr std::array<const char*, 6> provenanceProseNames {
    "absent", "master core V2", "reader wire", "reference file V2", "reference, NOT measured", "stem file V2"
};

/** The name of "no validity bit". */
inline constexpr const char* noValidityBit = "none";

/** Name and unit of a catalogue index or slot outside its table. */
inline constexpr const char* unknownField = "unknown";
inline constexpr const char* unknownUnit = "-";

/** Confidence reason words, in the bit order of ConfidenceReason (1, 2, 4, 8, 16). */
inline constexpr std::array<const char*, 5> confidenceReasonWords {
    "capture_truncated", "lra_partial_capture", "capture_under_2_seconds", "mostly_silent", "too_few_spectral_frames"
};

/** Attack provenance words. */
inline constexpr const char* attackNotCarried = "not_carried";
inline constexpr const char* attackBelowEstimatorFloor = "below_estimator_floor";
inline constexpr const char* attackUsableOnly = "usable_only";
inline constexpr const char* attackMixed = "mixed_usable_and_floor_limited";
inline constexpr const char* attackAllFloorLimited = "all_events_floor_limited";
inline constexpr const char* attackNoEvents = "no_events_detected";

/** Follows the operation name in a seal violation line. */
inline constexpr const char* sealViolationSuffix = " was called on a sealed box -- the write was refused";

/** Pieces of a refused vector read, each following the field name. */
inline constexpr const char* vectorNotCarried = " is not carried by this source";
inline constexpr const char* vectorNotAsserted = " was transported but is not asserted valid";
inline constexpr const char* scopeIs = " is ";
inline constexpr const char* notACaptureStatistic = ", not a statistic about this capture";

/** Pieces of a refused scalar read, each following the field name. */
inline constexpr const char* scalarNotCarriedBy = " is not carried by ";
inline constexpr const char* scalarNotAsserted = " was transported but the core did not assert it";
inline constexpr const char* scalarDiagnostic = " is diagnostic, not evidence -- it has no validity assertion of its own";

/** Source conditions of the gated reads; "chip " + n comes first, numbers follow. */
inline constexpr const char* chipWord = "chip ";
inline constexpr const char* chipNotInBox = " is not in the box";
inline constexpr const char* chipLeaseNotFreshScalar = " lease is not fresh -- possible zombie slot";
inline constexpr const char* chipGenerationWord = " generation ";
inline constexpr const char* doesNotMatchCaptureGeneration = " does not match capture generation ";
inline constexpr const char* noMasterIngested = "no master measurement was ingested";
inline constexpr const char* masterNotCurrent = "the master snapshot is not from capture generation ";

/** The source gates; "chip " or "reference " + n comes first where a number leads. */
inline constexpr const char* masterNoCaptureFinal =
    "the master carries no capture-final MEASUREMENT (bookkeeping such as sample rate does not count)";
inline constexpr const char* chipLeaseNotFresh = " lease is not fresh";
inline constexpr const char* chipNotGatedIn = " is not gated in for evidence";
inline constexpr const char* chipNoCaptureFinal =
    " carries no capture-final MEASUREMENT (bookkeeping such as sample rate does not count); its generation is ";
inline constexpr const char* againstCaptureGeneration = " against a capture generation of ";
inline constexpr const char* referenceWord = "reference ";
inline constexpr const char* referenceNotLoaded = " is not loaded";
/** The scalar read and the gate quote the stored reason after this; the vector reads
    stop before the colon. */
inline constexpr const char* referenceNotMeasuredWithReason = " is loaded but not measured: ";
inline constexpr const char* referenceNotMeasured = " is loaded but not measured";

/** The full-mix and ERB gates. */
inline constexpr const char* fullMixTooFewChips = "full mix needs at least 2 capture-final chips; have ";
inline constexpr const char* fullMixNoRelationships =
    "full mix is a relational analysis and neither relationship family is usable here";
inline constexpr const char* maskingLinePrefix = "masking: ";
inline constexpr const char* buildupLinePrefix = "buildup: ";
inline constexpr const char* noChipErbSpectrum = "no chip provides a usable ERB spectrum";
inline constexpr const char* masterErbNoGeneration = "the master ERB spectrum carries no capture generation";
inline constexpr const char* masterErbMeasuredFor = "the master ERB spectrum was measured for capture generation ";
inline constexpr const char* notGeneration = ", not ";

/** Relationship families and the lines about their generation. */
inline constexpr const char* maskingFamily = "masking events";
inline constexpr const char* buildupFamily = "buildup events";
inline constexpr const char* familyNeverIngested = " were never ingested";
inline constexpr const char* boxHasNoCaptureGeneration = "the box carries no capture generation";
inline constexpr const char* familyComputedFor = " were computed for capture generation ";
inline constexpr const char* familyHasNoGeneration = " carry no capture generation";

/** Masking ran but compared nothing: not a clean result. */
inline constexpr const char* maskingNotComparable =
    "NOT_COMPARABLE -- the masking engine ran for this capture but assessed no source pair. No (masker, "
    "target, band) cell reached the minimum co-active frame count, so there is no evidence for OR against "
    "masking. This is NOT a clean result and must never be reported as one. A capture in which masking WAS "
    "assessed and found nothing actionable carries SPECTRAL_OVERLAP events at severity 0; an empty list means "
    "nothing was compared. It happens when only one source ever sounded, when sources never overlapped in "
    "time for long enough, or when no spectral cell reached the engine at all.";

/** Masking was assessed, but never for this chip; the chip number goes between the two. */
inline constexpr const char* chipMaskingNotComparableHead =
    "NOT_COMPARABLE for this chip -- masking WAS assessed for this capture, but no assessed (masker, target, "
    "band) cell involves chip ";
inline constexpr const char* chipMaskingNotComparableTail =
    ". This chip was never co-active with another source long enough to reach the engine's minimum frame "
    "count, so nothing was compared FOR IT. This is NOT a finding that this chip is clean, and it is NOT the "
    "capture-level refusal: other chips in this same capture WERE assessed. A chip that was compared and found "
    "harmless appears in SPECTRAL_OVERLAP entries at severity 0.";

/** The buildup gate's envelope line ("a verdict"); the warnings say "the verdict". */
inline constexpr const char* buildupEnvelopeMissingGate =
    "buildup events are present but the genre envelope they were measured against was not recorded -- a "
    "verdict cannot quote its own boundary";

/** The box warnings, in the order they are audited. L is a source label. */
inline constexpr const char* warnMasterNotCurrentHead =
    "master: the snapshot was read CONSISTENTLY but is not from capture generation ";
inline constexpr const char* warnMasterNotCurrentTail =
    ". A seqlock read proves the bytes are coherent, not that they answer this Analyze -- do not use it for a "
    "verdict";
inline constexpr const char* warnMasterMissing =
    "master: NO measurement ingested. Either the capture has not run or the seqlock read could not obtain a "
    "consistent snapshot. Mastering has no ground truth and buildup has nothing to compare against -- do not "
    "proceed to a verdict";
inline constexpr const char* warnChipNotReaderWire =
    ": provenance is not the Reader wire. Only external Readers belong in the chip table";
inline constexpr const char* warnChipErbInvalid =
    ": erbValid = 0 -- no spectrum yet, so this chip contributes nothing to masking or buildup";
inline constexpr const char* warnChipLeaseStale = ": lease not fresh -- possible zombie slot";
inline constexpr const char* warnChipGenerationHead = ": capture generation ";
inline constexpr const char* warnChipGenerationMiddle = " does not match the box generation ";
inline constexpr const char* warnChipGenerationTail = " -- these measurements are from a different capture";
inline constexpr const char* warnReferenceUnmeasuredHead = ": LOADED but NOT MEASURED -- ";
inline constexpr const char* warnReferenceNoReason = "no reason recorded";
inline constexpr const char* warnReferenceUnmeasuredTail =
    ". The reference exists and the box holds none of its numbers; nothing may be compared against it";
inline constexpr const char* warnRelationshipsHead = "relationships were computed for capture generation ";
inline constexpr const char* warnRelationshipsMiddle = " but the box is generation ";
inline constexpr const char* warnRelationshipsTail = " -- masking and buildup are refused as evidence";
inline constexpr const char* warnMasterErbTail = " -- it is refused as evidence";
inline constexpr const char* warnBuildupMasterErbInvalid =
    "buildup events are present but the master ERB spectrum is not valid -- the engine's ground-truth input "
    "was not recorded";
inline constexpr const char* warnBuildupEnvelopeMissing =
    "buildup events are present but the genre envelope they were measured against was not recorded -- the "
    "verdict cannot quote its own boundary";
inline constexpr const char* warnNotSealed = "box is not sealed -- it can still be mutated";
inline constexpr const char* warnSealViolation = "SEAL VIOLATION: ";

/** The label of a source without a key. */
inline constexpr const char* unnamedSource = "(unnamed)";

/** Source keys and display names. */
inline constexpr const char* masterKey = "master";
inline constexpr const char* masterDisplayName = "Master";
inline constexpr const char* chipKeyPrefix = "chip:";
inline constexpr const char* referenceKeyPrefix = "ref:";
inline constexpr const char* referenceDisplayPrefix = "Reference ";

} // namespace tonvo::evidence::texts
