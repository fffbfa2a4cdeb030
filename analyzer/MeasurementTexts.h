#pragma once

#include <array>

namespace tonvo::analyzer::texts
{

//==============================================================================
// The fixed texts of the measurement records, side by side.

/** Confidence messages, in the bit order of ConfidenceReason (1, 2, 4, 8, 16). */
inline constexpr std::array<const char*, 5> confidenceMessages {
    "capture exceeded the analyser's stored-event limit, so distribution metrics describe only the earlier part of it",
    "loudness range measured over a partial capture; it describes this excerpt, not the whole programme",
    "capture under 2 seconds",
    "capture mostly silent",
    "too few spectral frames",
};

/** Why values of a Reader slot were refused: they were not finite on the wire (a
    damaged or hostile writer of the shared block). */
inline constexpr const char* readerValuesNotFinite =
    "the Reader slot carried values that are not finite; they were refused as measurements";

/** Separator between the messages of a confidence note. */
inline constexpr const char* confidenceSeparator = "; ";

/** The names of the validity bits, in bit order (bit 0 first). */
inline constexpr std::array<const char*, 20> validityBitNames {
    "ValidLevel", "ValidTruePeak", "ValidLoudness", "ValidLra", "ValidBands",
    "ValidDynamics", "ValidTransient", "ValidStereo", "ValidSpectralSlope",
    "ValidSpectralFlatness", "ValidSibilance", "ValidPitch", "ValidThd",
    "ValidAttack", "ValidDecay", "ValidWetness", "ValidNoiseFloor",
    "ValidResonance", "ValidPerBandCorrelation", "ValidResonance2",
};

//==============================================================================
// The cross-channel findings.

/** The masking states, by MaskingState value (0..4). */
inline constexpr std::array<const char*, 5> maskingStateNames {
    "NONE", "SPECTRAL_OVERLAP", "MASKING_RISK", "ACTIONABLE_MASKING", "SEVERE_MASKING",
};

/** The buildup states, by BuildupState value (0..5). */
inline constexpr std::array<const char*, 6> buildupStateNames {
    "NONE", "DENSE_IN_SPEC", "HOT_SINGLE_SOURCE", "BUILDUP_RISK", "ACTIONABLE_BUILDUP", "CRITICAL_BUILDUP",
};

//==============================================================================
// Key names.

/** Note names by pitch class 0..11, C first. */
inline constexpr std::array<const char*, 12> noteNames {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
};

/** What follows the tonic's name for a major and a minor key. */
inline constexpr const char* majorSuffix = " major";
inline constexpr const char* minorSuffix = " minor";

/** The key name when no key was found. */
inline constexpr const char* unknownKey = "Unknown";

} // namespace tonvo::analyzer::texts
