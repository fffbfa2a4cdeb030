#pragma once

#include "evidence/routing/EvidenceRoute.h"

#include <string>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
/** What the session hands the router: the planned request with the context's genre
    and diagnostics flag. */
struct SubjectRouteInput
{
    EvidenceRoute route = EvidenceRoute::STEM_ANALYZE;
    int chip = 0;
    std::vector<int> supportingChips;
    std::vector<int> references;
    std::string genre;
    std::string stemType;
    bool reanalysis = false;
    bool includeDiagnostics = false;
    bool wantRelationships = true;
};

/** What the package assembly reads of a resolved route. */
struct AssemblyRequest
{
    RouteFamily family = RouteFamily::STEM;
    Intent intent = Intent::ANALYZE;
    /** The subject chip 1..32 on Stem routes; else 0. */
    int chip = 0;
    /** Supporting chips of a Mastering follow-up, ascending and unique. */
    std::vector<int> supportingChips;
    /** References 1..3, ascending and unique. */
    std::vector<int> references;
    std::string genre;
    std::string stemType;
    bool includeDiagnostics = false;
    /** Masking and buildup lanes may join the package. */
    bool includeRelationships = true;
};

/** A checked request ready for assembly, or the router's one refusal line. */
struct RouteResolution
{
    /** The request may be assembled. */
    bool ok = false;
    /** What the assembler reads. */
    AssemblyRequest request;
    /** Family of the store key (the request's). */
    RouteFamily family = RouteFamily::STEM;
    /** "master" or "chip:<N>". */
    std::string subjectKey;
    /** Compare against the subject's previous package. */
    bool reanalysis = false;
    /** At most one refusal line. */
    std::vector<std::string> refusals;
};

//==============================================================================
/**
    Checks a planned request against its route and resolves the subject it is about:
    a chip only where the subject is a chip, supporting chips only on a Mastering
    follow-up, references in range, and relationships only on routes that carry them.
    A request it refuses is never assembled. Stateless; message thread.
*/
class SubjectRouter
{
public:
    /** The resolution of the input; the first refusal ends it. */
    RouteResolution resolve (const SubjectRouteInput& input) const;
};

} // namespace tonvo::evidence
