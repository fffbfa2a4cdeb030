#pragma once

#include <array>

namespace tonvo::evidence::texts
{

//==============================================================================
// The fixed words and lines of the evidence box, side by side. Payload JSON and
// refusal lines quote them exactly.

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

/** Source keys and display names. */
inline constexpr const char* masterKey = "master";
inline constexpr const char* masterDisplayName = "Master";
inline constexpr const char* chipKeyPrefix = "chip:";
inline constexpr const char* referenceKeyPrefix = "ref:";
inline constexpr const char* referenceDisplayPrefix = "Reference ";

} // namespace tonvo::evidence::texts
