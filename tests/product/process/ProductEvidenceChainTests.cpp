/*
 * Runs one Analyze press against a real processor in the test rig and follows its measurements
 * from the audio to the JSON request body. The rig plays a sine, the data source reads the
 * processor, and the session turns one capture into evidence under a generation number. That
 * number ties the steps together: the trace is armed with it, the session begins with it, and the
 * chain check looks it up afterwards. The last part records the session's box in a history and
 * parses the finished body.
 */
#include "evidence/payload/PayloadHistory.h"
#include "evidence/session/EvidenceSession.h"
#include "evidence/wire/RequestBody.h"
#include "platform/trace/TracedMetrics.h"
#include "product/ProductDataSourceV2.h"
#include "tests/evidence/ChainCheckFlow.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/support/StrictJsonQuery.h"

#include <gtest/gtest.h>

#include <string>

using tonvo::evidence::EvidenceRequestContext;
using tonvo::evidence::EvidenceRoute;
using tonvo::evidence::PayloadHistory;

using tonvo::platform::tracedMetrics;
using tonvo::platform::traceRing;

using tonvo::product::ProductDataSourceV2;

TEST (ProductEvidenceChain, AMasteringAnalyzeOfAPlayedMasterProvesTheProductPath)
{
    // Declared first, so it is destroyed last and outlives the rig, the session and the checks.
    const tonvo::test::ChainTraceRequested tracing;
    tonvo::test::ProcessorRig rig;
    rig.processor->setGenre ("Pop");
    ProductDataSourceV2 source (*rig.processor);
    tonvo::evidence::EvidenceSession session (source);
    PayloadHistory history (8);

    // The Analyze press, as the chat makes it.
    rig.processor->beginCaptureGeneration();
    // Read after beginCaptureGeneration, so that the trace ring, the session and the chain check
    // below all name the same capture.
    const auto generation = (std::uint32_t) rig.processor->getCaptureGeneration();
    // Arming and beginCapture both come before rig.run, because the sine is the audio this capture
    // is meant to hold.
    ASSERT_TRUE (tonvo::platform::ChainTraceSwitch::armCapture (traceRing(), generation));
    session.beginCapture (generation);
    rig.run (200, 0, true, rig.sine (440.0, 0.25));

    EvidenceRequestContext context;
    context.route = EvidenceRoute::MASTERING_ANALYZE;
    context.genre = rig.processor->getGenre().toStdString();
    context.hasAnalysis = true;
    context.clientVersion = "0.8.5";
    const auto result = session.analyze (context);
    // The empty check matters: back() on an empty vector is undefined.
    ASSERT_TRUE (result.ok) << (result.messages.empty() ? "" : result.messages.back());
    EXPECT_EQ (result.binding.captureGeneration, generation);
    EXPECT_GT (result.payloadHops, 0);

    const auto report = tonvo::test::checkRequestChains (generation, result);
    EXPECT_TRUE (report.productPathProven()) << tonvo::test::blockersOf (report);
    EXPECT_EQ (report.dropped, 0u);
    EXPECT_EQ (report.disagreementCount(), 0);
    EXPECT_EQ (report.unexplainedCount(), 0) << tonvo::test::blockersOf (report);

    // Every master chain: four agreeing stages, or refused by name.
    for (const auto& traced : tracedMetrics)
    {
        const auto* chain = tonvo::test::expectedChain (report, "master", traced.metric);
        ASSERT_NE (chain, nullptr) << traced.metric;

        // A complete chain has one result fewer than it has hops, 3 for 4. An incomplete one
        // passes only when it is marked refused and gives a reason, so a chain that merely stopped
        // halfway fails.
        if (chain->isComplete())
        {
            EXPECT_EQ (chain->observedHopCount(), 4) << traced.metric;
            EXPECT_EQ (chain->results.size(), 3u);
        }
        else
        {
            EXPECT_TRUE (chain->refused) << traced.metric;
            EXPECT_FALSE (chain->refusalReason.empty());
        }
    }

    // The loop above would also accept these four as refusals; here they must be complete.
    for (const char* metric : { "integrated_lufs", "sample_peak_db", "active_rms_db", "true_peak_db" })
        EXPECT_TRUE (tonvo::test::expectedChain (report, "master", metric)->isComplete()) << metric;

    // The body the chat would send: the evidence, and the snapshot of this Analyze's box.
    ASSERT_TRUE (history.record (session.getLiveBox()));
    const auto* snapshot = history.find (history.latestRunId());
    ASSERT_NE (snapshot, nullptr);
    const auto body = tonvo::evidence::buildEvidenceRequestBody (
        result.evidenceJson, "analyze", "gpt-4o",
        "Analyze this capture. The measured evidence, the calibrated ranges and the deterministic verdicts are in the "
        "structured evidence object.",
        "", snapshot->json, result.binding.subjectKey);

    std::string picked, problem;
    // Three fields are joined into one string, so a single comparison covers the snapshot's side,
    // the subject and the genre. "Pop" is the genre set on the processor at the top, carried here
    // through the context.
    ASSERT_TRUE (tonvo::test::queryStrictJson (body, "doc['tonvo']['snapshot']['side'] + '|' + doc['tonvo']['subject']"
                                                     " + '|' + doc['tonvo']['slots']['evidence_v1']['genre']",
                                               picked, problem))
        << problem;
    EXPECT_EQ (picked, "box|master|Pop");
}
