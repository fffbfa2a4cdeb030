#pragma once

#include "evidence/verdicts/VerdictArithmetic.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
// What the evidence path asks the tolerance provider, and what it answers. Every text
// here is a UTF-8 byte string.

/** The rung of the fallback ladder a range came from, as the evidence wire names it. */
enum class ToleranceRung : std::uint8_t
{
    NONE = 0,
    EXACT = 1,
    NEIGHBOUR = 2,
    FAMILY = 3,
    DEFAULT_GENRE = 4
};

/** One question about a metric: a tolerance key or any other key of a profile. */
struct ToleranceQuery
{
    std::string genre;    ///< the selected genre
    std::string stemType; ///< a stem type, "master" or "mixing_rules"
    std::string metric;   ///< the key asked about
};

/** A calibrated range and where it came from. */
struct ToleranceAnswer
{
    bool found = false;                                   ///< a valid range exists
    double min = 0.0;                                     ///< lower edge
    double max = 0.0;                                     ///< upper edge
    double ideal = 0.0;                                   ///< reference centre
    ToleranceRung rung = ToleranceRung::NONE;             ///< the rung used
    std::string donor;                                    ///< the genre or family the range was taken from
    std::string donorDisplay;                             ///< that donor's display name
    std::string guardrail;                                ///< the family's critical warning
    float confidence = 0.0f;                              ///< confidence of the resolution
    CharacterPolicy policy = CharacterPolicy::ENVELOPE_ONLY; ///< which end is the genre's character
};

/** One convention: a key with its [min, max, typical] and unit. */
struct ConventionItem
{
    std::string key;      ///< the document's key
    double min = 0.0;     ///< lower edge
    double max = 0.0;     ///< upper edge
    double typical = 0.0; ///< the usual value
    std::string unit;     ///< empty when the document gives none
};

/** The genre's process conventions for a stem type. */
struct GenreConventions
{
    std::uint8_t rung = 0;            ///< 0 none, 1 the genre's own stem profile, 2 the genre's family conventions
    std::string family;               ///< set on rung 2 only
    std::string notes;                ///< the conventions' notes
    std::vector<ConventionItem> items; ///< the conventions
};

/** The production conventions of a genre's own stem profile. */
struct ProductionConventions
{
    std::string genre;                  ///< as asked
    std::string stemType;               ///< as asked
    std::string donorStemType;          ///< never filled by the provider
    std::vector<ConventionItem> values; ///< the conventions
};

/** One stem type's level relation in the mix. */
struct StemHierarchyEntry
{
    std::string stemType; ///< the stem type
    double min = 0.0;     ///< lower edge, dB
    double max = 0.0;     ///< upper edge, dB
    double typical = 0.0; ///< the usual relation, dB
};

/** The genre's cross-stem mixing rules. */
struct MixingRules
{
    std::string genre;                           ///< as asked
    std::vector<ConventionItem> relations;       ///< relation ranges between stems
    std::vector<StemHierarchyEntry> stemHierarchy; ///< level relation per stem type
    std::string stemHierarchyUnit;               ///< "dB" when the document holds a hierarchy, else empty
};

//==============================================================================
/** Everything calibrated that the evidence path needs, asked in one place: ranges,
    character policies, display decimals, conventions, mixing rules and stem types.
    No operation changes the provider; none fails (a missing entry is a default answer).
*/
class IToleranceProvider
{
public:
    virtual ~IToleranceProvider() = default;

    /** The range of a metric for a genre and stem type; not found when any text is empty. */
    virtual ToleranceAnswer tolerance (const ToleranceQuery& query) const = 0;

    /** Which end of the metric's range is the genre's character (only the metric is used). */
    virtual CharacterPolicy characterPolicy (const ToleranceQuery& query) const = 0;

    /** The metric's display decimals, 1 for a key the provider does not know. */
    virtual std::int32_t decimals (const ToleranceQuery& query) const = 0;

    /** The genre's process conventions for a stem type. */
    virtual GenreConventions genreConventions (const std::string& genre, const std::string& stemType) const = 0;

    /** The production conventions of the genre's own profile for a stem type. */
    virtual ProductionConventions productionConventions (const std::string& genre, const std::string& stemType) const = 0;

    /** The genre's cross-stem mixing rules. */
    virtual MixingRules mixingRules (const std::string& genre) const = 0;

    /** The stem type of a channel name, empty when none is known. */
    virtual std::string canonicalStemType (const std::string& channelName) const = 0;
};

} // namespace tonvo::evidence
