#pragma once

#include "evidence/verdicts/Vocabulary.h"

#include <cstdint>
#include <string>

namespace tonvo::evidence
{

//==============================================================================
/** The nine routes an evidence request travels on. A value outside 0..8 is no route;
    every function below answers for it with the "UNKNOWN" row. */
enum class EvidenceRoute : std::uint8_t
{
    STEM_ANALYZE = 0,
    STEM_FOLLOWUP = 1,
    FULLMIX_ANALYZE = 2,
    FULLMIX_FOLLOWUP = 3,
    STEMS_OVERVIEW = 4,
    MASTERING_ANALYZE = 5,
    MASTERING_FOLLOWUP = 6,
    SPECTRUM_FOLLOWUP = 7,
    REFERENCE_COMPARE = 8
};

/** What a request asks for. No route maps to REANALYSIS; a reanalysis is an Analyze
    compared with the subject's previous package. */
enum class Intent : std::uint8_t
{
    ANALYZE = 0,
    FOLLOW_UP = 1,
    REANALYSIS = 2,
    COMPARE_REFERENCE = 3
};

/** The user's proficiency, which the answer is written for. */
enum class SkillLevel : std::uint8_t
{
    BEGINNER = 0,
    INTERMEDIATE = 1,
    EXPERT = 2
};

//==============================================================================
// The route table. Pure functions over constant data; any thread.

/** "STEM_ANALYZE" ... "REFERENCE_COMPARE"; "UNKNOWN" outside 0..8. */
const char* routeName (EvidenceRoute route) noexcept;

/** The route's family; STEM outside 0..8. */
RouteFamily routeFamilyOf (EvidenceRoute route) noexcept;

/** The route's intent; ANALYZE outside 0..8. */
Intent intentForRoute (EvidenceRoute route) noexcept;

/** The routes about channels against each other: full mix, stems overview, spectrum. */
bool isRelationalRoute (EvidenceRoute route) noexcept;

/** The routes about the master bus alone: Mastering and reference comparison. */
bool isMasteringRoute (EvidenceRoute route) noexcept;

/** "master" for the mastering and relational routes; otherwise "chip:" + the chip for
    a chip 1..32, and empty for any other chip. */
std::string subjectKeyForRoute (EvidenceRoute route, int chip);

/** The route a typed question on this route travels on; STEM_FOLLOWUP outside 0..8. */
EvidenceRoute followUpRouteFor (EvidenceRoute route) noexcept;

/** The route an Analyze press on this route plans: a follow-up folds to its Analyze
    route; the other routes, and values outside 0..8, stay as they are. */
EvidenceRoute analyzeRouteFor (EvidenceRoute route) noexcept;

} // namespace tonvo::evidence
