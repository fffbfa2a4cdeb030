#include "evidence/session/EvidenceSession.h"
#include "platform/trace/TraceRing.h"
#include "platform/trace/TracedMetrics.h"
#include "tests/evidence/ScriptedProductSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using tonvo::evidence::ChannelListEntry;
using tonvo::evidence::EvidenceBox;
using tonvo::evidence::EvidenceRequestContext;
using tonvo::evidence::EvidenceRoute;
using tonvo::evidence::Intent;
using tonvo::evidence::RouteFamily;

using tonvo::platform::ChainTraceRecord;
using tonvo::platform::TraceHop;
using tonvo::platform::TraceRing;

using namespace tonvo::evidence;
using tonvo::test::BoxBuilder;
using tonvo::test::ScriptedProductSource;

namespace
{
    EvidenceRequestContext contextFor (EvidenceRoute route, int chip = 0, std::string question = {})
    {
        EvidenceRequestContext context;
        context.route = route;
        context.chip = chip;
        context.genre = "Pop";
        context.question = std::move (question);
        context.hasAnalysis = true;
        context.clientVersion = "0.8.5";
        context.sessionId = "session-1";
        return context;
    }

    /** A session over a source with a ring of the test's own, disabled. */
    struct SessionRig
    {
        ScriptedProductSource source;
        std::unique_ptr<TraceRing> ring = std::make_unique<TraceRing>();
        std::unique_ptr<EvidenceSession> session = std::make_unique<EvidenceSession> (source, *ring);

        SessionRig()
        {
            source.setCapture (7, 70, tonvo::test::fullMixBox (7, 70), { { 1, "Kick" }, { 2, "Bass" } });
            session->beginCapture (7);
        }

        /** The next capture: the chat raises the generation and calls beginCapture. */
        void nextCapture (std::int32_t generation, const EvidenceBox& box, std::vector<ChannelListEntry> channels = {})
        {
            source.setCapture (generation, 10 * (std::uint64_t) generation, box,
                               channels.empty() ? source.channels : channels);
            session->beginCapture ((std::uint32_t) generation);
        }
    };

    const std::string declaredAbsentTail =
        ": declared by this request, but the box holds no snapshot for it. This is not recorded as a refusal -- an "
        "expected producer that did not reach its consumer is the defect, not an explanation for one.";
}

//==============================================================================
TEST (EvidenceSession, AStemAnalyzeWithoutAChipStopsWithThePlannersLine)
{
    SessionRig rig;
    const auto result = rig.session->analyze (contextFor (EvidenceRoute::STEM_ANALYZE, 0));

    EXPECT_FALSE (result.ok);
    EXPECT_FALSE (result.dismissed);
    EXPECT_EQ (result.messages, std::vector<std::string> { "Stem Analyze with no chip selected." });
    EXPECT_EQ (result.binding.routeName, "STEM_ANALYZE");
    EXPECT_EQ (result.binding.family, RouteFamily::STEM);
    EXPECT_EQ (result.binding.intent, Intent::ANALYZE);
    EXPECT_EQ (result.binding.captureGeneration, 7u);
    EXPECT_EQ (result.binding.captureId, 70u);
    EXPECT_EQ (result.binding.subjectKey, "");
    EXPECT_EQ (rig.source.ingestCalls, 0);
    EXPECT_TRUE (result.evidenceJson.empty());
    EXPECT_FALSE (rig.session->hasSavedBox());
}

