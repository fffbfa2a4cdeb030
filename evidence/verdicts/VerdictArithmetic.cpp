/*
 * Turns measured numbers into verdicts against calibrated ranges, and compares two captures or two
 * verdicts of one metric. judgeMetric is the centre: judgeBandLane converts an energy fraction to
 * dB, hands it over and names the result, while summariseReadiness and metricChange work on
 * finished verdicts. compareCaptures works separately on snapshots and says whether they can be
 * compared. The functions share only constants and keep no state. Missing input gives a default or
 * "not comparable" result instead of an error.
 */
#include "evidence/verdicts/VerdictArithmetic.h"

#include <algorithm>
#include <cmath>

namespace tonvo::evidence
{

using analyzer::MeasurementCoreV2;

namespace
{
    // Zone edges of the position inside a range; a value on an edge takes the upper zone.
    constexpr double lowerEdgeEnd = 0.12;
    constexpr double conservativeEnd = 0.38;
    constexpr double centreEnd = 0.62;
    constexpr double characterEnd = 0.88;

    // Flags of the character policies: close to the character end, stop pushing; well
    // away from it, there is room for more character. The low policy mirrors the high one.
    constexpr double towardHighStopFrom = 0.82;
    // Between 0.65 and 0.82 neither flag is set, so the advice does not flip from pushing on to
    // stopping at a single point.
    constexpr double towardHighCreativeBelow = 0.65;
    constexpr double towardLowStopTo = 0.18;
    // Mirrored values: 1 - 0.82 = 0.18 and 1 - 0.65 = 0.35. Change both policies together to keep
    // them symmetrical.
    constexpr double towardLowCreativeAbove = 0.35;

    /** Distances that differ by less than this are the same distance. */
    constexpr double distanceEpsilon = 1e-9;

    // Capture comparability.
    constexpr double sampleRateToleranceHz = 1.0;
    constexpr double sameSectionDurationShare = 0.05;
    constexpr double sameSectionOverlapShare = 0.9;
    constexpr float fingerprintChangeDistance = 0.04f;
    constexpr float rmsChangeDb = 0.5f;
    constexpr float widthChange = 0.05f;

    // The tests run upward, so each needs only its upper bound. A NaN would fail them all and land
    // in UPPER_EDGE, which is why judgeMetric rejects non-finite input first.
    Zone zoneOf (double r)
    {
        if (r < lowerEdgeEnd)    return Zone::LOWER_EDGE;
        if (r < conservativeEnd) return Zone::CONSERVATIVE;
        if (r < centreEnd)       return Zone::CENTER;
        if (r < characterEnd)    return Zone::CHARACTER;
        return Zone::UPPER_EDGE;
    }

