/*
 * Holds the wording shared by the question tests, the planners, the router and the session. The
 * tables are scanned up to their null entry, so a table without one would be read past its end.
 * The lines are either complete sentences or heads and tails joined around a number or a route
 * name; the joining spaces are part of the literals, so trimming one runs words together.
 */
#pragma once

namespace tonvo::evidence::texts
{

//==============================================================================
// The fixed lines of the request planners and the subject router, and the phrase
// tables of the question classifier, side by side. All phrases are lower case and
// matched as plain substrings; each table ends with a null entry.

/** Asks to stop raising a topic. */
inline constexpr const char* stopPhrases[] {
    "stop telling me", "stop mentioning", "don't mention", "dont mention", "ignore that", "drop that",
    "leave it", "not interested in", "stop suggesting", nullptr
};

/** Asks about the spectrum ("erb" matches inside "reverb": no word boundaries). */
inline constexpr const char* spectralWords[] {
    "spectrum", "spectral", "frequency response", "fft", "goniometer", "erb", "band curve", nullptr
};

/** Asks what changed since the last capture. */
inline constexpr const char* changePhrases[] {
    "since last", "since the last", "what changed", "did it change", "did that change", "any change",
    "compared to before", "before and after", "is it better", "did it improve", "improved", "got worse",
    "reanalyze", "re-analyze", "analyse again", "analyze again", nullptr
};

/** Names a reference; with a comparison word, asks for a reference comparison. */
inline constexpr const char* referenceWords[] {
    "reference", "ref 1", "ref 2", "ref 3", "ref1", "ref2", "ref3", nullptr
};

/** Asks for a comparison. */
inline constexpr const char* comparisonWords[] {
    "compare", "comparison", "versus", " vs ", "against", "match", "closer", "like the", "sound like",
    "difference", nullptr
};

/** The whole words that name reference n, the number following each. */
inline constexpr const char* referenceNamePrefixes[] { "ref ", "ref", "reference ", nullptr };

//==============================================================================
// Planner lines.

inline constexpr const char* stemAnalyzeWithoutChip = "Stem Analyze with no chip selected.";
// The route name follows directly, then one of the next two tails, chosen by the same hasPrevious
// flag that makes the request a reanalysis.
inline constexpr const char* analyzePressOn = "Analyze press on ";
inline constexpr const char* analyzeWithPrevious = " with a previous package available for comparison";
inline constexpr const char* analyzeWithoutPrevious = " with no previous package (first capture for this subject)";

// A note on a request that is not issued; the planner tests for it before any phrase table.
inline constexpr const char* emptyQuestion = "empty question: nothing to route.";
// Goes with a request whose issue flag is true: the session files the topic and returns before the
// router is reached.
inline constexpr const char* dismissalRationale =
    "the user asked TONVO to stop raising a topic; recorded in history, no evidence request issued";
// Chosen over the next line when the tab's follow-up route is SPECTRUM_FOLLOWUP; both refuse a
// question asked before any Analyze.
inline constexpr const char* spectrumWithoutAnalysis =
    "the Spectrum view has no Analyze of its own -- it reads the capture taken on Full Mix or Mastering, and "
    "neither has been analysed yet. Run Analyze on Full Mix or Mastering, then ask here. Refused rather than "
    "answered from live meter state.";
inline constexpr const char* followUpWithoutAnalysis =
    "no Analyze has run in this context, so there is no capture for a follow-up to be about. Refused here "
    "rather than answered from live meter state.";
// Reached only when the question gives no reference number and the context lists none either.
inline constexpr const char* comparisonWithoutReference =
    "the question asks for a reference comparison, but no reference is loaded. Refused rather than sent: a "
    "comparison request with nothing to compare against produces comparison prose with no reference behind it.";
inline constexpr const char* referenceComparisonRationale = "the question names a reference and asks for a comparison";
inline constexpr const char* spectralRationale = "spectral question on a relational context";
// The number between head and tail is a count, not a chip: naming chips 4 and 9 gives "Mastering
// follow-up naming 2 chip(s)".
inline constexpr const char* masteringChipsHead = "Mastering follow-up naming ";
inline constexpr const char* masteringChipsTail =
    " chip(s); they enter as supporting evidence, the master bus remains the subject";
// Here the number is the chip itself: "the question names chip 5 rather than the selected chip".
inline constexpr const char* stemChipHead = "the question names chip ";
inline constexpr const char* stemChipTail =
    " rather than the selected chip; the subject follows the question, not the tab";
// Used twice: the planner adds it to the notes, and the session hands it to the assembler for the
// uncompared package. Unlike the refusals around it, it does not stop the request.
inline constexpr const char* changeWithoutPrevious =
    "the question asks what changed, but no previous package exists for this subject. The current capture is "
    "still answered; the comparison is reported as unavailable rather than inferred.";
// Set only when no earlier step gave a rationale, so a named chip or a spectral question keeps its
// own.
inline constexpr const char* changeRationale = "the question asks what changed since the last capture";
// Follows the search for chip names, so it appears only when that search did not supply a chip
// either.
inline constexpr const char* stemFollowUpWithoutChip =
    "a stem follow-up needs a chip, and neither the tab nor the question names one.";
// Wraps the route name in parentheses; the fallback when nothing in the question changed the plan.
inline constexpr const char* currentContextHead = "follow-up on the current context (";
inline constexpr const char* currentContextTail = ")";

//==============================================================================
// Router lines; "<route name>: " comes first where a route leads.

inline constexpr const char* routeSeparator = ": ";
// Given for any non-zero chip on a route other than the two Stem routes.
inline constexpr const char* chipOnMasterRoute =
    "a chip was named on a route whose subject is not a chip. Refused rather than dropped, because silently "
    "ignoring it would turn a caller bug into a question answered about the wrong source.";
// Covers the whole range check, so chip 33 gets this line just as chip 0 does.
inline constexpr const char* noChipSelected =
    "no chip selected. A stem question must name a chip 1..32 -- public chips map external Reader slots 0..31, "
    "and the internal master is not slot 0.";
inline constexpr const char* subjectUnresolved = "the subject could not be resolved.";
// Given on every route but MASTERING_FOLLOWUP, the Stem routes included, as soon as the list is
// not empty.
inline constexpr const char* supportingChipsRefused =
    "supporting chips are honoured only on a Mastering follow-up. Accepting them here would let a Mastering "
    "Analyze be assembled out of stem evidence.";
// Completed by the first offending number, with no route name in front: "supporting chip 40 is
// outside 1..32." The limits in the text repeat those the router passes to its range check, so
// change both together.
inline constexpr const char* supportingChipHead = "supporting chip ";
inline constexpr const char* supportingChipOutOfRange = " is outside 1..32.";
// Reads "reference 4 is outside 1..3."; the upper limit is also the loop bound of
// referencesNamedInQuestion.
inline constexpr const char* referenceHead = "reference ";
inline constexpr const char* referenceOutOfRange = " is outside 1..3.";
// Carries its route name in the literal, so the router adds no head; adding one would print the
// name twice.
inline constexpr const char* compareWithoutReference =
    "REFERENCE_COMPARE: no reference was requested. A compare-to-reference request with nothing to compare "
    "against would produce comparison prose with no reference behind it, so it is refused here rather than sent.";

} // namespace tonvo::evidence::texts
