/*
 * Holds the fixed wording of the evidence document as compile-time constants: schema identity,
 * refusal lines, notes, and the labels and rules attached to conventions. They point to string
 * literals, which live as long as the program, so they can be passed around without copying. Much
 * of the wording tells the reader how far the data may be relied on, so an edit here changes what
 * is sent and not just a label.
 */
#pragma once

namespace tonvo::evidence::texts
{

//==============================================================================
// The fixed texts of the evidence document "tonvo.evidence.v1", side by side.

inline constexpr const char* evidenceSchema = "tonvo.evidence.v1";
// The same 1 that ends the schema name as v1, given as a number; the two have to change together.
inline constexpr int evidenceSchemaVersion = 1;

/** The serializer's refusals, tested in this order. */
inline constexpr const char* wireRefusedUnsealed =
    "EvidenceWireV1 refused an UNSEALED package. Sealed means finished and not modified since; sending an unsealed "
    "package would let a later mutation change what the model was told, invisibly.";
// Adjacent literals are joined with nothing between them, so the space that ends the first piece
// has to stay.
inline constexpr const char* wireRefusedNoSubject =
    "EvidenceWireV1 refused a package with no subject. A response with no subject is a response about nothing that "
    "still reads as a measurement report.";
// Worded for CompareReference packages alone; the text makes no demand for a reference on other
// packages.
inline constexpr const char* wireRefusedNoReference =
    "EvidenceWireV1 refused a CompareReference package that requested no reference: it would produce comparison prose "
    "with no reference behind it.";

/** Follows "<metric> (<source>" in the note of a measurement that is not a number. */
inline constexpr const char* nonFiniteValueNote =
    "): the measured value is not a finite number, so it travels as null rather than as a substituted value.";

/** "decimals_from". */
inline constexpr const char* decimalsFromVerdict = "verdict";
inline constexpr const char* decimalsFromWireDefault = "wire_default";

/** The readiness word when nothing was assessed. */
inline constexpr const char* notAssessed = "NOT_ASSESSED";

/** A subject's production conventions. */
inline constexpr const char* processConventionCategory = "ADVISORY_PROCESS_CONVENTION";
inline constexpr const char* processConventionProvenance = "TONVO_CALIBRATED_CONVENTION";
// The order in the text matters: the settings come after the decision to intervene, so they cannot
// serve as the reason for it.
inline constexpr const char* processConventionRule =
    "TONVO-owned settings for THIS subject's own stem type. Never a verdict input: measure, judge, decide an "
    "intervention is justified, THEN retrieve these.";

/** The genre's mixing rules. */
inline constexpr const char* relationalConventionCategory = "ADVISORY_RELATIONAL_CONVENTION";
inline constexpr const char* relationalConventionProvenance = "TONVO_RELATIONAL_CONVENTION";
// Same three-part form as the subject's set above: category, provenance, rule. Here the choice of
// which source moves rests on relational evidence, and the convention only supplies settings
// afterwards.
inline constexpr const char* relationalConventionRule =
    "How stems relate in this genre. Relational evidence decides WHICH source moves; these supply the settings once "
    "that decision is made.";

/** The genre's conventions. */
inline constexpr const char* conventionAuthority =
    "CONVENTION, NOT MEASUREMENT. These describe what is customary for this genre and family. TONVO did not measure "
    "any of them. Never call one in spec, out of spec, high, low, correct or wrong.";
// Explains the two rung words to the reader. An instrument with its own block in the genre is
// marked exact and gets no family block; one without may be given its family's block, marked
// family.
inline constexpr const char* conventionPrecedence =
    "rung 'exact' = this genre authored this convention for this instrument. rung 'family' = the instrument's family "
    "in this genre. Exact always wins; a family block is only sent when no exact one exists.";

} // namespace tonvo::evidence::texts
