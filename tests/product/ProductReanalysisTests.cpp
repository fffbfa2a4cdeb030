/*
 * Plays the same sine into one processor twice, turns each take into a sealed evidence box, and
 * checks that the second package compares with the first and shows no loudness change. The first
 * package is an input of the second assembly, so the two takes and their assemblies must run in
 * this order.
 */
#include "evidence/package/EvidenceAssembler.h"
#include "product/ProductDataSourceV2.h"
#include "tests/processor/ProcessorTestRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tonvo::evidence::AssemblyRequest;
using tonvo::evidence::ChangeStatus;
using tonvo::evidence::EvidenceBox;
using tonvo::evidence::Intent;
using tonvo::evidence::MetricChange;
using tonvo::evidence::RouteFamily;
using tonvo::evidence::slotIntegratedLufs;

using tonvo::product::ProductDataSourceV2;

namespace
{
    /** One Analyze of the rig's master: a new capture, the sine played, the box filled
        and sealed as the evidence session does it. */
    EvidenceBox captureOnce (tonvo::test::ProcessorRig& rig, ProductDataSourceV2& source)
    {
        // The generation starts before the sine plays, so each call yields a take of its own; the
        // test later requires the two generations to differ.
        rig.processor->beginCaptureGeneration();
        rig.run (150, 0, true, rig.sine (440.0, 0.25));

        EvidenceBox box;
        box.setCapture (source.captureId(), source.captureGeneration());
        std::vector<std::string> notes;
        source.ingest (box, notes);
        box.seal();
        // EXPECT, since gtest's ASSERT macros return void and cannot be used in a function that
        // returns a box.
        EXPECT_TRUE (box.gateMaster().ok);
        return box;
    }
}

TEST (ProductReanalysis, TheSameSineTwiceIsComparableAndItsLoudnessUnchanged)
{
    tonvo::test::ProcessorRig rig;
    ProductDataSourceV2 source (*rig.processor);

    AssemblyRequest request;
    request.family = RouteFamily::MASTERING;
    request.intent = Intent::ANALYZE;
    request.genre = "Pop";

    const auto firstBox = captureOnce (rig, source);
    const auto first = tonvo::evidence::EvidenceAssembler (firstBox, source.toleranceProvider()).assembleSealed (request);

    const auto secondBox = captureOnce (rig, source);
    ASSERT_NE (secondBox.capture.generation, firstBox.capture.generation);
    const auto second = tonvo::evidence::EvidenceAssembler (secondBox, source.toleranceProvider())
                            .assembleReanalysis (request, first);

    EXPECT_TRUE (second.sealed);
    ASSERT_TRUE (second.reanalysisComparable) << second.reanalysisReason;
    EXPECT_TRUE (second.sameSource);
    EXPECT_TRUE (second.sameSection);

    // The built-in document calibrates the Pop master's integrated loudness.
    const auto* lufs = second.findMeasurement (slotIntegratedLufs, "master");
    // Stops here on null, because the next lines dereference the pointer.
    ASSERT_NE (lufs, nullptr);
    EXPECT_TRUE (lufs->tolerance.calibrated);
    EXPECT_TRUE (lufs->hasVerdict);

    const MetricChange* change = nullptr;

    for (const auto& c : second.changes)
        if (c.metric == "integrated_lufs")
            change = &c;

    ASSERT_NE (change, nullptr);
    EXPECT_EQ (change->status, ChangeStatus::UNCHANGED);
    // Exact, with no tolerance: both takes come from identical run arguments, so even a tiny drift
    // between them fails.
    EXPECT_EQ (change->delta, 0.0);
}
