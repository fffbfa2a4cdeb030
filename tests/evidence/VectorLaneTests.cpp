/*
 * Builds capture boxes and scripted tolerances, has EvidenceAssembler turn them into a package,
 * and checks which vector lanes come out, how their elements are judged and which blockers explain
 * the gaps. BoxBuilder collects master and chip data until sealed() yields the box; the request
 * then picks the route, genre and, for a stem, the chip. Judging a stem's elements needs a stem
 * type resolved from the chip's name, otherwise the lane carries values only. ScriptedTolerances
 * also counts what it was asked, so a case can show that no lookup took place. The final case
 * stands apart and checks which convention prefixes each stem type leaves out.
 */
#include "evidence/package/ConventionPrefixes.h"
#include "evidence/package/EvidenceAssembler.h"
#include "tests/evidence/BoxBuilder.h"
#include "tests/evidence/ScriptedTolerances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using tonvo::evidence::AssemblyRequest;
using tonvo::evidence::bandKey;
using tonvo::evidence::Basis;
using tonvo::evidence::correlationBandKey;
using tonvo::evidence::EvidencePackage;
using tonvo::evidence::LaneCondition;
using tonvo::evidence::MetricVerdict;
using tonvo::evidence::Provenance;
using tonvo::evidence::RouteFamily;

using namespace tonvo::evidence;
using tonvo::test::BoxBuilder;
using tonvo::test::ScriptedTolerances;

namespace
{
    // The genre is fixed to "Pop", which is why the lookups counted below read "Pop/kick/...".
    AssemblyRequest stemRequest (int chip)
    {
        AssemblyRequest request;
        request.family = RouteFamily::STEM;
        request.chip = chip;
        request.genre = "Pop";
        return request;
    }

    bool contains (const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find (lines.begin(), lines.end(), line) != lines.end();
    }

    /** Blockers whose label is one of the band or correlation keys. */
    std::vector<std::string> laneElementBlockers (const EvidencePackage& package)
    {
        // Blockers for a whole lane, such as "bandFraction: ...", are filtered out here, so a case
        // can compare the element blockers as a complete list. A line without a colon is compared
        // as a whole, since find() then returns npos and substr() takes everything.
        std::vector<std::string> lines;

        for (const auto& line : package.blockers)
        {
            const auto label = line.substr (0, line.find (':'));

            for (int i = 0; i < 7; ++i)
                if (label == bandKey (i))
                    lines.push_back (line);

            // rfind() with position 0 can only match at the start, which makes it a prefix test.
            if (label.rfind ("correlation_", 0) == 0)
                lines.push_back (line);
        }

        return lines;
    }
}

