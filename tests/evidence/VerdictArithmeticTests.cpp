/*
 * Checks the path from a measured number to a verdict and on to comparisons, mostly with values
 * picked on or next to a limit. judgeMetric rounds a value and places it in a tolerance band, and
 * judgeBandLane does the same for a power share after turning it into dB. The resulting verdicts
 * feed summariseReadiness, which counts them, and metricChange, which compares an earlier one with
 * a later one. compareCaptures works on whole snapshots instead and decides whether two captures
 * may be compared at all. The tests share only the small builders at the top and no mutable state,
 * so they can run in any order.
 */
#include "evidence/verdicts/VerdictArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tonvo::evidence::BandRegion;
using tonvo::evidence::ChangeStatus;
using tonvo::evidence::CharacterPolicy;
using tonvo::evidence::compareCaptures;
using tonvo::evidence::fingerprintDistance;
using tonvo::evidence::judgeBandLane;
using tonvo::evidence::judgeMetric;
using tonvo::evidence::LaneCondition;
using tonvo::evidence::laneConditionName;
using tonvo::evidence::metricChange;
using tonvo::evidence::MetricVerdict;
using tonvo::evidence::powerRatioToDb;
using tonvo::evidence::Readiness;
using tonvo::evidence::readinessName;
using tonvo::evidence::roundToDecimals;
using tonvo::evidence::summariseReadiness;
using tonvo::evidence::ToleranceBand;
using tonvo::evidence::Zone;

using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::SourceKind;

namespace
{
    constexpr auto none = MetricVerdict::Position::none;
    constexpr auto below = MetricVerdict::Position::below;
    constexpr auto inside = MetricVerdict::Position::inside;
    constexpr auto above = MetricVerdict::Position::above;

    // Builds a calibrated range, so a case that needs an uncalibrated one has to write out the
    // braces with false. The default policy raises neither flag, which keeps tests of position and
    // zone free of policy effects.
    ToleranceBand band (double lo, double hi, CharacterPolicy policy = CharacterPolicy::ENVELOPE_ONLY)
    {
        return { lo, hi, true, policy };
    }

    // Baseline snapshot: two calls with equal arguments give equal captures, so a test can alter
    // one field and know what caused the result. The transport samples are left at their defaults;
    // tests that need a span set them.
    MeasurementCoreV2::Snapshot capture (double sampleRate = 44100.0, float durationSec = 10.0f)
    {
        MeasurementCoreV2::Snapshot s;
        s.identity.sourceId = "master";
        s.identity.sourceKind = (std::uint8_t) SourceKind::masterBus;
        s.sampleRate = sampleRate;
        s.durationSec = durationSec;
        s.activeRmsDb = -12.0f;
        s.stereoWidth = 0.4f;
        // Equal entries give a distance of 0 between untouched captures, so a later shift of
        // entries 0 and 1 is the whole distance.
        s.signalFingerprint.fill (1.0f / 16.0f);
        return s;
    }
}

TEST (VerdictArithmetic, RoundingIsHalfAwayFromZeroAtTheDisplayDecimals)
{
    // The inputs are exact in binary, so these are true ties. Rounding half to even would give
    // 2.2, 2.0 and 0.12 instead of 2.3, 3.0 and 0.13.
    EXPECT_DOUBLE_EQ (roundToDecimals (2.25, 1), 2.3);
    // The negative tie moves away from zero as well; rounding half up would give -2.2.
    EXPECT_DOUBLE_EQ (roundToDecimals (-2.25, 1), -2.3);
    EXPECT_DOUBLE_EQ (roundToDecimals (2.5, 0), 3.0);
    EXPECT_DOUBLE_EQ (roundToDecimals (2.5, -1), 3.0) << "negative decimals round as 0";
    EXPECT_DOUBLE_EQ (roundToDecimals (0.125, 2), 0.13);

    const auto verdict = judgeMetric ("lra", 7.6, true, band (0, 10), -1);
    EXPECT_DOUBLE_EQ (verdict.value, 8.0);
    EXPECT_EQ (verdict.decimals, -1) << "stored as given";
}

