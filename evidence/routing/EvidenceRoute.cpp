/*
 * Answers questions about a route from one constant table, indexed by the route's numeric value.
 * Most functions read through rowOrUnknown, which supplies a fallback row, so they need no range
 * check of their own. analyzeRouteFor uses rowOf directly because it must hand an unknown value
 * back unchanged.
 */
#include "evidence/routing/EvidenceRoute.h"

#include "evidence/box/BoxTexts.h"

#include <array>

namespace tonvo::evidence
{

namespace
{
    struct RouteRow
    {
        const char* name;
        RouteFamily family;
        Intent intent;
        bool relational;
        bool mastering;
        // True in each row that is relational or mastering; such a route has the master as its
        // subject, whatever chip is passed.
        bool masterSubject;
        EvidenceRoute followUp;
        EvidenceRoute analyze;
    };

    using R = EvidenceRoute;

    // The rows must stand in the order of the enum values, because rowOf uses the value as the
    // index and does not compare names. A new route needs its row at that position and a larger
    // array size.
    constexpr std::array<RouteRow, 9> routeTable { {
        { "STEM_ANALYZE",       RouteFamily::STEM,      Intent::ANALYZE,           false, false, false, R::STEM_FOLLOWUP,      R::STEM_ANALYZE },
        { "STEM_FOLLOWUP",      RouteFamily::STEM,      Intent::FOLLOW_UP,         false, false, false, R::STEM_FOLLOWUP,      R::STEM_ANALYZE },
        { "FULLMIX_ANALYZE",    RouteFamily::FULL_MIX,  Intent::ANALYZE,           true,  false, true,  R::FULLMIX_FOLLOWUP,   R::FULLMIX_ANALYZE },
        { "FULLMIX_FOLLOWUP",   RouteFamily::FULL_MIX,  Intent::FOLLOW_UP,         true,  false, true,  R::FULLMIX_FOLLOWUP,   R::FULLMIX_ANALYZE },
        { "STEMS_OVERVIEW",     RouteFamily::FULL_MIX,  Intent::FOLLOW_UP,         true,  false, true,  R::STEMS_OVERVIEW,     R::STEMS_OVERVIEW },
        { "MASTERING_ANALYZE",  RouteFamily::MASTERING, Intent::ANALYZE,           false, true,  true,  R::MASTERING_FOLLOWUP, R::MASTERING_ANALYZE },
        { "MASTERING_FOLLOWUP", RouteFamily::MASTERING, Intent::FOLLOW_UP,         false, true,  true,  R::MASTERING_FOLLOWUP, R::MASTERING_ANALYZE },
        { "SPECTRUM_FOLLOWUP",  RouteFamily::SPECTRUM,  Intent::FOLLOW_UP,         true,  false, true,  R::SPECTRUM_FOLLOWUP,  R::SPECTRUM_FOLLOWUP },
        { "REFERENCE_COMPARE",  RouteFamily::MASTERING, Intent::COMPARE_REFERENCE, false, true,  true,  R::REFERENCE_COMPARE,  R::REFERENCE_COMPARE },
    } };

    /** The row of every value outside the table; its Analyze route is the value itself. */
    constexpr RouteRow unknownRow { "UNKNOWN", RouteFamily::STEM, Intent::ANALYZE, false, false, false,
                                    R::STEM_FOLLOWUP, R::STEM_ANALYZE };

    const RouteRow* rowOf (EvidenceRoute route) noexcept
    {
        // The underlying type is unsigned, so one comparison covers the whole range: 8 finds the
        // last row, 9 gives nullptr.
        const auto index = (std::size_t) route;
        return index < routeTable.size() ? &routeTable[index] : nullptr;
    }

    const RouteRow& rowOrUnknown (EvidenceRoute route) noexcept
    {
        const auto* row = rowOf (route);
        return row != nullptr ? *row : unknownRow;
    }
}

const char* routeName (EvidenceRoute route) noexcept       { return rowOrUnknown (route).name; }
RouteFamily routeFamilyOf (EvidenceRoute route) noexcept   { return rowOrUnknown (route).family; }
Intent intentForRoute (EvidenceRoute route) noexcept       { return rowOrUnknown (route).intent; }
bool isRelationalRoute (EvidenceRoute route) noexcept      { return rowOrUnknown (route).relational; }
bool isMasteringRoute (EvidenceRoute route) noexcept       { return rowOrUnknown (route).mastering; }
EvidenceRoute followUpRouteFor (EvidenceRoute route) noexcept { return rowOrUnknown (route).followUp; }

EvidenceRoute analyzeRouteFor (EvidenceRoute route) noexcept
{
    const auto* row = rowOf (route);
    return row != nullptr ? row->analyze : route;
}

std::string subjectKeyForRoute (EvidenceRoute route, int chip)
{
    // Tested before the chip, so FULLMIX_ANALYZE with chip 5 still gives the master key. An
    // unknown route is not a master subject and falls through to the chip rule.
    if (rowOrUnknown (route).masterSubject)
        return texts::masterKey;

    // Chip 7 gives the prefix followed by 7; 0 and 33 give an empty key, which callers must
    // expect.
    return chip >= 1 && chip <= 32 ? texts::chipKeyPrefix + std::to_string (chip) : std::string();
}

} // namespace tonvo::evidence