    // False for both inside and none, so a caller that must tell these two apart has to test for
    // none itself.
    bool isOutside (MetricVerdict::Position position)
    {
        return position == MetricVerdict::Position::below || position == MetricVerdict::Position::above;
    }
}

// Negative decimals count as 0. Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3
// at 0 decimals.
double roundToDecimals (double value, std::int32_t decimals)
{
    const double p = std::pow (10.0, (double) std::max (decimals, 0));
    return std::round (value * p) / p;
}

// Works in stages and returns at the first one that settles the verdict, leaving later fields at
// their defaults. Zone, range position and the two flags are therefore filled only for a value
// inside a usable range.
MetricVerdict judgeMetric (const std::string& metric, double value, bool measured,
                           const ToleranceBand& band, std::int32_t decimals)
{
    MetricVerdict verdict;
    verdict.metric = metric;
    verdict.decimals = decimals;
    // The rounded value is the one judged, so the verdict agrees with the printed number. With one
    // decimal and a maximum of -9, a reading of -8.96 becomes -9.0 and is inside, though the raw
    // value lies above.
    verdict.value = roundToDecimals (value, decimals);

    // A value that is not a number was not measured: it must never fall into a zone.
    verdict.measured = measured && std::isfinite (verdict.value);

    // Without calibration the verdict still carries the value and its measured flag, but no
    // position.
    if (! verdict.measured || ! band.calibrated)
        return verdict;

    if (! std::isfinite (band.lo) || ! std::isfinite (band.hi) || band.lo > band.hi)
        return verdict; // an unusable range: no position, no zone, no flags

    const double v = verdict.value;

    // Strict comparisons make both edges part of the range. The distance is positive on either
    // side: -15.5 against a minimum of -14 gives 1.5.
    if (v < band.lo)
    {
        verdict.position = MetricVerdict::Position::below;
        verdict.distanceToRange = band.lo - v;
        return verdict;
    }

    if (v > band.hi)
    {
        verdict.position = MetricVerdict::Position::above;
        verdict.distanceToRange = v - band.hi;
        return verdict;
    }

    verdict.position = MetricVerdict::Position::inside;
    // Share of the way from the lower to the upper edge: -10 in [-14, -9] gives 4 / 5 = 0.8, the
    // CHARACTER zone. The tiny minimum width avoids dividing zero by zero when both edges are
    // equal; r is then 0.
    const double r = std::clamp ((v - band.lo) / std::max (band.hi - band.lo, 1e-12), 0.0, 1.0);
    verdict.rangePosition = r;
    verdict.zone = zoneOf (r);

    switch (band.policy)
    {
        case CharacterPolicy::TOWARD_HIGH:
            verdict.stopPushing = r >= towardHighStopFrom;
            verdict.creativeOpportunity = r < towardHighCreativeBelow;
            break;

        case CharacterPolicy::TOWARD_LOW:
            verdict.stopPushing = r <= towardLowStopTo;
            verdict.creativeOpportunity = r > towardLowCreativeAbove;
            break;

        // With no character end there is nothing to push toward, so both flags keep their
        // defaults.
        case CharacterPolicy::ENVELOPE_ONLY:
        default:
            break;
    }

    return verdict;
}

std::optional<double> powerRatioToDb (double x)
{
    if (x > 0.0)
        return 10.0 * std::log10 (x);

    return std::nullopt;
}

BandVerdict judgeBandLane (const std::string& band, double energyFraction, const ToleranceBand& tolerance,
                           std::int32_t decimals, BandRegion region)
{
    BandVerdict result;
    result.band = band;

    if (const auto db = powerRatioToDb (energyFraction))
    {
        result.relativeDb = *db;
        result.relativeDbValid = true;
    }

    // For a silent band relativeDb is only a default; the validity flag passed with it keeps that
    // number from being judged.
    result.verdict = judgeMetric (band, result.relativeDb, result.relativeDbValid, tolerance, decimals);

    if (! result.verdict.measured || ! tolerance.calibrated)
        return result;

    // The same position gets a different name by region: above the range is BUILDUP in the low
    // region, HARSH in the high one and EXCESSIVE elsewhere. An unusable range has no position and
    // leaves the condition unchanged.
    switch (result.verdict.position)
    {
        case MetricVerdict::Position::inside:
            result.condition = LaneCondition::HEALTHY;
            break;

        case MetricVerdict::Position::below:
            result.condition = region == BandRegion::low ? LaneCondition::THIN : LaneCondition::WEAK;
            break;

        case MetricVerdict::Position::above:
            result.condition = region == BandRegion::low ? LaneCondition::BUILDUP
                             : region == BandRegion::high ? LaneCondition::HARSH
                                                          : LaneCondition::EXCESSIVE;
            break;

        default:
            break;
    }

    return result;
}

const char* laneConditionName (LaneCondition condition)
{
    switch (condition)
    {
        case LaneCondition::HEALTHY:   return "HEALTHY";
        case LaneCondition::BUILDUP:   return "BUILDUP";
        case LaneCondition::EXCESSIVE: return "EXCESSIVE";
        case LaneCondition::HARSH:     return "HARSH";
        case LaneCondition::THIN:      return "THIN";
        case LaneCondition::WEAK:      return "WEAK";
        case LaneCondition::NONE:
        default:                       return "NONE";
    }
}

// Expects verdicts to point to at least count entries. Null or a count of zero or less returns the
// untouched summary.
ReadinessSummary summariseReadiness (const MetricVerdict* verdicts, std::int32_t count)
{
    ReadinessSummary summary;

    if (verdicts == nullptr || count <= 0)
        return summary;

    for (std::int32_t i = 0; i < count; ++i)
    {
        const auto& verdict = verdicts[i];

        // Skipped entries do not count as passed, so a missing measurement or range cannot improve
        // the result.
        if (! verdict.measured || verdict.position == MetricVerdict::Position::none)
            continue;

        ++summary.calibratedMetrics;

        if (isOutside (verdict.position))
            ++summary.outOfSpec;

        if (verdict.creativeOpportunity)
            ++summary.creativeOpportunities;
    }

    // With nothing judged, assessed stays unset; check it before using readiness.
    if (summary.calibratedMetrics == 0)
        return summary;

    summary.assessed = true;
    // One metric out of range outweighs everything else: one out and three creative opportunities
    // still give NOT_READY.
    summary.readiness = summary.outOfSpec > 0               ? Readiness::NOT_READY
                      : summary.creativeOpportunities > 0   ? Readiness::TECHNICALLY_READY_AESTHETIC_REMAINS
                                                            : Readiness::READY;
    return summary;
}

// A value outside the enum reads as NOT_READY, the cautious answer.
const char* readinessName (Readiness readiness)
{
    switch (readiness)
    {
        case Readiness::TECHNICALLY_READY_AESTHETIC_REMAINS: return "TECHNICALLY_READY_AESTHETIC_REMAINS";
        case Readiness::READY:                               return "READY";
        case Readiness::NOT_READY:
        default:                                             return "NOT_READY";
    }
}

// The delta is later minus earlier, taken from the rounded values, and is filled even when the
// status is NOT_COMPARABLE.
MetricChange metricChange (const MetricVerdict& earlier, const MetricVerdict& later, double threshold)
{
    MetricChange change;
    change.metric = later.metric;
    change.delta = later.value - earlier.value;

    const auto before = earlier.position;
    const auto after = later.position;
    using V = MetricVerdict;

    // The order of the tests matters. A change within the threshold counts as UNCHANGED only if
    // the position stayed the same, so with a maximum of -9 and a threshold of 0.2, going from
    // -8.9 to -9.0 is RESOLVED. Jumping from one side to the other is caught as OVERSHOT before
    // distances are compared. On the same side the distance decides: 1.5 outside and then 0.5 is
    // IMPROVED_STILL_OUT.
    if (! earlier.measured || ! later.measured)
        change.status = ChangeStatus::NOT_COMPARABLE;
    else if (std::abs (change.delta) <= threshold && before == after)
        change.status = ChangeStatus::UNCHANGED;
    else if ((before == V::Position::above && after == V::Position::below) || (before == V::Position::below && after == V::Position::above))
        change.status = ChangeStatus::OVERSHOT;
    else if (isOutside (before) && after == V::Position::inside)
        change.status = ChangeStatus::RESOLVED;
    else if (before == V::Position::inside)
        change.status = after == V::Position::inside ? ChangeStatus::CHANGED_IN_SPEC : ChangeStatus::DEGRADED;
    else if (isOutside (before) && before == after)
        change.status = earlier.distanceToRange - later.distanceToRange > distanceEpsilon ? ChangeStatus::IMPROVED_STILL_OUT
                      : later.distanceToRange - earlier.distanceToRange > distanceEpsilon ? ChangeStatus::DEGRADED
                                                                                          : ChangeStatus::UNCHANGED;
    else
        change.status = ChangeStatus::DEGRADED;

    return change;
}

// Halving avoids counting a shift twice, once where it leaves and once where it arrives. For
// non-negative fingerprints that each sum to 1, the result lies between 0 and 1.
float fingerprintDistance (const MeasurementCoreV2::Snapshot& a, const MeasurementCoreV2::Snapshot& b)
{
    float sum = 0.0f;

    for (std::size_t i = 0; i < a.signalFingerprint.size(); ++i)
        sum += std::abs (a.signalFingerprint[i] - b.signalFingerprint[i]);

    return sum * 0.5f;
}

// Checks source, sample rate and section in that order. The first failure sets the reason and
// returns with comparable and the change fields still at their defaults.
CaptureComparison compareCaptures (const MeasurementCoreV2::Snapshot& earlier, const MeasurementCoreV2::Snapshot& later)
{
    CaptureComparison comparison;

    // An empty source id matches nothing, not even another empty one.
    if (earlier.identity.sourceId.empty() || earlier.identity.sourceId != later.identity.sourceId
        || earlier.identity.sourceKind != later.identity.sourceKind)
    {
        comparison.reason = "different source";
        return comparison;
    }

    comparison.sameSource = true;

    if (std::abs (earlier.sampleRate - later.sampleRate) > sampleRateToleranceHz)
    {
        comparison.reason = "different sample rate";
        return comparison;
    }

    const auto& a = earlier.identity;
    const auto& b = later.identity;

    if (a.transportStartSample < 0 || b.transportStartSample < 0)
    {
        // Without a host position, two takes of about the same length count as the same section.
        const float difference = std::abs (earlier.durationSec - later.durationSec);
        // The floor avoids division by zero for empty takes. Lengths of 60 s and 57.5 s differ by
        // about 4 percent and match; 60 s and 56 s differ by almost 7 percent and do not.
        const float longer = std::max (std::max (earlier.durationSec, later.durationSec), 0.001f);
        comparison.sameSection = (double) difference / (double) longer <= sameSectionDurationShare;
    }
    else
    {
        // Takes that do not meet would give a negative overlap, so it is raised to 0.
        const auto overlap = std::max<std::int64_t> (0, std::min (a.transportEndSample, b.transportEndSample)
                                                            - std::max (a.transportStartSample, b.transportStartSample));
        // Measuring against the shorter take lets a short capture that lies wholly within a long
        // one count as the same section.
        const auto shorter = std::min (a.transportEndSample - a.transportStartSample,
                                       b.transportEndSample - b.transportStartSample);
        // The minimum of 1 avoids division by zero; a take of zero length has no overlap and so
        // fails.
        comparison.sameSection = (double) overlap / (double) std::max<std::int64_t> (shorter, 1) >= sameSectionOverlapShare;
    }

    if (! comparison.sameSection)
    {
        comparison.reason = "different capture section";
        return comparison;
    }

    comparison.comparable = true;
    comparison.fingerprintDistance = fingerprintDistance (earlier, later);
    // Any one of the three differences is enough. Unchanged audio still leaves the captures
    // comparable.
    comparison.audioChanged = comparison.fingerprintDistance > fingerprintChangeDistance
                           || std::abs (earlier.activeRmsDb - later.activeRmsDb) > rmsChangeDb
                           || std::abs (earlier.stereoWidth - later.stereoWidth) > widthChange;
    return comparison;
}

} // namespace tonvo::evidence