//==============================================================================
TEST (VectorLanes, ABandLaneIsJudgedPerBandWithTheWordOfItsRegion)
{
    // Shares 0.3, 0.2, 0.1, 0.2, 0.1, 0.05, 0: relative levels -5.2, -7.0, -10.0, -7.0,
    // -10.0, -13.0 dB, and no level at all for air.
    auto wire = tonvo::test::chipWire (1, 7);
    // Shares follow the order of bandKey(): sub, mud, box, mid, presence, harsh, air. The last
    // share is zero, and the logarithm of zero has no finite value, so air gets no level.
    wire.band_fraction = { 0.3f, 0.2f, 0.1f, 0.2f, 0.1f, 0.05f, 0.0f };

    BoxBuilder builder;
    builder.master().chipFrom (1, wire, "Kick");
    const auto box = builder.sealed();

    ScriptedTolerances tolerances;
    // The ranges are in relative dB, not in shares. For example, sub has a share of 0.3 and a
    // level of 10 * log10(0.3) = -5.2, above its maximum of -6, while mud at -7.0 is below its
    // minimum of -6. Air also gets a range, so its missing verdict can only come from the missing
    // level.
    tolerances.stemTypeOf ("Kick", "kick")
        .range ("kick", "sub", -9.0, -6.0, -7.5)        // above a low band: BUILDUP
        .range ("kick", "mud", -6.0, -3.0, -4.5)        // below a low band: THIN
        .range ("kick", "box", -12.0, -8.0, -10.0)      // inside: HEALTHY
        .range ("kick", "mid", -9.0, -8.0, -8.5)        // above the mid band: EXCESSIVE
        .range ("kick", "presence", -13.0, -11.0, -12.0) // above a high band: HARSH
        .range ("kick", "harsh", -10.0, -8.0, -9.0)     // below a high band: WEAK
        .range ("kick", "air", -30.0, -10.0, -20.0);

    // The four correlation keys get ranges too, since a missing one would add its own line to the
    // blocker list compared below.
    for (int i = 0; i < 4; ++i)
        tolerances.range ("kick", correlationBandKey (i), -1.0, 1.0, 0.5);

    const auto package = EvidenceAssembler (box, tolerances).assemble (stemRequest (1));
    const auto* lane = package.findVectorLane ("chip:1", "bandFraction");
    ASSERT_NE (lane, nullptr);

    EXPECT_EQ (lane->unit, "0..1");
    EXPECT_EQ (lane->provenance, Provenance::readerWire);
    EXPECT_EQ (lane->basis, Basis::captureWindow);
    EXPECT_EQ (lane->normalization, "band_relative_db = 10*log10(band_fraction)");
    ASSERT_EQ (lane->values.size(), 7u);
    // Values, tolerances and verdicts run in parallel, one entry per band, so an index means the
    // same band in each of them. A band that cannot be judged keeps its place.
    ASSERT_EQ (lane->tolerances.size(), 7u);
    ASSERT_EQ (lane->verdicts.size(), 7u);
    EXPECT_EQ (lane->judged, (std::vector<bool> { true, true, true, true, true, true, false }));
    EXPECT_EQ (lane->conditions, (std::vector<LaneCondition> { LaneCondition::BUILDUP, LaneCondition::THIN,
                                                               LaneCondition::HEALTHY, LaneCondition::EXCESSIVE,
                                                               LaneCondition::HARSH, LaneCondition::WEAK,
                                                               LaneCondition::NONE }));
    // The cast keeps the rounding of 0.3f. Computing with the double 0.3 would differ by more than
    // the allowed 1e-12.
    EXPECT_NEAR (lane->relativeDb[0], 10.0 * std::log10 ((double) 0.3f), 1e-12);
    EXPECT_FALSE (lane->verdicts[6].relativeDbValid);
    EXPECT_EQ (lane->verdicts[6].verdict.position, MetricVerdict::Position::none);
    EXPECT_EQ (lane->verdicts[2].verdict.position, MetricVerdict::Position::inside);

    EXPECT_EQ (laneElementBlockers (package),
               std::vector<std::string> { "air: band carries no measurable share of the spectrum, so there is no level to "
                                          "place inside or outside a range -- band condition NONE" });

    // Each band was asked once for its range and once for its decimals, as the kick.
    EXPECT_EQ (tolerances.asked ("tolerance Pop/kick/air"), 1);
    // Air is looked up like the other bands although it has no level to compare.
    EXPECT_EQ (tolerances.asked ("decimals Pop/kick/air"), 1);

    // The band levels are never judged, genre and stem type notwithstanding.
    const auto* levels = package.findVectorLane ("chip:1", "bandDb");
    ASSERT_NE (levels, nullptr);
    EXPECT_EQ (levels->values.size(), 7u);
    EXPECT_TRUE (levels->tolerances.empty());
    EXPECT_TRUE (levels->verdicts.empty());
    EXPECT_TRUE (levels->judged.empty());
    EXPECT_TRUE (levels->normalization.empty());
    // The count is still one after both lanes were built, so the bandDb lane did not ask for a
    // range of its own.
    EXPECT_EQ (tolerances.asked ("tolerance Pop/kick/sub"), 1);
}

