/*
 * Fills the package's blocker and refusal lists, searches its measurements and lanes, and turns
 * masking and buildup events into one common lane type. Both refusal methods write a labelled line
 * and a structured record together, so the two lists grow in step through them. The lookups match
 * on the source text that subjectKeyOf spells, so keys have to be built the same way when entries
 * are stored and when they are sought. Everything is copied by value, and the events can go once
 * their lanes exist.
 */
#include "evidence/package/EvidencePackage.h"

#include "evidence/box/BoxTexts.h"
#include "evidence/box/SaturatingCast.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>

namespace tonvo::evidence
{

using analyzer::BuildupEvent;
using analyzer::buildupStateName;
using analyzer::MaskingEvent;
using analyzer::maskingStateName;

using namespace tonvo::evidence;

namespace
{
    /** Metrics that are also tolerance keys show the table's decimals; all others one. */
    int displayDecimals (const std::string& metric) noexcept
    {
        // Zero is a valid number of decimals, so only a negative answer falls back to 1.
        const auto decimals = toleranceKeyDecimals (metric.c_str());
        return decimals >= 0 ? decimals : 1;
    }
}

void EvidencePackage::refuse (const std::string& source, const std::string& metric, const std::string& reason)
{
    // The line carries the metric but not the source. Two subjects refused for the same metric and
    // reason leave identical blockers, and only their refusal records tell them apart.
    appendLabelledLine (blockers, metric, reason);

    PackageRefusal refusal;
    refusal.source = source;
    refusal.metric = metric;
    refusal.reason = reason;
    refusal.kind = RefusalKind::NOT_SUPPLIED;
    refusals.push_back (std::move (refusal));
}

void EvidencePackage::refuseWithValue (const std::string& source, const std::string& metric, const std::string& reason,
                                       double value, const std::string& unit)
{
    appendLabelledLine (blockers, metric, reason);

    PackageRefusal refusal;
    refusal.source = source;
    refusal.metric = metric;
    refusal.reason = reason;
    refusal.kind = RefusalKind::NOT_CALIBRATED;
    // Set for a NaN or an infinity too, so hasValue alone does not mean that there is a number to
    // show; the display text stays empty in that case.
    refusal.hasValue = true;
    refusal.value = value;
    refusal.unit = unit;

    // "nan" is no reading: a value that is not finite shows nothing, and travels as null.
    if (std::isfinite (value))
        refusal.display = platform::NumberText::fixed (value, displayDecimals (metric));

    refusals.push_back (std::move (refusal));
}

// Slot and source must both match, because several subjects can carry the same slot. Measurements
// held inside a reference's own section are not searched. The pointer refers into the vector, so
// adding a measurement can invalidate it.
const PackageMeasurement* EvidencePackage::findMeasurement (std::uint32_t slot, std::string_view source) const noexcept
{
    for (const auto& m : measurements)
        if (m.slot == slot && m.source == source)
            return &m;

    return nullptr;
}

// Compares source and label exactly, letter case included, and returns the first match. As with
// measurements, the pointer lasts only until the vector changes.
const VectorLane* EvidencePackage::findVectorLane (std::string_view source, std::string_view label) const noexcept
{
    for (const auto& lane : vectors)
        if (lane.source == source && lane.label == label)
            return &lane;

    return nullptr;
}

int EvidencePackage::countOutOfSpec() const noexcept
{
    // Counts across all subjects and trusts the stored flag; nothing is judged again here.
    return (int) std::count_if (measurements.begin(), measurements.end(), [] (const auto& m) { return m.outOfSpec; });
}

int EvidencePackage::countWithVerdict() const noexcept
{
    return (int) std::count_if (measurements.begin(), measurements.end(), [] (const auto& m) { return m.hasVerdict; });
}

//==============================================================================

std::string subjectKeyOf (const SubjectRef& subject)
{
    // The kind alone decides which number is used: chip 3 ends its key in "3" whatever ref holds.
    // Neither number is range-checked.
    switch (subject.kind)
    {
        case SubjectSourceKind::master:    return texts::masterKey;
        case SubjectSourceKind::chip:      return texts::chipKeyPrefix + std::to_string (subject.chip);
        case SubjectSourceKind::reference: return texts::referenceKeyPrefix + std::to_string (subject.ref);
        default:                           return {};
    }
}

// The masking fields keep their defaults, so both chip numbers stay 0 and isBuildup is what tells
// the two kinds of lane apart.
RelationshipLane copyRelationshipSummary (const BuildupEvent& event)
{
    RelationshipLane lane;
    lane.isBuildup = true;
    lane.bandStartHz = event.bandStartHz;
    lane.bandEndHz = event.bandEndHz;
    lane.measuredLevelDb = event.measuredLevelDb;
    lane.genreUpperDb = event.genreUpperDb;
    lane.excessDb = event.excessDb;
    lane.medianExcessDb = event.medianExcessDb;
    lane.peakExcessDb = event.peakExcessDb;
    lane.activeFraction = event.activeFraction;
    lane.excessFraction = event.excessFraction;
    lane.broadBand = event.broadBand;
    lane.transientDominated = event.transientDominated;
    lane.coexistFraction = event.coexistFraction;
    lane.confidence = event.confidence;
    lane.state = buildupStateName (event.state);

    for (const auto& contributor : event.contributors)
    {
        // Widened: a slot word near the int limit must not overflow on + 1.
        lane.contributorChips.push_back (saturatingConvert<std::int32_t> ((std::int64_t) contributor.slot + 1));
        // Pushed in the same pass as the chip, so index i of both lists describes the same
        // contributor.
        lane.contributorOverlap.push_back (contributor.overlap);
    }

    return lane;
}

RelationshipLane makeMaskingLane (const MaskingEvent& event)
{
    RelationshipLane lane;
    // Slots count from 0 and chips from 1, so slot 0 becomes chip 1. The sum is made in 64 bits:
    // slot 2147483647 gives 2147483648, which the conversion then holds at the 32-bit limit.
    lane.maskerChip = saturatingConvert<std::int32_t> ((std::int64_t) event.maskerSlot + 1);
    lane.targetChip = saturatingConvert<std::int32_t> ((std::int64_t) event.targetSlot + 1);
    lane.bandStartHz = event.bandStartHz;
    lane.bandEndHz = event.bandEndHz;
    lane.targetExcitationDb = event.targetExcitationDb;
    lane.maskingThresholdDb = event.maskingThresholdDb;
    lane.audibilityMarginDb = event.audibilityMarginDb;
    lane.targetActiveFraction = event.targetActiveFraction;
    lane.maskedFraction = event.maskedFraction;
    lane.requiredReductionDb = event.requiredReductionDb;
    lane.unfixableFraction = event.unfixableFraction;
    lane.singleSourceFixPossible = event.singleSourceFixPossible;
    lane.severity = event.severity;
    lane.confidence = event.confidence;
    lane.state = maskingStateName (event.state);
    return lane;
}

void appendLabelledLine (std::vector<std::string>& lines, std::string_view label, std::string_view text)
{
    std::string line;
    // The 2 is the length of ": ", so the appends below fit without growing the string again.
    line.reserve (label.size() + 2 + text.size());
    line.append (label).append (": ").append (text);
    lines.push_back (std::move (line));
}

} // namespace tonvo::evidence
