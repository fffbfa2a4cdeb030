/*
 * Checks a planned request against the rules of its route and turns it into what the assembler
 * reads. The checks run in a fixed order, subject first, then supporting chips, then references,
 * and the first failure returns at once with a single line. Relationship lanes are decided last
 * because on a Mastering follow-up they depend on the supporting chips accepted before.
 */
#include "evidence/routing/SubjectRouter.h"

#include "evidence/routing/RoutingTexts.h"

#include <algorithm>

namespace tonvo::evidence
{

using namespace tonvo::evidence;

namespace
{
    // Takes its argument by value, so the caller's input keeps its order and repeats.
    std::vector<int> sortedUnique (std::vector<int> numbers)
    {
        std::sort (numbers.begin(), numbers.end());
        numbers.erase (std::unique (numbers.begin(), numbers.end()), numbers.end());
        return numbers;
    }

    // Both limits are inside the range. {5, 40, 0} against 1..32 yields a pointer to 40, the first
    // in input order; it points into the caller's vector and is valid only as long as that is.
    const int* firstOutside (const std::vector<int>& numbers, int lo, int hi)
    {
        const auto it = std::find_if (numbers.begin(), numbers.end(), [=] (int n) { return n < lo || n > hi; });
        return it != numbers.end() ? &*it : nullptr;
    }

    // Callers return the result immediately, which is what keeps the refusals to one line.
    RouteResolution& refuse (RouteResolution& resolution, std::string line)
    {
        resolution.ok = false;
        resolution.refusals.push_back (std::move (line));
        return resolution;
    }
}

RouteResolution SubjectRouter::resolve (const SubjectRouteInput& input) const
{
    RouteResolution resolution;
    auto& request = resolution.request;
    const auto route = input.route;
    const std::string head = std::string (routeName (route)) + texts::routeSeparator;

    // Filled before any check, so a refused resolution still holds part of a request; ok alone
    // tells whether it may be used.
    request.family = routeFamilyOf (route);
    request.intent = intentForRoute (route);
    request.genre = input.genre;
    request.stemType = input.stemType;
    request.includeDiagnostics = input.includeDiagnostics;
    resolution.family = request.family;

    const bool chipRoute = route == EvidenceRoute::STEM_ANALYZE || route == EvidenceRoute::STEM_FOLLOWUP;

    if (! chipRoute)
    {
        // Dropping the chip would answer a caller's mistake about the wrong source.
        if (input.chip != 0)
            return refuse (resolution, head + texts::chipOnMasterRoute);

        request.chip = 0;
    }
    else
    {
        if (input.chip < 1 || input.chip > 32)
            return refuse (resolution, head + texts::noChipSelected);

        request.chip = input.chip;
    }

    // Needs request.chip settled above, since the key is built from it.
    resolution.subjectKey = subjectKeyForRoute (route, request.chip);

    if (resolution.subjectKey.empty())
        return refuse (resolution, head + texts::subjectUnresolved);

    if (! input.supportingChips.empty())
    {
        if (route != EvidenceRoute::MASTERING_FOLLOWUP)
            return refuse (resolution, head + texts::supportingChipsRefused);

        if (const auto* outside = firstOutside (input.supportingChips, 1, 32))
            return refuse (resolution, texts::supportingChipHead + std::to_string (*outside) + texts::supportingChipOutOfRange);

        // {7, 3, 7} becomes {3, 7}.
        request.supportingChips = sortedUnique (input.supportingChips);
    }

    // Applies on every route, not just on a comparison.
    if (const auto* outside = firstOutside (input.references, 1, 3))
        return refuse (resolution, texts::referenceHead + std::to_string (*outside) + texts::referenceOutOfRange);

    request.references = sortedUnique (input.references);

    if (route == EvidenceRoute::REFERENCE_COMPARE && request.references.empty())
        return refuse (resolution, texts::compareWithoutReference);

    // Stem packages, Mastering Analyze packages and reference comparisons never carry
    // relationship lanes.
    if (isRelationalRoute (route))
        request.includeRelationships = input.wantRelationships;
    else if (route == EvidenceRoute::MASTERING_FOLLOWUP)
        request.includeRelationships = input.wantRelationships && ! request.supportingChips.empty();
    else
        request.includeRelationships = false;

    // Passed through as a wish: the session looks the previous package up again and assembles
    // without a comparison if there is none.
    resolution.reanalysis = input.reanalysis;
    resolution.ok = true;
    return resolution;
}

} // namespace tonvo::evidence