TEST (VectorLanes, UncalibratedElementsLeaveTheirOwnBlockers)
{
    BoxBuilder builder;
    builder.master().chip (2, { .name = "Kick" });
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    // everyKey() supplies ranges throughout and without() then takes single keys out, which leaves
    // exactly two gaps, one in each kind of lane.
    tolerances.stemTypeOf ("Kick", "kick").everyKey().without ("mud").without ("correlation_high");

    const auto package = EvidenceAssembler (box, tolerances).assemble (stemRequest (2));

    // The two kinds use different wording: a band loses its condition word, a correlation element
    // its verdict. The band line comes first.
    EXPECT_EQ (laneElementBlockers (package),
               (std::vector<std::string> { "mud: no calibrated band range -- band condition NONE",
                                           "correlation_high: no calibrated range -- lane verdict NONE" }));

    const auto* bands = package.findVectorLane ("chip:2", "bandFraction");
    ASSERT_NE (bands, nullptr);
    // Mud is index 1. Its gap does not stop the judging of the bands after it.
    EXPECT_EQ (bands->judged, (std::vector<bool> { true, false, true, true, true, true, true }));
    EXPECT_EQ (bands->conditions[1], LaneCondition::NONE);

    const auto* correlation = package.findVectorLane ("chip:2", "bandCorrelation");
    ASSERT_NE (correlation, nullptr);
    ASSERT_EQ (correlation->tolerances.size(), 4u);
    EXPECT_EQ (correlation->judged, (std::vector<bool> { true, true, true, false }));
    // Each verdict carries its own key, so a reader need not rebuild it from the index.
    EXPECT_EQ (correlation->verdicts[0].band, "correlation_sub");
    EXPECT_EQ (correlation->verdicts[0].verdict.position, MetricVerdict::Position::inside);
    EXPECT_EQ (correlation->verdicts[3].verdict.position, MetricVerdict::Position::none);
    // Correlation lanes have no lane words and no relative levels.
    EXPECT_TRUE (correlation->conditions.empty());
    EXPECT_TRUE (correlation->relativeDb.empty());
    EXPECT_TRUE (correlation->normalization.empty());
}

TEST (VectorLanes, ACorrelationVectorWithBandsThatAreNotNumbersIsRefusedAtIngest)
{
    auto wire = tonvo::test::chipWire (3, 7);
    // Only elements 1 and 2 are spoiled, yet the whole vector is refused. Elements are not dropped
    // one by one, because that would leave a lane with fewer values than bands.
    wire.band_correlation[1] = std::numeric_limits<float>::quiet_NaN();
    wire.band_correlation[2] = std::numeric_limits<float>::infinity();

    BoxBuilder builder;
    builder.master().chipFrom (3, wire, "Kick");
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    tolerances.stemTypeOf ("Kick", "kick").everyKey();

    const auto package = EvidenceAssembler (box, tolerances).assemble (stemRequest (3));
    const auto* correlation = package.findVectorLane ("chip:3", "bandCorrelation");
    EXPECT_EQ (correlation, nullptr) << "a vector from another process is evidence only when every value is finite";
    // Chips are numbered from 1 and the array from 0, so chip 3 is at index 2. The flag shows that
    // the refusal is already in the box, before the assembler runs.
    EXPECT_FALSE (box.chips[2].bandCorrelation.valid);
    EXPECT_NE (package.findVectorLane ("chip:3", "bandDb"), nullptr) << "the finite vectors stay";
}

TEST (VectorLanes, AnUnresolvedStemTypeCarriesValuesOnly)
{
    BoxBuilder builder;
    builder.master().chip (4, { .name = "Mystery" });
    const auto box = builder.sealed();
    // No stem type is registered for "Mystery", but everyKey() makes ranges available. The empty
    // tolerances below therefore come from the unresolved type and not from missing data.
    ScriptedTolerances tolerances;
    tolerances.everyKey();

    const auto package = EvidenceAssembler (box, tolerances).assemble (stemRequest (4));

    for (const char* label : { "bandFraction", "bandCorrelation" })
    {
        const auto* lane = package.findVectorLane ("chip:4", label);
        ASSERT_NE (lane, nullptr) << label;
        EXPECT_FALSE (lane->values.empty());
        EXPECT_TRUE (lane->tolerances.empty());
        EXPECT_TRUE (lane->judged.empty());
        EXPECT_TRUE (lane->normalization.empty());
    }

    // An unresolved stem type must not be reported once per band: no element was looked up, so
    // none has a gap to explain.
    EXPECT_TRUE (laneElementBlockers (package).empty());
}

