#pragma once

#include "evidence/box/BoxFieldCatalogue.h"
#include "evidence/package/EvidencePackage.h"
#include "evidence/routing/EvidenceRoute.h"
#include "evidence/tolerances/ToleranceProvider.h"
#include "evidence/verdicts/VerdictArithmetic.h"
#include "evidence/verdicts/Vocabulary.h"

#include <cstdint>

namespace tonvo::evidence
{

//==============================================================================
// The words in which the evidence wire and the text prompts name the values of the
// evidence enumerations. Every code outside an enumeration gets the last word of its
// row, so a value read from anywhere still prints a word the service knows. Static
// texts; pure functions, any thread.
//
// Provenance, lane conditions and readiness have their words beside their types
// (provenanceProseName, laneConditionName, readinessName).

/** "NOT_SUPPLIED", "NOT_CALIBRATED", "NOT_COMPARABLE"; "UNSPECIFIED" for any other code. */
const char* refusalKindName (RefusalKind kind) noexcept;

/** "BEGINNER", "INTERMEDIATE", "EXPERT"; "INTERMEDIATE" for any other code. */
const char* skillLevelName (SkillLevel skill) noexcept;

/** "ANALYZE", "FOLLOW_UP", "REANALYSIS", "COMPARE_REFERENCE"; "ANALYZE" for any other code. */
const char* intentName (Intent intent) noexcept;

/** "STEM", "FULL_MIX", "MASTERING", "SPECTRUM"; "STEM" for any other code. */
const char* routeFamilyName (RouteFamily family) noexcept;

/** "TOWARD_HIGH", "TOWARD_LOW"; "ENVELOPE_ONLY" for any other code. */
const char* characterPolicyName (CharacterPolicy policy) noexcept;

/** "INSTANTANEOUS", "CAPTURE_WINDOW"; "UNKNOWN" for any other code. */
const char* basisName (Basis basis) noexcept;

/** "EXACT", "NEIGHBOUR", "FAMILY", "DEFAULT_GENRE"; "NONE" for any other code. */
const char* toleranceRungName (ToleranceRung rung) noexcept;

/** "LOWER_EDGE", "CONSERVATIVE", "CENTER", "CHARACTER", "UPPER_EDGE"; "NONE" otherwise. */
const char* zoneName (Zone zone) noexcept;

/** How a metric moved: "UNCHANGED", "CHANGED_IN_SPEC", "IMPROVED_STILL_OUT",
    "RESOLVED", "DEGRADED", "OVERSHOT"; "NOT_COMPARABLE" for any other code. */
const char* changeStatusName (ChangeStatus status) noexcept;

/** The same movement in three classes: "UNCHANGED", "CHANGED" for every real change,
    "UNRELIABLE" when there was nothing to compare. */
const char* changeClassName (ChangeStatus status) noexcept;

/** The side a verdict's value lies out of its range (a MetricVerdict position):
    "OUT_LOW" below, "OUT_HIGH" above, "NONE" otherwise. */
const char* directionName (MetricVerdict::Position position) noexcept;

/** "IN_SPEC" or "OUT_OF_SPEC" for a usable verdict that was judged against a range
    (inside, or below or above it); "NOT_CALIBRATED" for everything else. */
const char* technicalStatusName (const MetricVerdict& verdict, bool usable) noexcept;

/** The rung of a genre convention block: "exact" (1), "family" (2); "none" otherwise. */
const char* genreConventionRungName (std::int32_t rung) noexcept;

} // namespace tonvo::evidence
