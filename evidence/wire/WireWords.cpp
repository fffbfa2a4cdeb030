/*
 * Turns evidence enumeration values, and one plain integer rung, into fixed words, with one switch
 * per function. Each switch ends in a default, so an out-of-range value still gets an answer and
 * no function returns null. The results are string literals: callers may keep the pointers and
 * must not free them. A ChangeStatus has both a detailed and a coarse word, and a verdict's
 * position feeds both its direction and its technical status.
 */
#include "evidence/wire/WireWords.h"

namespace tonvo::evidence
{

const char* refusalKindName (RefusalKind kind) noexcept
{
    switch (kind)
    {
        case RefusalKind::NOT_SUPPLIED:   return "NOT_SUPPLIED";
        case RefusalKind::NOT_CALIBRATED: return "NOT_CALIBRATED";
        case RefusalKind::NOT_COMPARABLE: return "NOT_COMPARABLE";
        // The named case and the default share one return. With a default present, GCC and Clang's
        // -Wswitch stays quiet, so an enumerator added later but left out here prints this word
        // unnoticed.
        case RefusalKind::UNSPECIFIED:
        default:                          return "UNSPECIFIED";
    }
}

const char* skillLevelName (SkillLevel skill) noexcept
{
    switch (skill)
    {
        case SkillLevel::BEGINNER:     return "BEGINNER";
        case SkillLevel::EXPERT:       return "EXPERT";
        // An unknown level reads as the middle one, so the output cannot tell it from a real
        // INTERMEDIATE.
        case SkillLevel::INTERMEDIATE:
        default:                       return "INTERMEDIATE";
    }
}

const char* intentName (Intent intent) noexcept
{
    switch (intent)
    {
        case Intent::FOLLOW_UP:         return "FOLLOW_UP";
        case Intent::REANALYSIS:        return "REANALYSIS";
        case Intent::COMPARE_REFERENCE: return "COMPARE_REFERENCE";
        case Intent::ANALYZE:
        default:                        return "ANALYZE";
    }
}

const char* routeFamilyName (RouteFamily family) noexcept
{
    switch (family)
    {
        case RouteFamily::FULL_MIX:  return "FULL_MIX";
        case RouteFamily::MASTERING: return "MASTERING";
        case RouteFamily::SPECTRUM:  return "SPECTRUM";
        case RouteFamily::STEM:
        default:                     return "STEM";
    }
}

const char* characterPolicyName (CharacterPolicy policy) noexcept
{
    switch (policy)
    {
        case CharacterPolicy::TOWARD_HIGH:   return "TOWARD_HIGH";
        case CharacterPolicy::TOWARD_LOW:    return "TOWARD_LOW";
        case CharacterPolicy::ENVELOPE_ONLY:
        default:                             return "ENVELOPE_ONLY";
    }
}

const char* basisName (Basis basis) noexcept
{
    switch (basis)
    {
        // The words are written out, not derived: these enumerators are in camel case, their words
        // in upper case with underscores.
        case Basis::instantaneous: return "INSTANTANEOUS";
        case Basis::captureWindow: return "CAPTURE_WINDOW";
        case Basis::unknown:
        default:                   return "UNKNOWN";
    }
}

const char* toleranceRungName (ToleranceRung rung) noexcept
{
    switch (rung)
    {
        case ToleranceRung::EXACT:         return "EXACT";
        case ToleranceRung::NEIGHBOUR:     return "NEIGHBOUR";
        case ToleranceRung::FAMILY:        return "FAMILY";
        case ToleranceRung::DEFAULT_GENRE: return "DEFAULT_GENRE";
        case ToleranceRung::NONE:
        default:                           return "NONE";
    }
}

const char* zoneName (Zone zone) noexcept
{
    switch (zone)
    {
        case Zone::LOWER_EDGE:   return "LOWER_EDGE";
        case Zone::CONSERVATIVE: return "CONSERVATIVE";
        case Zone::CENTER:       return "CENTER";
        case Zone::CHARACTER:    return "CHARACTER";
        case Zone::UPPER_EDGE:   return "UPPER_EDGE";
        case Zone::NONE:
        default:                 return "NONE";
    }
}

const char* changeStatusName (ChangeStatus status) noexcept
{
    switch (status)
    {
        case ChangeStatus::UNCHANGED:          return "UNCHANGED";
        case ChangeStatus::CHANGED_IN_SPEC:    return "CHANGED_IN_SPEC";
        case ChangeStatus::IMPROVED_STILL_OUT: return "IMPROVED_STILL_OUT";
        case ChangeStatus::RESOLVED:           return "RESOLVED";
        case ChangeStatus::DEGRADED:           return "DEGRADED";
        case ChangeStatus::OVERSHOT:           return "OVERSHOT";
        case ChangeStatus::NOT_COMPARABLE:
        default:                               return "NOT_COMPARABLE";
    }
}

const char* changeClassName (ChangeStatus status) noexcept
{
    switch (status)
    {
        case ChangeStatus::UNCHANGED:          return "UNCHANGED";
        // Five statuses fall through to one word: DEGRADED and RESOLVED both give "CHANGED", so
        // whether a move was good or bad has to come from changeStatusName.
        case ChangeStatus::CHANGED_IN_SPEC:
        case ChangeStatus::IMPROVED_STILL_OUT:
        case ChangeStatus::RESOLVED:
        case ChangeStatus::DEGRADED:
        case ChangeStatus::OVERSHOT:           return "CHANGED";
        case ChangeStatus::NOT_COMPARABLE:
        default:                               return "UNRELIABLE";
    }
}

const char* directionName (MetricVerdict::Position position) noexcept
{
    switch (position)
    {
        case MetricVerdict::Position::below: return "OUT_LOW";
        case MetricVerdict::Position::above: return "OUT_HIGH";
        // A value inside its range and one that was never judged both land here, so "NONE" does
        // not by itself mean in range.
        default:                             return "NONE";
    }
}

// The flag is tested before the position: a verdict below its range with usable false gives
// "NOT_CALIBRATED", though directionName still gives "OUT_LOW" for it.
const char* technicalStatusName (const MetricVerdict& verdict, bool usable) noexcept
{
    // judgeMetric gives a verdict a position only when it judged the value against a
    // calibrated range.
    if (usable)
    {
        switch (verdict.position)
        {
            case MetricVerdict::Position::inside: return "IN_SPEC";
            case MetricVerdict::Position::below:
            case MetricVerdict::Position::above:  return "OUT_OF_SPEC";
            // Leaves the switch for the shared return below, so a usable verdict without a judged
            // position ends like an unusable one.
            default:                              break;
        }
    }

    return "NOT_CALIBRATED";
}

// Takes a bare integer, so 0, 3 or a negative rung gives "none"; the words are lower case, unlike
// those of toleranceRungName.
const char* genreConventionRungName (std::int32_t rung) noexcept
{
    switch (rung)
    {
        case 1:  return "exact";
        case 2:  return "family";
        default: return "none";
    }
}

} // namespace tonvo::evidence
