#include "evidence/package/EvidencePackage.h"
#include "tests/evidence/BoxBuilder.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using tonvo::evidence::EvidencePackage;
using tonvo::evidence::PackageMeasurement;
using tonvo::evidence::PackageSubject;
using tonvo::evidence::RefusalKind;
using tonvo::evidence::slotIntegratedLufs;
using tonvo::evidence::slotLra;
using tonvo::evidence::SubjectSourceKind;
using tonvo::evidence::VectorLane;

using namespace tonvo::evidence;
using Lines = std::vector<std::string>;

TEST (EvidencePackage, ARefusalLeavesItsBlockerAndItsRecord)
{
    EvidencePackage package;
    package.refuse ("chip:3", "lra", "lra was transported but the core did not assert it");

    EXPECT_EQ (package.blockers, (Lines { "lra: lra was transported but the core did not assert it" }));
    ASSERT_EQ (package.refusals.size(), 1u);
    const auto& r = package.refusals[0];
    EXPECT_EQ (r.source, "chip:3");
    EXPECT_EQ (r.metric, "lra");
    EXPECT_EQ (r.reason, "lra was transported but the core did not assert it");
    EXPECT_EQ (r.kind, RefusalKind::NOT_SUPPLIED);
    EXPECT_FALSE (r.hasValue);
    EXPECT_TRUE (r.display.empty());
}

TEST (EvidencePackage, AnUnjudgedValueIsShownAtItsToleranceKeyDecimals)
{
    struct Case { const char* metric; double value; const char* display; };

    const std::vector<Case> cases {
        { "stereo_width",    0.456, "0.46" },   // a tolerance key: two decimals
        { "lra",             7.25,  "7.2" },    // one, correctly rounded from the binary value
        { "sample_peak_db",  -0.25, "-0.2" },   // no key: one decimal; the tie is not rounded away from zero
        { "decay_time_ms",   312.5, "312.5" },  // not the key "decay_ms"
        { "odd_even_ratio",  1.005, "1.00" },   // 1.005 is 1.00499999999999989... in binary
        { "integrated_lufs", std::numeric_limits<double>::quiet_NaN(), "" },
        { "true_peak_db",    -std::numeric_limits<double>::infinity(), "" },
    };

    for (const auto& c : cases)
    {
        EvidencePackage package;
        package.refuseWithValue ("master", c.metric, "no calibrated range", c.value, "dB");

        ASSERT_EQ (package.refusals.size(), 1u);
        const auto& r = package.refusals[0];
        EXPECT_EQ (r.kind, RefusalKind::NOT_CALIBRATED) << c.metric;
        EXPECT_TRUE (r.hasValue) << c.metric;
        EXPECT_EQ (r.unit, "dB") << c.metric;
        EXPECT_EQ (r.display, c.display) << c.metric;
        EXPECT_EQ (package.blockers, (Lines { std::string (c.metric) + ": no calibrated range" }));
    }
}

TEST (EvidencePackage, LookupsFindTheFirstMatchAndCountTheFlags)
{
    EvidencePackage package;
    PackageMeasurement a;
    a.slot = slotIntegratedLufs;
    a.source = "master";
    a.value = -9.0f;
    a.hasVerdict = true;
    a.outOfSpec = true;
    auto b = a;
    b.value = -10.0f;
    b.outOfSpec = false;
    auto c = a;
    c.source = "chip:2";
    c.hasVerdict = false;
    package.measurements = { a, b, c };

    VectorLane lane;
    lane.source = "chip:2";
    lane.label = "bandDb";
    package.vectors = { lane };

    ASSERT_NE (package.findMeasurement (slotIntegratedLufs, "master"), nullptr);
    EXPECT_EQ (package.findMeasurement (slotIntegratedLufs, "master")->value, -9.0f);
    EXPECT_EQ (package.findMeasurement (slotLra, "master"), nullptr);
    EXPECT_EQ (package.findVectorLane ("chip:2", "bandDb"), &package.vectors[0]);
    EXPECT_EQ (package.findVectorLane ("master", "bandDb"), nullptr);
    EXPECT_EQ (package.countOutOfSpec(), 2);
    EXPECT_EQ (package.countWithVerdict(), 2);
}

TEST (EvidencePackage, SubjectKeysLabelledLinesAndBuildupLanes)
{
    EXPECT_EQ (subjectKeyOf ({ SubjectSourceKind::master, 4, 2, "" }), "master");
    EXPECT_EQ (subjectKeyOf ({ SubjectSourceKind::chip, 4, 2, "" }), "chip:4");
    EXPECT_EQ (subjectKeyOf ({ SubjectSourceKind::reference, 4, 2, "" }), "ref:2");
    EXPECT_EQ (subjectKeyOf ({ (SubjectSourceKind) 7, 4, 2, "" }), "");

    Lines lines;
    appendLabelledLine (lines, "bandDb", "bandDb was transported but is not asserted valid");
    EXPECT_EQ (lines, (Lines { "bandDb: bandDb was transported but is not asserted valid" }));

    auto event = tonvo::test::buildupIn (3, 4);
    event.contributors.push_back ({ 6, 0.25f, -15.0f, 0.125f });
    const auto lane = copyRelationshipSummary (event);

    EXPECT_TRUE (lane.isBuildup);
    EXPECT_EQ (lane.maskerChip, 0);
    EXPECT_EQ (lane.severity, 0);
    EXPECT_TRUE (lane.singleSourceFixPossible);
    EXPECT_EQ (lane.state, "ACTIONABLE_BUILDUP");
    EXPECT_EQ (lane.contributorChips, (std::vector<std::int32_t> { 3, 7 }));
    EXPECT_EQ (lane.contributorOverlap, (std::vector<float> { 0.5f, 0.125f }));
    EXPECT_EQ (lane.bandEndHz, 300.0f);
    EXPECT_EQ (lane.excessDb, 2.0f);
    EXPECT_EQ (lane.peakExcessDb, 5.0f);
    EXPECT_EQ (lane.coexistFraction, 0.25f);
    EXPECT_EQ (lane.confidence, 0.8f);
    EXPECT_TRUE (lane.broadBand);
}

TEST (EvidencePackage, ANewPackageIsEmpty)
{
    const EvidencePackage package;
    EXPECT_FALSE (package.sealed);
    EXPECT_FALSE (package.readiness.ok);
    EXPECT_TRUE (package.subjects.empty());
    EXPECT_EQ (package.genreConventions.rung, 0);
    EXPECT_EQ (package.captureGeneration, 0u);
    EXPECT_EQ (PackageSubject {}.attackProvenance, "not_carried");
    EXPECT_EQ (PackageMeasurement {}.slot, 51u);
    EXPECT_EQ (PackageMeasurement {}.verdict.decimals, 1);
}
