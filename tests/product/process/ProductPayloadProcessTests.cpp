/*
 * Fills an evidence box from a processor that has played a sine, then derives two things from the
 * sealed box: the snapshot JSON and the structured payload. The JSON must parse strictly and the
 * payload must list a ready master first. The loudness in the JSON is compared with the
 * processor's own record, not with the box.
 */
#include "evidence/payload/BoxPayload.h"
#include "product/ProductDataSourceV2.h"
#include "tests/evidence/StrictJson.h"
#include "tests/processor/ProcessorTestRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using tonvo::evidence::EvidenceBox;

using tonvo::product::ProductDataSourceV2;

TEST (ProductPayload, TheSnapshotOfAPlayingMasterIsStrictJsonAndQuotesTheMasterExactly)
{
    tonvo::test::ProcessorRig rig;
    rig.processor->beginCaptureGeneration();
    rig.run (150, 0, true, rig.sine (440.0, 0.25));

    ProductDataSourceV2 source (*rig.processor);
    EvidenceBox box;
    box.setCapture (source.captureId(), source.captureGeneration());
    std::vector<std::string> notes;
    source.ingest (box, notes);
    box.seal();

    const auto seal = tonvo::evidence::sealBoxPayload (box);
    ASSERT_TRUE (seal.ok) << seal.reason;
    // The helper returns a description of what is wrong, so an empty string means no problems were
    // found.
    EXPECT_EQ (tonvo::test::boxPayloadProblems (seal.json), "");

    const auto payload = tonvo::evidence::buildBoxPayload (box);
    // Must stop the test when it fails, because sources[0] is read next.
    ASSERT_FALSE (payload.sources.empty());
    EXPECT_TRUE (payload.sources[0].isMaster);
    EXPECT_TRUE (payload.sources[0].readyForEvidence) << payload.sources[0].readinessBlocker;

    // The realtime record's float, widened and printed "%.17g" (the C library's, in the
    // C locale the tests run in), is what the service reads.
    const auto master = rig.snapshot();
    ASSERT_TRUE (master.validityFlags.validLoudness);
    char printed[48];
    std::snprintf (printed, sizeof (printed), "%.17g", (double) master.integratedLufs);
    const auto expected = R"("integrated_lufs":{"present":true,"type":"f32","kind":"measurement","value":)"
                        + std::string (printed) + ",";
    EXPECT_NE (seal.json.find (expected), std::string::npos) << expected;
}
