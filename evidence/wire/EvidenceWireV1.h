#pragma once

#include "evidence/package/EvidencePackage.h"
#include "evidence/routing/EvidenceRoute.h"
#include "evidence/wire/WireJson.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tonvo::platform
{
class TraceRing;
}

namespace tonvo::evidence
{

//==============================================================================
/** What the session knows of a request beyond its package. */
struct WireContext
{
    SkillLevel skill = SkillLevel::INTERMEDIATE;
    std::string language = "English";
    /** routeName of the planned route. */
    std::string route;
    std::string clientVersion;
    std::string sessionId;
    /** The user's question; empty for a plain Analyze. */
    std::string question;
    /** The supporting chips of the resolved route. */
    std::vector<std::int32_t> supportingChips;
};

/** The document, or the one line saying why it was not written. */
struct WireResult
{
    bool ok = false;
    /** The document; empty on refusal. */
    std::string text;
    /** The refusal line; empty on success. */
    std::vector<std::string> refusals;
    /** Package measurements written with a finite value. */
    std::int32_t measurementsWritten = 0;
    /** Vector lanes written, the references' included. */
    std::int32_t vectorsWritten = 0;
    /** Entries of every "production_conventions" "values" array. */
    std::int32_t conventionValuesWritten = 0;
    /** Entries of "mixing_rules" "relations". */
    std::int32_t relationsWritten = 0;
    /** Entries of "mixing_rules" "stem_hierarchy_db". */
    std::int32_t hierarchyEntriesWritten = 0;
    /** PAYLOAD trace records the ring accepted. */
    std::int32_t payloadRecordsWritten = 0;
};

//==============================================================================
/**
    Writes one sealed package as the evidence document "tonvo.evidence.v1": compact
    JSON with a fixed member order, every measurement with its unrounded value ("%.17g"
    of the widened float), its display text ("%.*f"), its tolerance and verdict words,
    then the lanes, relationships, references, reanalysis, mastering readiness,
    readiness, blockers, refusals, conventions and counts. A number that is not finite
    is written null or left out; a measurement value that is not finite adds a note to
    the blockers instead of a substitute.

    While the chain trace is on, each finite traced measurement logs its PAYLOAD record
    with the text printed, so the chain check can prove the printed number is the
    measured one.

    Stateless; one pass into one text; message thread.
*/
class EvidenceWireV1
{
public:
    /** The document of a package, logging PAYLOAD records into the module's ring. */
    WireResult write (const EvidencePackage& package, const WireContext& context) const;

    /** The same, logging into the given ring. */
    WireResult write (const EvidencePackage& package, const WireContext& context, platform::TraceRing& ring) const;

    /** One lane object, as an array element. */
    static void writeVectorLane (WireJsonWriter& writer, const VectorLane& lane);

    /** The member `name`: an array of masking or buildup lane objects. */
    static void writeRelationship (WireJsonWriter& writer, const char* name, const std::vector<RelationshipLane>& lanes,
                                   bool masking);
};

} // namespace tonvo::evidence