TEST (VectorLanes, ARefusedReadIsOneBlockerAndNoLane)
{
    // A Reader that measured another capture: every gated read says so.
    BoxBuilder builder;
    builder.master().chip (3, { .name = "Kick", .generation = 5u });
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    tolerances.stemTypeOf ("Kick", "kick").everyKey();

    const auto package = EvidenceAssembler (box, tolerances).assemble (stemRequest (3));

    EXPECT_TRUE (package.vectors.empty());
    // The chip was given generation 5 while the capture has 7. The reason names both, and the same
    // text must follow the label of each refused lane.
    const std::string reason = "chip 3 generation 5 does not match capture generation 7";

    for (const char* label : { "bandFraction", "bandDb", "bandCorrelation", "erbBandDb", "signalFingerprint" })
        EXPECT_TRUE (contains (package.blockers, std::string (label) + ": " + reason)) << label;

    EXPECT_TRUE (laneElementBlockers (package).empty());
    // The refusal comes before judging, so no range is asked for although the stem type is known
    // and every key has one.
    EXPECT_EQ (tolerances.asked ("tolerance Pop/kick/sub"), 0);
}

TEST (VectorLanes, TheMasterLanesIncludeItsErbSpectrum)
{
    BoxBuilder builder;
    builder.master().masterErb();
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;

    AssemblyRequest request;
    // The mastering route reads the master, so no chip is set.
    request.family = RouteFamily::MASTERING;
    request.genre = "Pop";
    const auto package = EvidenceAssembler (box, tolerances).assemble (request);

    std::vector<std::string> labels;

    for (const auto& lane : package.vectors)
        labels.push_back (lane.source + " " + lane.label);

    // The comparison covers order as well as content: the ERB lane belongs between the correlation
    // and the fingerprint.
    EXPECT_EQ (labels, (std::vector<std::string> { "master bandFraction", "master bandDb", "master bandCorrelation",
                                                   "master erbBandDb", "master signalFingerprint" }));
    EXPECT_EQ (package.findVectorLane ("master", "erbBandDb")->values[33], -53.0f);

    // Without the spectrum, the master's ERB read is refused under the lane's label.
    BoxBuilder withoutErb;
    withoutErb.master();
    const auto noErbBox = withoutErb.sealed();
    const auto refused = EvidenceAssembler (noErbBox, tolerances).assemble (request);
    EXPECT_EQ (refused.findVectorLane ("master", "erbBandDb"), nullptr);
    // The expected reason is taken from the box's own refused read, so this checks that the
    // assembler passes it on unchanged under the lane's label.
    EXPECT_TRUE (contains (refused.blockers, "erbBandDb: " + noErbBox.masterErbBandDb().reason));
}

//==============================================================================
TEST (ConventionPrefixes, EachStemTypeLeavesOutItsOwnSettings)
{
    using Prefixes = std::vector<std::string>;

    struct Case
    {
        const char* stemType;
        Prefixes prefixes;
    };

    // Names match without regard to ASCII case, so "SUB_BASS" gets the list of a bass. An unknown
    // or empty name is no error and excludes nothing.
    const std::vector<Case> cases {
        { "kick", { "mod_", "microdetune_", "tune_" } },
        { "Percussion", { "mod_", "microdetune_", "tune_" } },
        { "Bass", { "mod_", "microdetune_", "tune_", "gate_" } },
        { "SUB_BASS", { "mod_", "microdetune_", "tune_", "gate_" } },
        { "backing_vocal", { "gate_" } },
        { "lead_synth", { "tune_", "gate_" } },
        { "fx", { "tune_", "gate_" } },
        { "pad", { "tune_", "gate_", "mbcomp_" } },
        { "choir", { "tune_", "gate_", "microdetune_" } },
        { "electric_guitar", { "tune_", "gate_", "microdetune_" } },
        { "harp", { "tune_", "gate_", "microdetune_", "mod_" } },
        { "theremin", {} },
        { "", {} },
        { " bass", {} },         // compared exactly: no trimming
        { "b\xC3\x84ss", {} },   // only A to Z are lowered
        { "master", {} },
    };

    // Vector equality includes order, so { "gate_", "tune_" } would fail where { "tune_", "gate_"
    // } is expected. The stem type is printed on failure to identify the row.
    for (const auto& c : cases)
        EXPECT_EQ (excludedConventionPrefixes (c.stemType), c.prefixes) << c.stemType;
}
