/*
 * Holds the fixed wording of blocker and refusal lines, so that assembly and reanalysis can share
 * it. Names ending in Head, Middle and Tail are pieces of one sentence: run-time values go between
 * them, and the spaces and quotation marks at their edges belong to the sentence. The constants
 * are plain character pointers, so one operand of a joining + must be a std::string.
 */
#pragma once

namespace tonvo::evidence::texts
{

//==============================================================================
// The lines package assembly and reanalysis write into a package, side by side. A
// blocker is "<label>: <text>"; the labels below come first, the texts after them.

/** Labels of blockers that are not a metric or a lane. */
inline constexpr const char* genreLabel = "genre";
inline constexpr const char* supportingChipsLabel = "supportingChips";
inline constexpr const char* stemTypeLabel = "stem type";
inline constexpr const char* fullMixLabel = "full mix";
inline constexpr const char* masterLabel = "master";
inline constexpr const char* maskingLabel = "masking";
// The chip number follows the colon directly, so chip 3 gives "masking chip:3". This keeps the
// masking blockers of several supporting chips apart, where the plain masking label serves the
// single chip of a Stem request and the full mix.
inline constexpr const char* maskingChipLabel = "masking chip:";
inline constexpr const char* buildupLabel = "buildup";
// Serves both as the label of the lane and as the label of the bandDbIsRelative note, so changing
// it changes both.
inline constexpr const char* bandDbLabel = "bandDb";
inline constexpr const char* reanalysisLabel = "reanalysis";

inline constexpr const char* noGenreSelected = "none selected -- every verdict in this package is NONE";

// The display name of the requested family goes between this and the tail. The trailing space here
// and the leading space there separate it from its neighbours.
inline constexpr const char* supportingChipsOutsideMasteringHead =
    "ignored: supporting chips exist for Mastering follow-ups only, and this is a ";
inline constexpr const char* supportingChipsOutsideMasteringTail = " request";
inline constexpr const char* supportingChipsOnMasteringAnalyze =
    "ignored: supporting chips are honoured only on a Mastering FOLLOW-UP, not on the initial Analyze";

inline constexpr const char* noSuchChip = "no such chip in this capture";
// Used when a Mastering follow-up names a missing chip. The rest of that package is still built,
// whereas noSuchChip goes with a Stem request whose only subject is missing.
inline constexpr const char* supportingChipAbsent =
    "requested as supporting evidence, but no such chip is in this capture";
// Ends with the opening quotation mark and the tail begins with the closing one, so a channel
// without a name reads as ''.
inline constexpr const char* stemTypeUnresolvedHead = "unresolved for channel '";
inline constexpr const char* stemTypeUnresolvedTail = "' -- no calibrated ranges apply";
inline constexpr const char* noActiveChips = "no active chips in this capture";
inline constexpr const char* masterNotIngested = "no master measurement ingested -- mastering has no ground truth";
// Chosen only after the master is known to have a provenance, so this text and masterNotIngested
// do not appear for the same request.
inline constexpr const char* masterNotCurrentForCapture =
    "master snapshot is consistent but NOT current for this capture";

/** Spectrum chip lanes: "chip:<N> " + the lane label is the blocker's label. */
inline constexpr const char* erbBandDbLabel = "erbBandDb";
inline constexpr const char* bandCorrelationLabel = "bandCorrelation";
// The lane added with the judged flag; the bandDb lane beside it is added without one, as the note
// below explains.
inline constexpr const char* bandFractionLabel = "bandFraction";
inline constexpr const char* signalFingerprintLabel = "signalFingerprint";

/** Follows every addVectorLanes call while a genre is selected. */
inline constexpr const char* bandDbIsRelative =
    "the band curve is a RELATIVE shape (band level against the source's own broadband RMS); absolute band dBFS "
    "has no calibrated envelope of its own -- lanes carried, not judged. The relative judgement is on bandFraction.";

/** References: "ref:<n>" is the label. */
inline constexpr const char* requestedReferenceNotLoaded = "requested, but no reference is loaded in this slot";
// The reason recorded for the reference follows directly. When that reason is empty,
// referenceCarriesNoMeasurements takes its place, so the line does not end at the dash.
inline constexpr const char* referenceLoadedNotMeasured = "LOADED but NOT MEASURED -- ";
inline constexpr const char* referenceCarriesNoMeasurements = "reference is loaded but carries no measurements";

/** The refusals of a measurement that was read but is not judged. */
inline constexpr const char* noRangeHead = "no calibrated range for genre '";
// The pieces are joined in the order genre, stem type, key. For genre 'house' and stem type 'kick'
// the line begins "no calibrated range for genre 'house', stem type 'kick', key '", and the tail
// closes the last quotation mark.
inline constexpr const char* noRangeStemType = "', stem type '";
inline constexpr const char* noRangeKey = "', key '";
inline constexpr const char* noRangeTail = "' -- verdict NONE. The value WAS measured and is included.";
inline constexpr const char* noRangeNoGenre =
    "no calibrated range: no genre selected -- verdict NONE. The value WAS measured and is included.";
// Given only when a genre is selected. With both genre and stem type missing, the genre text above
// is the one reported.
inline constexpr const char* noRangeNoStemType =
    "no calibrated range: stem type unresolved -- verdict NONE. The value WAS measured and is included.";
inline constexpr const char* noKeyOnMaster =
    "no calibrated tolerance key exists for this metric on master -- verdict NONE. The value WAS measured and is included.";
// Covers chips and references alike. A reference is looked up with the master's stem type, but the
// choice of text goes by the kind of source.
inline constexpr const char* noKeyOnThisSource =
    "no calibrated tolerance key exists for this metric on this source -- verdict NONE. The value WAS measured and is "
    "included.";

/** Vector lanes. */
inline constexpr const char* bandRelativeNormalization = "band_relative_db = 10*log10(band_fraction)";
// A fraction of 0.1 gives -10 dB and 0.5 gives about -3.01 dB. A fraction of zero has no finite
// logarithm, so it has no level to compare with a range.
inline constexpr const char* bandNoMeasurableShare =
    "band carries no measurable share of the spectrum, so there is no level to place inside or outside a range -- band "
    "condition NONE";
inline constexpr const char* bandNoCalibratedRange = "no calibrated band range -- band condition NONE";
inline constexpr const char* correlationNoCalibratedRange = "no calibrated range -- lane verdict NONE";

/** Reanalysis. */
inline constexpr const char* capturesNotComparable = "captures are not comparable -- ";
// The tail starts with a space and a verb, so the name of the refused family has to stand between
// the two pieces.
inline constexpr const char* reanalysisFamilyHead = "re-analysis is defined for Stem and Mastering only; ";
inline constexpr const char* reanalysisFamilyTail =
    " has multiple subjects and no agreed rule for matching or aggregating them across captures";
// The two subject counts go on either side of the middle piece: counts of 2 and 1 give "got 2 and
// 1".
inline constexpr const char* expectedOneSubjectHead = "expected exactly one subject on each side, got ";
inline constexpr const char* expectedOneSubjectMiddle = " and ";

} // namespace tonvo::evidence::texts
