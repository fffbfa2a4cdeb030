#pragma once

#include "analyzer/MeasurementCoreV2.h"
#include "evidence/verdicts/Vocabulary.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tonvo::evidence
{

//==============================================================================
// The verdict arithmetic shared by the evidence path and the text prompts, so that a
// value is judged the same wherever it is shown: one value against one range, one
// band's share against its band range, a set of verdicts as a mastering readiness,
// one metric between two requests, and whether two captures can be compared at all.
// Pure functions: no state, no locks, any thread.

/** Which end of a healthy range is the genre's character. */
enum class CharacterPolicy : std::uint8_t
{
    ENVELOPE_ONLY = 0,  ///< the range is an envelope; neither end is a direction
    TOWARD_HIGH = 1,    ///< the upper part of the range is the genre's character
    TOWARD_LOW = 2      ///< the lower part is
};

/** Where inside its range a value lies. */
enum class Zone : std::uint8_t
{
    NONE = 0,
    LOWER_EDGE = 1,    ///< below 12 % of the range
    CONSERVATIVE = 2,  ///< 12 % to 38 %
    CENTER = 3,        ///< 38 % to 62 %
    CHARACTER = 4,     ///< 62 % to 88 %
    UPPER_EDGE = 5     ///< 88 % and above
};

/** How a metric moved between two requests. */
enum class ChangeStatus : std::uint8_t
{
    NOT_COMPARABLE = 0,
    UNCHANGED = 1,
    CHANGED_IN_SPEC = 2,
    IMPROVED_STILL_OUT = 3,
    RESOLVED = 4,
    DEGRADED = 5,
    OVERSHOT = 6
};

/** The word of one band of a judged band lane. */
enum class LaneCondition : std::uint8_t
{
    NONE = 0,
    HEALTHY = 1,
    BUILDUP = 2,
    EXCESSIVE = 3,
    HARSH = 4,
    THIN = 5,
    WEAK = 6
};

/** A mastering readiness summed up from verdicts. */
enum class Readiness : std::uint8_t
{
    NOT_READY = 0,
    TECHNICALLY_READY_AESTHETIC_REMAINS = 1,
    READY = 2
};

/** The range a value is judged against, copied from a tolerance answer. */
struct ToleranceBand
{
    double lo = 0.0;                                      ///< lower edge
    double hi = 0.0;                                      ///< upper edge
    bool calibrated = false;                              ///< a tolerance exists for this metric and genre
    CharacterPolicy policy = CharacterPolicy::ENVELOPE_ONLY; ///< which end is the genre's character
};

/** One measurement judged against its range. */
struct MetricVerdict
{
    /** Where the value lies against its range. */
    enum class Position : std::uint8_t
    {
        none = 0, ///< not judged
        below = 1,
        inside = 2,
        above = 3
    };

    std::string metric;               ///< the metric key
    bool measured = false;            ///< the caller had a usable (finite) value
    double value = 0.0;               ///< the value rounded to `decimals`; every comparison uses it
    std::int32_t decimals = 1;        ///< as given (a negative count rounds as 0)
    Position position = Position::none; ///< below, inside or above the range
    Zone zone = Zone::NONE;           ///< inside only
    double rangePosition = 0.0;       ///< 0 at lo, 1 at hi; 0 unless inside
    double distanceToRange = 0.0;     ///< lo - value below, value - hi above, else 0
    bool creativeOpportunity = false; ///< inside, away from the character end
    bool stopPushing = false;         ///< inside, close to the character end
};

/** One named band's share judged against its band range. */
struct BandVerdict
{
    std::string band;                          ///< the band key
    MetricVerdict verdict;                     ///< of the band's level relative to the whole
    LaneCondition condition = LaneCondition::NONE; ///< the lane word
    double relativeDb = 0.0;                   ///< 10 log10 of the share; 0 when not valid
    bool relativeDbValid = false;              ///< the share was above 0
};

/** One metric between an earlier and a later request. */
struct MetricChange
{
    std::string metric;                                 ///< from the later verdict
    ChangeStatus status = ChangeStatus::NOT_COMPARABLE; ///< how it moved
    double delta = 0.0;                                 ///< later rounded value minus earlier
};

/** Whether two captures can be compared, and whether the audio changed. */
struct CaptureComparison
{
    bool comparable = false;          ///< same source, rate and section
    bool sameSource = false;          ///< same non-empty source id and kind
    bool sameSection = false;         ///< the captures cover the same part of the programme
    bool audioChanged = false;        ///< comparable and measurably different
    float fingerprintDistance = 0.0f; ///< 0 unless comparable
    std::string reason;               ///< empty when comparable, else why not
};

/** A set of verdicts summed up. */
struct ReadinessSummary
{
    bool assessed = false;                    ///< at least one verdict had a position
    Readiness readiness = Readiness::NOT_READY; ///< NOT_READY when not assessed
    std::int32_t calibratedMetrics = 0;       ///< measured verdicts with a position
    std::int32_t outOfSpec = 0;               ///< of those, below or above
    std::int32_t creativeOpportunities = 0;   ///< of those, with a creative opportunity
};

//==============================================================================
/** round(value * p) / p with p = 10^max(decimals, 0); halves away from zero. */
double roundToDecimals (double value, std::int32_t decimals);

/** Judges a value, rounded to its display decimals, against a range. A value that is
    not finite counts as not measured, and a range with a non-finite edge as unusable. */
MetricVerdict judgeMetric (const std::string& metric, double value, bool measured,
                           const ToleranceBand& band, std::int32_t decimals);

/** 10 log10 (x) when x > 0, else nothing. */
std::optional<double> powerRatioToDb (double x);

/** Judges a band's energy share as its level relative to the whole. */
BandVerdict judgeBandLane (const std::string& band, double energyFraction, const ToleranceBand& tolerance,
                           std::int32_t decimals, BandRegion region);

/** The wire name of a lane condition; "NONE" for any value outside 1..6. */
const char* laneConditionName (LaneCondition condition);

/** Sums up `count` verdicts (none for a null pointer or a count below 1). */
ReadinessSummary summariseReadiness (const MetricVerdict* verdicts, std::int32_t count);

/** The wire name of a readiness; "NOT_READY" for any value other than 1 and 2. */
const char* readinessName (Readiness readiness);

/** How a metric moved between an earlier and a later verdict. */
MetricChange metricChange (const MetricVerdict& earlier, const MetricVerdict& later, double threshold);

/** Half the sum of the absolute differences of the two 16-value fingerprints. */
float fingerprintDistance (const analyzer::MeasurementCoreV2::Snapshot& a, const analyzer::MeasurementCoreV2::Snapshot& b);

/** Whether an earlier and a later capture can be compared, and whether the audio changed. */
CaptureComparison compareCaptures (const analyzer::MeasurementCoreV2::Snapshot& earlier, const analyzer::MeasurementCoreV2::Snapshot& later);

} // namespace tonvo::evidence