TEST (EvidenceSession, AnAnalyzeBuildsOneCompleteRequest)
{
    SessionRig rig;
    const auto result = rig.session->analyze (contextFor (EvidenceRoute::FULLMIX_ANALYZE));

    ASSERT_TRUE (result.ok) << (result.messages.empty() ? "" : result.messages.front());
    EXPECT_EQ (rig.source.ingestCalls, 1);
    EXPECT_TRUE (result.package.sealed);
    EXPECT_EQ (result.package.subjects.size(), 2u);
    EXPECT_TRUE (result.wire.ok);
    EXPECT_EQ (result.evidenceJson, result.wire.text);
    EXPECT_EQ (result.evidenceJson.rfind (R"({"schema":"tonvo.evidence.v1")", 0), 0u);
    EXPECT_NE (result.evidenceJson.find (R"("route":"FULLMIX_ANALYZE","client_version":"0.8.5","session_id":"session-1")"),
               std::string::npos);

    // The binding: a relational answer about the master key, from the box's capture.
    EXPECT_EQ (result.binding.family, RouteFamily::FULL_MIX);
    EXPECT_EQ (result.binding.subjectKey, "master");
    EXPECT_EQ (result.binding.chip, 0);
    EXPECT_EQ (result.binding.captureGeneration, 7u);
    EXPECT_EQ (result.binding.captureId, 70u);

    // Every live channel is declared, each with its eight traced metrics.
    EXPECT_EQ (result.contract.declaredSources, (std::vector<std::string> { "chip:1", "chip:2" }));
    EXPECT_EQ (result.contract.expected.size(), 16u);
    EXPECT_EQ (result.contract.generation, 7);
    EXPECT_EQ (result.contract.route, "FULLMIX_ANALYZE");

    // Every package refusal reaches the chain check, in package order.
    ASSERT_EQ (result.chainRefusals.size(), result.package.refusals.size());

    for (std::size_t i = 0; i < result.chainRefusals.size(); ++i)
    {
        EXPECT_EQ (result.chainRefusals[i].source, result.package.refusals[i].source);
        EXPECT_EQ (result.chainRefusals[i].metric, result.package.refusals[i].metric);
        EXPECT_EQ (result.chainRefusals[i].reason, result.package.refusals[i].reason);
    }

    // Filed, and the clean box saved.
    EXPECT_NE (rig.session->getStore().find ({ RouteFamily::FULL_MIX, "master" }), nullptr);
    EXPECT_TRUE (rig.session->hasSavedBox());
    EXPECT_EQ (rig.session->getSavedGeneration(), 7u);
    EXPECT_TRUE (rig.session->getLiveBox().sealed);
}

TEST (EvidenceSession, AFollowUpBeforeAnyAnalyzeIngestsAFreshBoxAndSavesNone)
{
    SessionRig rig;
    const auto result = rig.session->followUp (contextFor (EvidenceRoute::MASTERING_FOLLOWUP, 0, "is it loud enough?"));

    EXPECT_TRUE (result.ok);
    EXPECT_EQ (rig.source.ingestCalls, 1);
    EXPECT_FALSE (rig.session->hasSavedBox());
    EXPECT_EQ (result.binding.captureGeneration, 7u);
    EXPECT_NE (result.evidenceJson.find (R"("question":"is it loud enough?")"), std::string::npos);
}

TEST (EvidenceSession, AFollowUpAnswersFromTheLastCleanAnalyze)
{
    SessionRig rig;

    // An Analyze whose box recorded a seal violation saves nothing: with no clean one
    // before it, the follow-up collects a fresh box.
    rig.source.setCapture (7, 70, tonvo::test::boxWithSealViolation (7, 70));
    const auto broken = rig.session->analyze (contextFor (EvidenceRoute::MASTERING_ANALYZE));
    EXPECT_FALSE (rig.session->hasSavedBox());
    ASSERT_FALSE (broken.messages.empty());
    EXPECT_EQ (std::count (broken.messages.begin(), broken.messages.end(),
                           "box seal violation: ingestMasking was called on a sealed box -- the write was refused"),
               1);

    rig.session->followUp (contextFor (EvidenceRoute::MASTERING_FOLLOWUP, 0, "and now?"));
    EXPECT_EQ (rig.source.ingestCalls, 2);

    // A clean Analyze of capture 8, then a broken one of capture 9.
    rig.nextCapture (8, tonvo::test::fullMixBox (8, 80));
    ASSERT_TRUE (rig.session->analyze (contextFor (EvidenceRoute::MASTERING_ANALYZE)).ok);
    EXPECT_EQ (rig.session->getSavedGeneration(), 8u);
    rig.nextCapture (9, tonvo::test::boxWithSealViolation (9, 90));
    rig.session->analyze (contextFor (EvidenceRoute::MASTERING_ANALYZE));
    EXPECT_EQ (rig.session->getSavedGeneration(), 8u);
    EXPECT_EQ (rig.source.ingestCalls, 4);

    // The processor has moved on to capture 10; the follow-up still answers capture 8
    // without ingesting, while its contract names the capture in progress.
    rig.nextCapture (10, tonvo::test::fullMixBox (10, 100));
    const auto followUp = rig.session->followUp (contextFor (EvidenceRoute::MASTERING_FOLLOWUP, 0, "and now?"));
    EXPECT_TRUE (followUp.ok);
    EXPECT_EQ (rig.source.ingestCalls, 4);
    EXPECT_EQ (followUp.binding.captureGeneration, 8u);
    EXPECT_EQ (followUp.binding.captureId, 80u);
    EXPECT_EQ (followUp.package.captureGeneration, 8u);
    EXPECT_EQ (followUp.contract.generation, 10);
    EXPECT_EQ (rig.session->getLiveBox().capture.generation, 8);
}