TEST (VerdictArithmetic, AValueIsJudgedAsShown)
{
    // Rounding comes before the comparison. The raw 9.6 lies below 10, but it is shown as 10,
    // which is the inclusive lower edge, so the range position is (10 - 10) / (20 - 10) = 0.
    // Judging the raw value would report a displayed 10 as below a range that starts at 10.
    const auto verdict = judgeMetric ("decay_ms", 9.6, true, band (10, 20), 0);
    EXPECT_DOUBLE_EQ (verdict.value, 10.0);
    EXPECT_EQ (verdict.position, inside);
    EXPECT_DOUBLE_EQ (verdict.rangePosition, 0.0);
    EXPECT_EQ (verdict.zone, Zone::LOWER_EDGE);

    // 9.4 is shown as 9, so the distance is 10 - 9 = 1.0 and not the raw 0.6.
    const auto justOut = judgeMetric ("decay_ms", 9.4, true, band (10, 20), 0);
    EXPECT_EQ (justOut.position, below);
    EXPECT_DOUBLE_EQ (justOut.distanceToRange, 1.0);
    EXPECT_EQ (justOut.zone, Zone::NONE) << "zones exist only inside";

    // The distance is positive on either side of the range: here 23 - 20 = 3.
    const auto over = judgeMetric ("decay_ms", 23.0, true, band (10, 20), 0);
    EXPECT_EQ (over.position, above);
    EXPECT_DOUBLE_EQ (over.distanceToRange, 3.0);
}

TEST (VerdictArithmetic, ZoneEdgesBelongToTheUpperZone)
{
    // In a range of 0 to 100 the relative position is value / 100, and whole numbers are not
    // changed by rounding to 0 decimals. The zones therefore meet at 0.12, 0.38, 0.62 and 0.88,
    // and each pair of neighbours such as 11 and 12 stands on both sides of one limit.
    const std::pair<double, Zone> cases[] = {
        { 0.0, Zone::LOWER_EDGE }, { 11.0, Zone::LOWER_EDGE }, { 12.0, Zone::CONSERVATIVE }, { 37.0, Zone::CONSERVATIVE },
        { 38.0, Zone::CENTER }, { 61.0, Zone::CENTER }, { 62.0, Zone::CHARACTER }, { 87.0, Zone::CHARACTER },
        { 88.0, Zone::UPPER_EDGE }, { 100.0, Zone::UPPER_EDGE },
    };

    for (const auto& [value, zone] : cases)
    {
        const auto verdict = judgeMetric ("x", value, true, band (0, 100), 0);
        EXPECT_EQ (verdict.zone, zone) << value;
        EXPECT_DOUBLE_EQ (verdict.rangePosition, value / 100.0) << value;
    }

    // A range of zero width would make the relative position 0 / 0. The expected result is 0.0
    // rather than not-a-number, which puts the value in the lowest zone.
    const auto point = judgeMetric ("x", 5.0, true, band (5, 5), 1);
    EXPECT_EQ (point.position, inside) << "lo = hi = value";
    EXPECT_DOUBLE_EQ (point.rangePosition, 0.0);
    EXPECT_EQ (point.zone, Zone::LOWER_EDGE);
}

TEST (VerdictArithmetic, CharacterPoliciesSetTheirFlags)
{
    struct Case
    {
        CharacterPolicy policy;
        double value; // in a range 0..100, so the value is r x 100
        bool stopPushing, creative;
    };

    // The two directed policies mirror each other. TOWARD_HIGH says stop from 0.82 upwards and
    // sees creative room below 0.65; TOWARD_LOW says stop from 0.18 downwards and sees room above
    // 0.35. The stop limits belong to the flag, the creative limits do not, and between them
    // neither flag is set. A policy value outside the named ones behaves like ENVELOPE_ONLY.
    const Case cases[] = {
        { CharacterPolicy::TOWARD_HIGH, 82.0, true,  false },
        { CharacterPolicy::TOWARD_HIGH, 81.0, false, false },
        { CharacterPolicy::TOWARD_HIGH, 65.0, false, false },
        { CharacterPolicy::TOWARD_HIGH, 64.0, false, true },
        { CharacterPolicy::TOWARD_LOW,  18.0, true,  false },
        { CharacterPolicy::TOWARD_LOW,  19.0, false, false },
        { CharacterPolicy::TOWARD_LOW,  35.0, false, false },
        { CharacterPolicy::TOWARD_LOW,  36.0, false, true },
        { CharacterPolicy::ENVELOPE_ONLY, 10.0, false, false },
        { CharacterPolicy::ENVELOPE_ONLY, 90.0, false, false },
        { (CharacterPolicy) 7,          90.0, false, false },
    };

    for (const auto& c : cases)
    {
        const auto verdict = judgeMetric ("lufs_integrated", c.value, true, band (0, 100, c.policy), 0);
        EXPECT_EQ (verdict.stopPushing, c.stopPushing) << (int) c.policy << " at " << c.value;
        EXPECT_EQ (verdict.creativeOpportunity, c.creative) << (int) c.policy << " at " << c.value;
    }

    // 120 lies past the stop limit of 0.82 too, so only the check for being inside keeps the flag
    // down.
    const auto outside = judgeMetric ("lufs_integrated", 120.0, true, band (0, 100, CharacterPolicy::TOWARD_HIGH), 0);
    EXPECT_FALSE (outside.stopPushing || outside.creativeOpportunity) << "flags only inside";
}

