#pragma once

#include <array>

namespace tonvo::processor::texts
{

//==============================================================================
// The fixed texts of the plain-text analysis reports, side by side. They go into the
// prompts sent to the advice service, so every heading, label and paragraph here is
// part of what the advice model is told; review them together.

/** Printed in place of a reading whose validity bit is not set. */
inline constexpr const char* notMeasured = "NOT_MEASURED";

//==============================================================================
// One source's analysis block.

/** Opens the warning paragraph of a low-confidence analysis (the note follows). */
inline constexpr const char* qualityWarningOpening = "[ANALYSIS QUALITY WARNING] ";
/** Closes the warning paragraph, with its blank line. */
inline constexpr const char* qualityWarningClosing =
    "Treat the following measurements as estimates only. "
    "Ask the engineer to load more audio or play through more content before analyzing.\n\n";

/** Follows the block of a file that held samples no audio can hold (not finite, or
    beyond +-1000: damage, or bytes that are not audio), which were measured as silence. */
inline constexpr const char* unmeasurableSamplesNote =
    "[FILE NOTE] This file held samples that are not finite or far beyond full scale (damaged or "
    "non-audio data); they were measured as silence, so the readings above cover the rest of the file only.\n";

/** The band share labels, Sub to Air, before padding. */
inline constexpr std::array<const char*, 7> bandShareLabels {
    "Sub (20-80 Hz)", "Mud (80-300 Hz)", "Box (300-600 Hz)", "Mid (600-2 kHz)",
    "Presence (2-5 kHz)", "Harsh (5-8 kHz)", "Air (8-20 kHz)",
};

/** The per-band correlation labels, Sub to High. */
inline constexpr std::array<const char*, 4> bandCorrelationLabels {
    "  Correlation Sub:  ", "  Correlation Bass: ", "  Correlation Mid:  ", "  Correlation High: ",
};

/** What the THD reading says about harmonic content, by the limits of harmonicContentLimits. */
inline constexpr std::array<const char*, 6> harmonicContentWords {
    "minimal harmonic content", "low harmonic content", "moderate harmonic richness",
    "high harmonic richness", "very high harmonic richness", "extreme harmonic richness",
};
/** THD in percent below which each word but the last applies. */
inline constexpr std::array<float, 5> harmonicContentLimits { 2.0f, 8.0f, 25.0f, 60.0f, 90.0f };

//==============================================================================
// The cross-stem masking and buildup report.

/** One named band as the cross-stem report shows it. */
struct CrossStemBand
{
    const char* name;       ///< display name ("Body" for the band measured as Box)
    const char* range;      ///< range text
    const char* advice;     ///< what to do about two stems competing there
};

/** The seven bands, Sub to Air. */
inline constexpr std::array<CrossStemBand, 7> crossStemBands {{
    { "Sub", "20-80 Hz",
      "Side-chain kick to bass (or vice versa), or high-pass the lighter stem above its fundamental. "
      "Multiband compression on a sub bus also works." },
    { "Mud", "80-300 Hz",
      "High-pass the supporting stem above its useful range (e.g. guitars HP'd at 100 Hz), or notch 120-200 Hz in one stem. "
      "A dynamic EQ triggered by the dominant stem is surgical here." },
    { "Body", "300-600 Hz",
      "Notch the 'boxy' frequencies in one stem, or use dynamic EQ sidechain'd to the dominant stem to automatically "
      "duck when the dominant plays." },
    { "Mid", "600 Hz-2 kHz",
      "Automate relative levels, or carve a 1-3 dB notch in the supporting stem where the lead sits. "
      "Dynamic EQ with a sidechain signal from the lead is the cleanest approach." },
    { "Presence", "2-5 kHz",
      "EQ cut 2-4 kHz in the supporting stem by 2-4 dB to preserve the lead's definition and clarity. "
      "Consider mid-only EQ if the conflict is narrow." },
    { "Harsh", "5-8 kHz",
      "High-shelf cut the supporting stem, or de-ess if the conflict is from vocals or cymbals. "
      "Gentle multiband compression (5-8 kHz band) can tame intermittent harsh transients." },
    { "Air", "8-20 kHz",
      "Usually low impact on masking, but if overly stacked, shelve one stem above 10-12 kHz. "
      "High-frequency buildup often benefits from a gentle air-band compressor." },
}};

/** Severity words of the pair lines: SEVERE, moderate, mild. */
inline constexpr std::array<const char*, 3> crossStemSeverityWords { "SEVERE", "moderate", "mild" };
/** The same, padded to eight characters for the matrix. */
inline constexpr std::array<const char*, 3> crossStemPaddedSeverityWords { "SEVERE  ", "moderate", "mild    " };

inline constexpr const char* crossStemTitle = "CROSS-STEM MASKING & BUILDUP REPORT\n";
inline constexpr const char* crossStemMaskingHeading = "\nFrequency Masking  (stems competing in the same band):\n";
inline constexpr const char* crossStemBuildupHeading = "\nFrequency Buildup  (3+ stems stacking in the same band):\n";
inline constexpr const char* crossStemMatrixHeading =
    "\nMASKING MATRIX  (asymmetric: louder stem dominates quieter, severity-sorted):\n";
inline constexpr const char* crossStemSummaryHeading = "\nPER-PAIR SUMMARY  (most-pressing pairs first):\n";

//==============================================================================
// The cross-channel masking and buildup report.

inline constexpr const char* crossChannelTitle = "CROSS-CHANNEL MASKING & BUILDUP REPORT\n";

/** Masking was never assessed: no pair of sources was compared. */
inline constexpr const char* maskingNotAssessed =
    "CROSS-CHANNEL MASKING: NOT ASSESSED IN THIS CAPTURE. This is NOT a clean result and must not be reported as one. "
    "No source pair was ever compared: only one source sounded, no two sources were active together long enough, "
    "or no spectral data reached the masking engine. There is therefore no evidence either for or against masking "
    "between these channels. A capture that was assessed and held nothing actionable would still list "
    "SPECTRAL_OVERLAP entries; this one lists none at all. Say that masking was not assessed in this capture, "
    "and nothing more. Do not infer masking or its absence from the band levels or from per-stem percentages.\n";

inline constexpr const char* maskingFindingsHeading =
    "CROSS-CHANNEL MASKING (measured; negative margin = target predicted inaudible there):\n";
inline constexpr const char* maskingFindingsClosing =
    "  Masking is DIRECTIONAL: the target is the source losing audibility. Cite the region, the masked percentage "
    "and the margin. Do not describe spectral overlap as masking.\n";

/** Masking was assessed and found nothing: the count of assessed cells goes between the two. */
inline constexpr const char* maskingNoneDetectedOpening = "CROSS-CHANNEL MASKING: none detected. ";
inline constexpr const char* maskingNoneDetectedClosing =
    " source-pair/band cells WERE assessed in this capture and none rose above spectral overlap: "
    "no source is persistently losing audibility where it matters to the listener. "
    "This is a measured negative result, not an absence of data, and may be reported as such. "
    "Two sources holding similar energy in one band proves spectral overlap, not masking; do not describe it as masking.\n";

inline constexpr const char* buildupFindingsHeading =
    "FREQUENCY BUILDUP (measured on the MASTER, contributors attributed from the stems):\n";
inline constexpr const char* buildupFindingsClosing =
    "  DENSE_IN_SPEC means several sources share the region and the master is still healthy: SAY SO, recommend nothing. "
    "HOT_SINGLE_SOURCE is a level or EQ decision about that one source, not cross-channel buildup. "
    "Only the BUILDUP states warrant corrective advice, and that advice should preferably remove energy from the "
    "sources that do not own the region, not from its owner.\n";
inline constexpr const char* buildupNoneDetected =
    "FREQUENCY BUILDUP: none detected. The summed master stays inside the genre envelope. Do NOT infer buildup from "
    "how much energy a band holds -- low frequencies dominate total energy in most music and that is not a fault.\n";

inline constexpr const char* maskingEventHeading = "  MASKING EVENT\n";
inline constexpr const char* buildupEventHeading = "  BUILDUP EVENT\n";

/** The field labels of a masking event block, in order. */
inline constexpr std::array<const char*, 10> maskingEventLabels {
    "Target:", "Masker:", "Region:", "Target active:", "Masked while target active:", "Target excitation:",
    "Masking threshold:", "Median audibility margin:", "Confidence:", "State:",
};
/** The field labels of a buildup event block, in order (the contributor label repeats). */
inline constexpr std::array<const char*, 10> buildupEventLabels {
    "Region:", "Master normalised level:", "Genre healthy upper:", "Excess:", "Capture occupancy:",
    "Over envelope while active:", "Character:", "Contributor:", "Confidence:", "State:",
};

/** Confidence words: above 0.66, above 0.33, otherwise. */
inline constexpr std::array<const char*, 3> confidenceWords { "HIGH", "MEDIUM", "LOW" };

//==============================================================================
// The reference tracks section.

inline constexpr const char* referenceTracksHeading = "REFERENCE TRACKS\n================\n\n";

/** The levels of the references were shifted to the engineer's anchor: the opening
    lines, then the anchor in LUFS, then the closing lines (13 lines in all, and a
    blank line). */
inline constexpr const char* normalisationNoticeOpening =
    "[NORMALISATION NOTICE -- the reference loudness has been LEVEL-SHIFTED]\n"
    "The LUFS, RMS, Peak and per-band dBFS values below have been shifted so that every\n"
    "reference sits at the engineer's current loudness anchor\n"
    "(";
inline constexpr const char* normalisationNoticeClosing =
    " LUFS) for apples-to-apples comparison at the same level.\n"
    "Each reference's true delivery loudness was different; the shift serves this\n"
    "comparison only.\n"
    "  - Do NOT recommend raising or lowering the engineer's level to match a reference.\n"
    "  - Do NOT cite the reference LUFS, RMS or Peak as a loudness target.\n"
    "  - DO use the references for tonal balance (per-band proportions), dynamics\n"
    "    (LRA, crest factor, transient ratio), stereo field (width, correlation, mono\n"
    "    fold loss) and harmonic character (THD, odd/even, spectral slope).\n"
    "Stem and full-mix loudness targets are set by genre and workflow stage, not\n"
    "by what the reference happens to sit at after normalisation.\n\n";

/** The references are at their real delivery loudness (11 lines and a blank line). */
inline constexpr const char* masteringReferenceNotice =
    "[MASTERING REFERENCE NOTICE -- the reference loudness is REAL DELIVERY loudness]\n"
    "The values below are the references' actual delivery loudness and have NOT been\n"
    "normalised to the engineer's level.\n"
    "This is the mastering use case: the engineer wants to push the master toward the\n"
    "reference's real LUFS, true peak and spectral slope, so that the track sits\n"
    "alongside it on a streaming platform.\n"
    "  - DO recommend a limiter input-gain push toward the reference's integrated LUFS\n"
    "    when appropriate.\n"
    "  - DO cite the reference LUFS, true peak and LRA as master-bus targets.\n"
    "  - DO compare every other dimension (tonal balance, stereo, harmonic,\n"
    "    dynamics) directly -- both are at delivery loudness now.\n\n";

/** A reference's title: this, its number, and " (" note ")" when it has a note. */
inline constexpr const char* referenceTitlePrefix = "Ref ";

//==============================================================================
// The full mix and stems texts.

inline constexpr const char* fullMixHeading = "FULL MIX ANALYSIS\n=================\n\n";
inline constexpr const char* stemsHeading = "STEMS ANALYSIS\n==============\n\n";
inline constexpr const char* noStemsLoaded = "No stems loaded.";
inline constexpr const char* fullMixTitle = "Full Mix";

/** The stem type of a block judged as a whole master (references and the full mix). */
inline constexpr const char* masterStemType = "master";

} // namespace tonvo::processor::texts