TEST (EvidenceSession, ADismissalFilesItsTopicUnderTheFollowUpsSubject)
{
    SessionRig rig;
    const auto dismissed = rig.session->followUp (contextFor (EvidenceRoute::STEM_FOLLOWUP, 3, "Stop mentioning the reverb"));

    EXPECT_TRUE (dismissed.ok);
    EXPECT_TRUE (dismissed.dismissed);
    EXPECT_EQ (rig.source.ingestCalls, 0);
    EXPECT_EQ (rig.session->getStore().dismissedTopicsFor ("chip:3"),
               std::vector<std::string> { "Stop mentioning the reverb" });

    // A chip route without a chip has no subject to file it under.
    const auto nowhere = rig.session->followUp (contextFor (EvidenceRoute::STEM_FOLLOWUP, 0, "don't mention the hats"));
    EXPECT_TRUE (nowhere.ok);
    EXPECT_TRUE (nowhere.dismissed);
    EXPECT_TRUE (rig.session->getStore().dismissedTopicsFor ("").empty());
    EXPECT_TRUE (rig.session->getStore().dismissedTopicsFor ("chip:0").empty());
    EXPECT_EQ (rig.session->getStore().dismissedTopicsFor ("chip:3").size(), 1u);
}

TEST (EvidenceSession, AChipThatJoinedAfterTheAnalyzeIsDeclaredAndReportedAbsent)
{
    SessionRig rig;
    ASSERT_TRUE (rig.session->analyze (contextFor (EvidenceRoute::FULLMIX_ANALYZE)).ok);

    // Chip 5 joins; the follow-up still reads the saved box of chips 1 and 2.
    rig.source.channels.push_back ({ 5, "Pad" });
    const auto result = rig.session->followUp (contextFor (EvidenceRoute::FULLMIX_FOLLOWUP, 0, "what about the low end?"));

    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.contract.declaredSources, (std::vector<std::string> { "chip:1", "chip:2", "chip:5" }));
    EXPECT_EQ (std::count (result.messages.begin(), result.messages.end(), "chip:5" + declaredAbsentTail), 1);

    // It is not a refusal, so it excuses none of its chains.
    for (const auto& refusal : result.chainRefusals)
        EXPECT_NE (refusal.source, "chip:5");
}