TEST (VerdictArithmetic, UnjudgedValuesKeepTheirRoundedValueOnly)
{
    // measuredAfter is the flag expected in the verdict, which can differ from the one passed in.
    struct Case
    {
        const char* what;
        double value;
        bool measured;
        ToleranceBand tolerance;
        bool measuredAfter;
    };

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // An unusable range leaves the measurement standing, so measured stays true and only the
    // position is withheld. A value that is not finite counts as no measurement, so measured turns
    // from true to false. 5.04 becomes 5.0 in the refused cases as well, which shows that rounding
    // does not depend on the range.
    const Case cases[] = {
        { "not measured",          5.04, false, band (0, 10),           false },
        { "not calibrated",        5.04, true,  { 0, 10, false, {} },   true },
        { "lo above hi",           5.04, true,  band (10, 0),           true },
        { "a range edge not finite", 5.04, true, band (0, inf),         true },
        { "a value not a number",  nan,  true,  band (0, 10),           false },
        { "an infinite value",     inf,  true,  band (0, 10),           false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto verdict = judgeMetric ("thd_pct", c.value, c.measured, c.tolerance, 1);
        EXPECT_EQ (verdict.position, none);
        EXPECT_EQ (verdict.zone, Zone::NONE);
        EXPECT_FALSE (verdict.stopPushing || verdict.creativeOpportunity);
        EXPECT_EQ (verdict.measured, c.measuredAfter);
        EXPECT_EQ (verdict.metric, "thd_pct");

        // Not-a-number never equals anything, itself included, so the stored value is compared for
        // finite inputs only.
        if (std::isfinite (c.value))
        {
            EXPECT_DOUBLE_EQ (verdict.value, 5.0);
        }
    }
}

TEST (VerdictArithmetic, BandLanesJudgeTheShareAsALevel)
{
    // The level is 10 x log10 of the ratio, so 0.1 gives -10 dB. Zero and negative ratios have no
    // logarithm and return an empty optional, which must be tested before it is dereferenced.
    EXPECT_DOUBLE_EQ (*powerRatioToDb (0.1), -10.0);
    EXPECT_FALSE (powerRatioToDb (0.0).has_value());
    EXPECT_FALSE (powerRatioToDb (-0.5).has_value());

    // The share goes in as a linear fraction while the range is in dB: 0.1 becomes -10 dB, the
    // middle of -12 to -8.
    const auto tenth = judgeBandLane ("mud", 0.1, band (-12, -8), 1, BandRegion::low);
    EXPECT_TRUE (tenth.relativeDbValid);
    EXPECT_DOUBLE_EQ (tenth.relativeDb, -10.0);
    EXPECT_EQ (tenth.verdict.position, inside);
    EXPECT_EQ (tenth.condition, LaneCondition::HEALTHY);
    EXPECT_EQ (tenth.band, "mud");

    // A share of zero has no level, and relativeDb then holds 0.0 only as a filler. Read it
    // together with relativeDbValid, because a real 0 dB would mean a share of 1.
    const auto empty = judgeBandLane ("air", 0.0, band (-20, -10), 1, BandRegion::high);
    EXPECT_FALSE (empty.relativeDbValid);
    EXPECT_DOUBLE_EQ (empty.relativeDb, 0.0);
    EXPECT_FALSE (empty.verdict.measured);
    EXPECT_EQ (empty.condition, LaneCondition::NONE);

    // The level of -10 dB lies between -20 and -5, yet without calibration the lane is not called
    // healthy.
    const auto uncalibrated = judgeBandLane ("air", 0.1, { -20, -5, false, {} }, 1, BandRegion::high);
    EXPECT_EQ (uncalibrated.condition, LaneCondition::NONE);

    // The condition follows from the region and the side of the range. 0.01 is -20 dB and falls
    // below, 0.5 is about -3 dB and falls above. Too little is THIN in the low region and WEAK in
    // the other two, while too much has its own word in each region.
    struct Case
    {
        BandRegion region;
        double fraction;
        LaneCondition condition;
    };

    // The range -12..-8 dB is a share of 6.3 % to 15.8 %.
    const Case cases[] = {
        { BandRegion::low,  0.01, LaneCondition::THIN },  { BandRegion::low,  0.5, LaneCondition::BUILDUP },
        { BandRegion::mid,  0.01, LaneCondition::WEAK },  { BandRegion::mid,  0.5, LaneCondition::EXCESSIVE },
        { BandRegion::high, 0.01, LaneCondition::WEAK },  { BandRegion::high, 0.5, LaneCondition::HARSH },
    };

    for (const auto& c : cases)
        EXPECT_EQ (judgeBandLane ("b", c.fraction, band (-12, -8), 1, c.region).condition, c.condition)
            << (int) c.region << " " << c.fraction;
}

TEST (VerdictArithmetic, ReadinessSumsUpTheJudgedVerdicts)
{
    // A null pointer means nothing to assess, whatever the count says.
    EXPECT_FALSE (summariseReadiness (nullptr, 3).assessed);

    // 20 sits at 0.2 of the range, under the 0.65 limit of TOWARD_HIGH, so this verdict is in
    // range and carries the creative flag.
    const auto creative = judgeMetric ("lufs_integrated", 20.0, true, band (0, 100, CharacterPolicy::TOWARD_HIGH), 0);
    const auto plain = judgeMetric ("lra", 50.0, true, band (0, 100), 0);
    const auto over = judgeMetric ("true_peak", 120.0, true, band (0, 100), 0);
    // The same 120 as above, but unmeasured: it has no position and so must count neither as
    // calibrated nor as out of spec.
    const auto unmeasured = judgeMetric ("lra", 120.0, false, band (0, 100), 0);

    const MetricVerdict one[] { creative };
    EXPECT_FALSE (summariseReadiness (one, 0).assessed);

    // The temporary vector lives until the end of the full statement, which covers the call; its
    // pointer must not be kept for later.
    const auto ready = summariseReadiness (std::vector<MetricVerdict> { plain, unmeasured }.data(), 2);
    EXPECT_TRUE (ready.assessed);
    EXPECT_EQ (ready.readiness, Readiness::READY);
    EXPECT_EQ (ready.calibratedMetrics, 1);

    const auto aesthetic = summariseReadiness (one, 1);
    EXPECT_EQ (aesthetic.readiness, Readiness::TECHNICALLY_READY_AESTHETIC_REMAINS);
    EXPECT_EQ (aesthetic.creativeOpportunities, 1);

    // One value out of range outweighs the creative flag beside it, and both verdicts still count
    // as calibrated.
    const MetricVerdict two[] { creative, over };
    const auto notReady = summariseReadiness (two, 2);
    EXPECT_EQ (notReady.readiness, Readiness::NOT_READY);
    EXPECT_EQ (notReady.calibratedMetrics, 2);
    EXPECT_EQ (notReady.outOfSpec, 1);

    // An unassessed summary also reads NOT_READY, so assessed has to be checked before readiness
    // is taken as a judgement.
    const MetricVerdict nothing[] { unmeasured };
    const auto unassessed = summariseReadiness (nothing, 1);
    EXPECT_FALSE (unassessed.assessed);
    EXPECT_EQ (unassessed.readiness, Readiness::NOT_READY);

    EXPECT_STREQ (readinessName (Readiness::READY), "READY");
    EXPECT_STREQ (readinessName (Readiness::TECHNICALLY_READY_AESTHETIC_REMAINS), "TECHNICALLY_READY_AESTHETIC_REMAINS");
    // Values outside the enum fall back to the cautious name instead of null.
    EXPECT_STREQ (readinessName ((Readiness) 9), "NOT_READY");
    EXPECT_STREQ (laneConditionName (LaneCondition::HARSH), "HARSH");
    EXPECT_STREQ (laneConditionName ((LaneCondition) 7), "NONE");
}

TEST (VerdictArithmetic, MetricChangesTakeTheFirstRuleThatApplies)
{
    const auto range = band (0, 10);
    const auto at = [&] (double value, bool measured = true) { return judgeMetric ("lra", value, measured, range, 1); };
    // Yields a verdict that is measured but has no position, a state that the calibrated helper
    // cannot produce for a measured finite value.
    const auto uncalibrated = [] (double value) { return judgeMetric ("lra", value, true, { 0, 10, false, {} }, 1); };

    // Outside by 2.0 and by 2.0 plus half of 1e-9, with values that differ as little.
    MetricVerdict farAbove = at (12.0), nearlyAsFar = at (12.0);
    // Written straight into the verdict, since rounding to one decimal in judgeMetric would wipe
    // out so small a step.
    nearlyAsFar.value += 5e-10;
    nearlyAsFar.distanceToRange += 5e-10;

    struct Case
    {
        const char* rule;
        MetricVerdict earlier, later;
        ChangeStatus status;
    };

    // Order decides where rules overlap. 5.0 to 5.04 is also inside to inside, but both round to
    // 5.0, so UNCHANGED comes first. 11 to -1 is out by 1.0 on both sides, yet crossing the range
    // is OVERSHOT and not a matter of distance. An uncalibrated 5.0 against a judged 5.0 has the
    // same value but another position, so it cannot be UNCHANGED and ends in the final DEGRADED.
    // Two verdicts without a position end there too once their values differ.
    const Case cases[] = {
        { "either not measured",        at (5.0, false), at (5.0),    ChangeStatus::NOT_COMPARABLE },
        { "same value, same position",  at (5.0),        at (5.04),   ChangeStatus::UNCHANGED },
        { "above to below",             at (11.0),       at (-1.0),   ChangeStatus::OVERSHOT },
        { "outside to inside",          at (-2.0),       at (3.0),    ChangeStatus::RESOLVED },
        { "inside to inside",           at (5.0),        at (6.0),    ChangeStatus::CHANGED_IN_SPEC },
        { "inside to outside",          at (5.0),        at (11.0),   ChangeStatus::DEGRADED },
        { "both above, closer",         at (12.0),       at (11.0),   ChangeStatus::IMPROVED_STILL_OUT },
        { "both above, further",        at (11.0),       at (12.0),   ChangeStatus::DEGRADED },
        { "both above, under 1e-9",     farAbove,        nearlyAsFar, ChangeStatus::UNCHANGED },
        { "positions otherwise differ", uncalibrated (5.0), at (5.0), ChangeStatus::DEGRADED },
        { "both without a position",    uncalibrated (5.0), uncalibrated (6.0), ChangeStatus::DEGRADED },
    };

    for (const auto& c : cases)
    {
        // A threshold of 0.0 lets real changes through. The delta is later minus earlier on the
        // rounded values, and it is filled in even when the status is NOT_COMPARABLE.
        const auto change = metricChange (c.earlier, c.later, 0.0);
        EXPECT_EQ (change.status, c.status) << c.rule;
        EXPECT_DOUBLE_EQ (change.delta, c.later.value - c.earlier.value) << c.rule;
    }

    // The step of 0.3 would be a change within the range at threshold 0.0, but 0.5 absorbs it.
    EXPECT_EQ (metricChange (at (5.0), at (5.3), 0.5).status, ChangeStatus::UNCHANGED) << "within the threshold";
    // When the two names differ, the result carries the later one.
    EXPECT_EQ (metricChange (at (5.0), judgeMetric ("other", 5.0, true, range, 1), 0.0).metric, "other");
}

TEST (VerdictArithmetic, CapturesCompareBySourceRateAndSection)
{
    const auto earlier = capture();

    // A source is its id and its kind together; each of the first two variants changes just one of
    // them.
    auto otherId = capture();
    otherId.identity.sourceId = "reader-slot-2";
    auto otherKind = capture();
    otherKind.identity.sourceKind = (std::uint8_t) SourceKind::readerSlot;
    auto unnamed = capture();
    unnamed.identity.sourceId.clear();

    for (const auto* later : { &otherId, &otherKind })
    {
        const auto comparison = compareCaptures (earlier, *later);
        EXPECT_FALSE (comparison.comparable || comparison.sameSource);
        EXPECT_EQ (comparison.reason, "different source");
    }

    EXPECT_EQ (compareCaptures (unnamed, unnamed).reason, "different source") << "an empty source id is no source";

    // Half a hertz of difference still counts as the same rate.
    EXPECT_TRUE (compareCaptures (earlier, capture (44100.5)).comparable);

    // sameSource stays true, so a caller can tell a rate mismatch from a different source.
    const auto rate = compareCaptures (earlier, capture (48000.0));
    EXPECT_FALSE (rate.comparable);
    EXPECT_TRUE (rate.sameSource);
    EXPECT_EQ (rate.reason, "different sample rate");

    // No host position: by duration (10.0 against 10.5 is 0.048, against 11 it is 0.091).
    const auto close = compareCaptures (earlier, capture (44100.0, 10.5f));
    EXPECT_TRUE (close.comparable && close.sameSection);
    EXPECT_TRUE (close.reason.empty());

    const auto apart = compareCaptures (earlier, capture (44100.0, 11.0f));
    EXPECT_FALSE (apart.comparable || apart.sameSection);
    EXPECT_EQ (apart.reason, "different capture section");
    EXPECT_FLOAT_EQ (apart.fingerprintDistance, 0.0f);

    // Known spans: 95 % of the shorter one overlapping is the same section, 85 % is not.
    auto spanned = [] (std::int64_t start, std::int64_t end)
    {
        auto s = capture();
        s.identity.transportStartSample = start;
        s.identity.transportEndSample = end;
        return s;
    };

    // The overlap runs from 50 to 1000, which is 950 of the shorter span's 1000 samples; in the
    // next line it is 850. Both captures last 10 seconds, so the second result shows that known
    // spans take precedence over matching durations.
    EXPECT_TRUE (compareCaptures (spanned (0, 1000), spanned (50, 2000)).sameSection);
    EXPECT_FALSE (compareCaptures (spanned (0, 1000), spanned (150, 2000)).sameSection);
    EXPECT_FALSE (compareCaptures (spanned (0, 0), spanned (0, 0)).sameSection) << "empty spans: no overlap";
}

TEST (VerdictArithmetic, ComparableCapturesTellWhetherTheAudioChanged)
{
    const auto earlier = capture();

    const auto same = compareCaptures (earlier, capture());
    EXPECT_TRUE (same.comparable);
    EXPECT_FALSE (same.audioChanged);

    auto louder = capture();
    // One measure past its limit is enough: the level moves from -12.0 to -11.4 dB while width and
    // fingerprint stay equal. The captures remain comparable, because a change in sound is a
    // finding and not a mismatch.
    louder.activeRmsDb += 0.6f;
    const auto rms = compareCaptures (earlier, louder);
    EXPECT_TRUE (rms.comparable);
    EXPECT_TRUE (rms.audioChanged);
    EXPECT_TRUE (rms.reason.empty());

    auto wider = capture();
    wider.stereoWidth += 0.06f;
    EXPECT_TRUE (compareCaptures (earlier, wider).audioChanged);

    auto shifted = capture();
    // What entry 0 gains, entry 1 loses, so the total stays the same. The absolute differences add
    // up to 0.10 but the distance is 0.05: a share that moves is counted once.
    shifted.signalFingerprint[0] += 0.05f;
    shifted.signalFingerprint[1] -= 0.05f;
    const auto moved = compareCaptures (earlier, shifted);
    EXPECT_FLOAT_EQ (moved.fingerprintDistance, 0.05f);
    EXPECT_TRUE (moved.audioChanged);

    // A distance of 0.03 is not yet a change, so the limit lies above it and no higher than the
    // 0.05 that counted before.
    auto slightly = capture();
    slightly.signalFingerprint[0] += 0.03f;
    slightly.signalFingerprint[1] -= 0.03f;
    EXPECT_FALSE (compareCaptures (earlier, slightly).audioChanged);
    EXPECT_FLOAT_EQ (fingerprintDistance (earlier, slightly), 0.03f);
}
