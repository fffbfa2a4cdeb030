/*
 * Plays a sine through the processor, fills an evidence box from it, assembles a mastering package
 * and writes that package as JSON text. The order is fixed: audio first, then ingest, then seal,
 * and only then assembleSealed and the writer. The checks parse the text strictly and look for the
 * box's loudness in it digit for digit.
 */
#include "evidence/package/EvidenceAssembler.h"
#include "evidence/wire/EvidenceWireV1.h"
#include "product/ProductDataSourceV2.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/support/StrictJsonQuery.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using tonvo::evidence::AssemblyRequest;
using tonvo::evidence::EvidenceBox;
using tonvo::evidence::RouteFamily;
using tonvo::evidence::slotIntegratedLufs;

using tonvo::product::ProductDataSourceV2;

TEST (ProductEvidenceWire, TheDocumentOfAPlayedMasterIsStrictJsonAndQuotesTheBoxExactly)
{
    tonvo::test::ProcessorRig rig;
    rig.processor->beginCaptureGeneration();
    rig.run (150, 0, true, rig.sine (440.0, 0.25));

    ProductDataSourceV2 source (*rig.processor);
    EvidenceBox box;
    // The box takes its capture id and generation from the same source that fills it.
    box.setCapture (source.captureId(), source.captureGeneration());
    std::vector<std::string> notes;
    source.ingest (box, notes);
    box.seal();

    AssemblyRequest request;
    request.family = RouteFamily::MASTERING;
    request.genre = "Pop";
    const auto package = tonvo::evidence::EvidenceAssembler (box, source.toleranceProvider()).assembleSealed (request);

    tonvo::evidence::WireContext context;
    context.route = "MASTERING_ANALYZE";
    const auto result = tonvo::evidence::EvidenceWireV1().write (package, context);
    ASSERT_TRUE (result.ok) << result.refusals.front();
    EXPECT_GT (result.measurementsWritten, 20);

    std::string schema, problem;
    ASSERT_TRUE (tonvo::test::queryStrictJson (result.text, "doc['schema']", schema, problem)) << problem;
    EXPECT_EQ (schema, "tonvo.evidence.v1");

    // The box's float, widened and printed by the C library's "%.17g" (the tests run in
    // the C locale), is what the service reads.
    const auto read = box.masterScalar (slotIntegratedLufs);
    ASSERT_TRUE (read.ok) << read.reason;
    // "%.17g" needs at most 24 characters for a finite double, as in -1.2345678901234567e-308,
    // plus the terminator.
    char printed[48];
    std::snprintf (printed, sizeof (printed), "%.17g", (double) read.value);
    // The closing comma ends the number, so a longer value that merely begins with the same digits
    // does not match.
    const auto expected = std::string (R"({"metric":"integrated_lufs","unit":"LUFS","value":)") + printed + ",";
    EXPECT_NE (result.text.find (expected), std::string::npos) << expected;
}