TEST (EvidenceSession, APackageOfTheCurrentCaptureIsNotAPreviousOne)
{
    SessionRig rig;
    const auto first = rig.session->analyze (contextFor (EvidenceRoute::MASTERING_ANALYZE));
    ASSERT_TRUE (first.ok);
    EXPECT_FALSE (first.package.reanalysisRequested);

    // Analyze again within the same capture: still no previous package.
    const auto again = rig.session->analyze (contextFor (EvidenceRoute::MASTERING_ANALYZE));
    EXPECT_FALSE (again.package.reanalysisRequested);

    rig.nextCapture (8, tonvo::test::fullMixBox (8, 80));
    const auto next = rig.session->analyze (contextFor (EvidenceRoute::MASTERING_ANALYZE));
    ASSERT_TRUE (next.ok);
    EXPECT_TRUE (next.package.reanalysisRequested);
    EXPECT_TRUE (next.package.reanalysisComparable) << next.package.reanalysisReason;
    EXPECT_FALSE (next.package.changes.empty());
    EXPECT_NE (next.evidenceJson.find (R"("reanalysis":{"requested":true,"comparable":true,)"), std::string::npos);
}

TEST (EvidenceSession, TheLinesComeInTheOrderTheStagesSpeak)
{
    SessionRig rig;

    // A stem follow-up about chip 9, which the capture does not hold, asking what
    // changed with nothing to compare: the planner, the data source, the box, the
    // declared chip, the package and the wire each add their line.
    rig.source.setCapture (7, 70, tonvo::test::boxWithSealViolation (7, 70));
    rig.source.ingestNotes = { "master: the snapshot could not be read consistently" };
    const auto result = rig.session->followUp (contextFor (EvidenceRoute::STEM_FOLLOWUP, 9, "what changed?"));

    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.messages,
               (std::vector<std::string> {
                   "the question asks what changed, but no previous package exists for this subject. The current capture "
                   "is still answered; the comparison is reported as unavailable rather than inferred.",
                   "master: the snapshot could not be read consistently",
                   "box seal violation: ingestMasking was called on a sealed box -- the write was refused",
                   "chip:9" + declaredAbsentTail,
                   "chip:9: no such chip in this capture",
                   "EvidenceWireV1 refused a package with no subject. A response with no subject is a response about "
                   "nothing that still reads as a measurement report.",
               }));
    EXPECT_EQ (result.binding.subjectKey, "chip:9");
    EXPECT_EQ (rig.session->getStore().find ({ RouteFamily::STEM, "chip:9" }), nullptr);

    // The router's refusal follows the planner's notes and ends the request.
    const auto refused = rig.session->followUp (contextFor (EvidenceRoute::STEM_FOLLOWUP, 40, "what changed?"));
    EXPECT_FALSE (refused.ok);
    ASSERT_EQ (refused.messages.size(), 2u);
    EXPECT_EQ (refused.messages[1],
               "STEM_FOLLOWUP: no chip selected. A stem question must name a chip 1..32 -- public chips map external "
               "Reader slots 0..31, and the internal master is not slot 0.");
    EXPECT_EQ (rig.source.ingestCalls, 1);
}

TEST (EvidenceSession, TracedMeasurementsLogTheirEvidenceHopWhileTheRingIsOn)
{
    SessionRig rig;
    std::vector<ChainTraceRecord> records (TraceRing::capacity);

    rig.session->analyze (contextFor (EvidenceRoute::STEM_ANALYZE, 1));
    EXPECT_EQ (rig.ring->drainReady (records), 0);

    rig.ring->setGenerationFilter (true, 7);
    rig.ring->setEnabled (true);
    const auto result = rig.session->analyze (contextFor (EvidenceRoute::STEM_ANALYZE, 1));
    ASSERT_TRUE (result.ok);

    const auto drained = rig.ring->drainReady (records);
    std::vector<std::string> evidence, payload;

    for (int i = 0; i < drained; ++i)
    {
        const auto& r = records[(std::size_t) i];
        const auto line = std::string (r.sourceText()) + " " + std::string (r.metricText());

        if (r.getHop() == TraceHop::EVIDENCE)
        {
            evidence.push_back (line);
            EXPECT_EQ (r.generation, 7u);
            EXPECT_EQ (r.stamp, 70u);
            EXPECT_EQ (r.sequence, 0u);
            EXPECT_EQ (r.decimals, -1);
            EXPECT_EQ (r.printedText(), "");
        }
        else if (r.getHop() == TraceHop::PAYLOAD)
        {
            payload.push_back (line);
        }
    }

    // The builder's chips measure levels, loudness, true peak and stereo: five of the
    // eight traced metrics, in package (slot) order.
    const std::vector<std::string> expected { "chip:1 sample_peak_db", "chip:1 true_peak_db", "chip:1 active_rms_db",
                                              "chip:1 integrated_lufs", "chip:1 stereo_correlation" };
    EXPECT_EQ (evidence, expected);
    EXPECT_EQ (payload, expected);
    EXPECT_EQ (result.payloadHops, 5);
    EXPECT_EQ (drained, 10);
}

