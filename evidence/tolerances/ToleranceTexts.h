/*
 * Supplies the fixed wording for range descriptions, tolerance and mixing blocks, source notes and
 * band verdicts as constant text pieces. Most are fragments: names and numbers go into the gaps
 * between them, and related pieces are declared in reading order. Leading spaces, brackets, quotes
 * and new lines belong to the pieces, so a changed edge character alters how the neighbouring text
 * joins up. The pieces are inline constants, so every source file that includes them shares one
 * definition, and they hold no state.
 */
#pragma once

namespace tonvo::evidence::texts
{

//==============================================================================
// Every fixed text the tolerance store writes into prompts and reports, side by side
// for review. The lengths of the three long paragraphs and of the first mixing piece
// are part of the prompt contract and are checked by the tests.

//==============================================================================
// Range descriptions appended to measurement lines.

inline constexpr const char* rangeOpening = " | range ";
// With sample numbers the pieces join as " | range -14 to -9, ideal -11 -> OUT, 1.5 above max".
inline constexpr const char* rangeTo = " to ";
inline constexpr const char* rangeIdeal = ", ideal ";
inline constexpr const char* verdictIn = " -> IN";
// Ends in a comma and a space because a distance has to follow, and then aboveMax or belowMin. The
// IN text is complete by itself.
inline constexpr const char* verdictOut = " -> OUT, ";
inline constexpr const char* aboveMax = " above max";
inline constexpr const char* belowMin = " below min";
// Opens a bracket that is closed by familySourceClose or profileSourceClose, depending on the kind
// of source. A sample result is "  [techno profile, conf 0.8]".
inline constexpr const char* sourceOpen = "  [";
inline constexpr const char* familySourceConf = " family envelope, conf ";
// The closing piece of the family variant also says that the range was widened, so the two
// closings cannot be swapped without changing the meaning.
inline constexpr const char* familySourceClose = " -- widened]";
inline constexpr const char* profileSourceConf = " profile, conf ";
inline constexpr const char* profileSourceClose = "]";

//==============================================================================
// The master-bus and mixing-rules blocks.

inline constexpr const char* masterHeadingOpen = "GENRE TOLERANCES (";
// Carries the new line that puts the explanation on a line of its own.
inline constexpr const char* masterHeadingClose = " / master bus) -- AUTHORITATIVE for this Mastering Analyze:\n";

/** 435 characters with the closing new line. */
inline constexpr const char* masterExplanation =
    "Each field is [min, max] plus a reference-center/ideal value. "
    "The closed interval [min, max] is the technical healthy envelope; the ideal is a reference, not an optimisation target. "
    "A result inside the range may still have creative room toward a stronger, genre-appropriate character zone: "
    "that is an opportunity, not a defect, never a reason to think \"more is always better\". "
    "Compare only validated measurements against these ranges.\n";

inline constexpr const char* mixingHeadingOpen = "GENRE MIXING RULES (";
// Starts with a space and no slash, unlike the master heading, because the genre name directly
// before it is part of the same phrase.
inline constexpr const char* mixingHeadingClose = " cross-stem relationships) -- AUTHORITATIVE for this Full Mix Analyze:\n";

/** 183 characters; the genre name follows it. */
inline constexpr const char* mixingExplanationFirst =
    "Each field is [min, max] with ideal value.  These describe how stems should relate to each other "
    "(sidechain depth, vocal forwardness, effect send levels, drum bus glue) for a typical ";

/** 300 characters with the closing new line; follows the genre name. */
inline constexpr const char* mixingExplanationSecond =
    " mix.  When the engineer's mix violates these relationships (a kick that sits too quiet against the rest "
    "of the mix, a vocal reverb that is far too wet, a missing sidechain pump in an EDM mix), cite the specific "
    "rule and recommend a move toward the nearest edge of its range, never toward the ideal.\n";

// A field reads "key : [-14, -9]  ideal -11" once filled in. None of these three pieces ends the
// line, so the new line has to be added after the ideal value.
inline constexpr const char* rangeFieldOpen = " : [";
inline constexpr const char* rangeFieldSeparator = ", ";
inline constexpr const char* rangeFieldIdeal = "]  ideal ";

//==============================================================================
// Notes that name a profile's source.

inline constexpr const char* borrowedNoteOpen = "[NOTE: \"";
// The note has four gaps: the name without a profile, the profile kind inside quotes, the donor,
// and the first name again before "-specific". The closing piece starts with a hyphen, so no space
// may be put before it.
inline constexpr const char* borrowedNoteNoProfile = "\" has no calibrated \"";
inline constexpr const char* borrowedNoteUses = "\" profile; these use the ";
inline constexpr const char* borrowedNoteInstrument = " profile for that instrument. Say so if you cite them, and do not present them as ";
inline constexpr const char* borrowedNoteClose = "-specific targets.]";

// The family name comes next, then what has no data, then the neighbourhood that was searched, and
// last the confidence number between "Confidence " and the widening advice.
inline constexpr const char* familyNoteOpen = "PROFILE SOURCE: ";
inline constexpr const char* familyNoteEnvelope = " family envelope";
inline constexpr const char* familyNoteNo = " -- no ";
inline constexpr const char* familyNoteNeighbourhood = " data and none in the ";
inline constexpr const char* familyNoteMeasuredOnly =
    " neighbourhood. Ranges below are family-level and MEASURED-ONLY: no reverb, sidechain, hierarchy or bus targets "
    "apply. Confidence ";
inline constexpr const char* familyNoteWiden = " -- widen your ranges accordingly.";
// This piece and the next begin with a new line instead of ending with one, so either can be left
// out without leaving a blank line behind.
inline constexpr const char* familyNoteGuardrail = "\nGUARDRAIL: ";
inline constexpr const char* familyNoteJudgeOn = "\nJUDGE ON: ";

// Both names stand inside quotes that these pieces open and close, so they are inserted bare.
inline constexpr const char* noDataNoteOpen = "NO CALIBRATED DATA for \"";
inline constexpr const char* noDataNoteIn = "\" in \"";
inline constexpr const char* noDataNoteClose =
    "\" -- and none in any genre or family we hold. Judge it conventionally and say that you are doing so. Do NOT "
    "state a range, and do NOT present general knowledge as this genre's calibration.";

//==============================================================================
// The band-balance verdict block.

inline constexpr const char* bandBlockUnavailable = "BAND BALANCE VERDICTS: NOT_AVAILABLE";
// The quote opened here is not closed by the piece that follows, which begins with a full stop, so
// the closing quote is added along with the type. Without a type, the first and the last piece
// still join into a correct sentence.
inline constexpr const char* bandBlockUnavailableType = " for instrument type \"";
inline constexpr const char* bandBlockUnavailableRest =
    ". No calibrated band curve exists for this element. Do NOT invent band targets or present general knowledge as "
    "this genre's curve -- say the calibrated curve is unavailable and describe the measured balance without "
    "stamping a verdict.\n";

// The colon and new line are kept apart in bandBlockHeadingEnd so that the optional notes can
// stand between the closing parenthesis and the colon.
inline constexpr const char* bandBlockHeadingOpen = "BAND BALANCE VERDICTS (vs ";
inline constexpr const char* bandBlockHeadingClose = " curve, V2)";
inline constexpr const char* bandBlockOtherCurveOpen = "  [NOTE: no calibrated curve exists for \"";
inline constexpr const char* bandBlockOtherCurveUses = "\"; these verdicts use the ";
inline constexpr const char* bandBlockOtherCurveCite = " curve. Say so if you cite them, and do not present them as ";
// The widening factor follows the x directly, as in "x1.5 for family-level confidence".
inline constexpr const char* bandBlockWidenedOpen = "  [RANGES WIDENED x";
inline constexpr const char* bandBlockWidenedClose = " for family-level confidence -- fewer and softer verdicts by design.]";
inline constexpr const char* bandBlockHeadingEnd = ":\n";

/** 628 characters with the closing new line. */
inline constexpr const char* bandRules =
    "  Technical verdicts use the exact printed band_db_below_rms RANGE. "
    "Healthy means the shown measurement lies inside [min, max]. "
    "A value up to 0.5 dB outside is still outside: it is marked Watch (boundary tolerance), never Healthy; "
    "more than 2 dB outside is a Problem. "
    "When corrective action is warranted, target the nearest edge, never the ideal. "
    "The ideal is a descriptive reference centre, not a bull's-eye: a Healthy band must not be corrected merely to "
    "approach the ideal. "
    "Creative enhancement is a separate decision, made only when another validated metric or the context supports "
    "it, without leaving the healthy envelope.\n";

/** Row names of the band block, in band order. */
inline constexpr const char* bandRowNames[7] { "Sub", "Mud", "Box", "Mid", "Presence", "Harsh", "Air" };

// A row continues as "   [range", the two edges, then the measured value. The closing bracket is
// not part of either piece.
inline constexpr const char* bandRowRangeOpen = "   [range ";
inline constexpr const char* bandRowMeasured = ", measured ";

//==============================================================================
// Verdict words of one band.

inline constexpr const char* wordSilent = "Silent";
inline constexpr const char* wordNotAvailable = "n/a";
inline constexpr const char* wordHealthy = "Healthy";
// The condition words match the choices of judgeBandLane: Harsh, Excessive and Buildup for a band
// above its range, Weak and Thin for one below it.
inline constexpr const char* wordHarsh = "Harsh";
inline constexpr const char* wordExcessive = "Excessive";
inline constexpr const char* wordBuildup = "Buildup";
inline constexpr const char* wordWeak = "Weak";
inline constexpr const char* wordThin = "Thin";
// Each suffix starts with a space and is appended to a condition word. Under the limits stated in
// bandRules, 0.3 dB outside is the near-edge Watch, 1.2 dB a plain Watch and 2.5 dB a Problem.
inline constexpr const char* suffixNearEdge = " (Watch -- within 0.5 dB of range edge)";
inline constexpr const char* suffixWatch = " (Watch)";
inline constexpr const char* suffixProblem = " (Problem)";

} // namespace tonvo::evidence::texts