TEST (EvidenceSession, TheWireSpeaksOfThePlannedRouteAndItsSupportingChips)
{
    SessionRig rig;

    // A spectral question on the Full Mix tab is planned as a Spectrum follow-up: the
    // document names the route it was planned as, not the tab's.
    const auto spectral = rig.session->followUp (contextFor (EvidenceRoute::FULLMIX_FOLLOWUP, 0, "what do the erb bands say?"));
    ASSERT_TRUE (spectral.ok) << (spectral.messages.empty() ? "" : spectral.messages.front());
    EXPECT_EQ (spectral.route, EvidenceRoute::SPECTRUM_FOLLOWUP);
    EXPECT_NE (spectral.evidenceJson.find (R"("context":"SPECTRUM","intent":"FOLLOW_UP",)"), std::string::npos);
    EXPECT_NE (spectral.evidenceJson.find (R"("route":"SPECTRUM_FOLLOWUP","client_version":"0.8.5")"), std::string::npos)
        << spectral.evidenceJson;
    EXPECT_NE (spectral.evidenceJson.find (R"("supporting_chips":[],"counts":)"), std::string::npos);

    // A Mastering question naming the Kick (chip 1) brings it along: declared, carried
    // as a supporting subject and listed on the wire.
    const auto named = rig.session->followUp (contextFor (EvidenceRoute::MASTERING_FOLLOWUP, 0, "is the kick too loud?"));
    ASSERT_TRUE (named.ok) << (named.messages.empty() ? "" : named.messages.front());
    EXPECT_EQ (named.contract.declaredSources, (std::vector<std::string> { "master", "chip:1" }));
    EXPECT_EQ (named.contract.expected.size(), 16u);
    ASSERT_EQ (named.package.subjects.size(), 2u);
    EXPECT_TRUE (named.package.subjects[1].supporting);
    EXPECT_NE (named.evidenceJson.find (R"("route":"MASTERING_FOLLOWUP",)"), std::string::npos);
    EXPECT_NE (named.evidenceJson.find (R"("supporting_chips":[1],"counts":)"), std::string::npos) << named.evidenceJson;
}

TEST (EvidenceSession, AMasteringAnalyzeCarriesNoRelationshipLanes)
{
    // The capture found buildup under the Bass (chip 2) and masking of it by the Kick.
    BoxBuilder builder (7, 70);
    builder.fullMix().buildup ({ tonvo::test::buildupIn (2) });
    SessionRig rig;
    rig.source.setCapture (7, 70, builder.box(), { { 1, "Kick" }, { 2, "Bass" } });

    const auto mastering = rig.session->analyze (contextFor (EvidenceRoute::MASTERING_ANALYZE));
    ASSERT_TRUE (mastering.ok) << (mastering.messages.empty() ? "" : mastering.messages.front());
    EXPECT_TRUE (mastering.package.buildup.empty());
    EXPECT_TRUE (mastering.package.masking.empty());
    EXPECT_NE (mastering.evidenceJson.find (R"("relationships":{"masking":[],"buildup":[]})"), std::string::npos);

    // The Full Mix Analyze of the same capture carries both.
    const auto fullMix = rig.session->analyze (contextFor (EvidenceRoute::FULLMIX_ANALYZE));
    ASSERT_TRUE (fullMix.ok);
    EXPECT_EQ (fullMix.package.buildup.size(), 1u);
    EXPECT_EQ (fullMix.package.masking.size(), 1u);
}
