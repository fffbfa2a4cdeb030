#include "evidence/session/EvidenceSession.h"
#include "platform/trace/TraceRing.h"
#include "tests/evidence/ScriptedProductSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using tonvo::evidence::EvidenceRequestContext;
using tonvo::evidence::EvidenceRoute;
using tonvo::evidence::PackageKey;
using tonvo::evidence::RouteFamily;

using tonvo::platform::TraceRing;

using namespace tonvo::evidence;
using tonvo::test::ScriptedProductSource;

namespace
{
    EvidenceRequestContext masteringContext (bool isAnalyze, std::string question = {})
    {
        EvidenceRequestContext context;
        context.route = isAnalyze ? EvidenceRoute::MASTERING_ANALYZE : EvidenceRoute::MASTERING_FOLLOWUP;
        context.genre = "Pop";
        context.question = std::move (question);
        context.hasAnalysis = true;
        context.clientVersion = "0.8.5";
        return context;
    }
}

//==============================================================================
TEST (EvidenceSessionFiling, AFollowUpFillsAnEmptyKeyAndOnlyAnAnalyzeReplacesAPackage)
{
    ScriptedProductSource source;
    TraceRing ring;
    EvidenceSession session (source, ring);
    const PackageKey key { RouteFamily::MASTERING, "master" };

    // A question before any Analyze of this session (a reopened project) reads a fresh
    // box, and its package is the first one the subject has.
    source.setCapture (7, 70, tonvo::test::fullMixBox (7, 70), { { 1, "Kick" }, { 2, "Bass" } });
    session.beginCapture (7);
    ASSERT_TRUE (session.followUp (masteringContext (false, "is it loud enough?")).ok);
    ASSERT_NE (session.getStore().find (key), nullptr);
    EXPECT_EQ (session.getStore().find (key)->captureGeneration, 7u);

    // A later question, of another capture and with the kick as supporting evidence,
    // goes out but leaves the filed package alone.
    source.setCapture (8, 80, tonvo::test::fullMixBox (8, 80), source.channels);
    session.beginCapture (8);
    const auto kick = session.followUp (masteringContext (false, "is the kick too loud?"));
    ASSERT_TRUE (kick.ok);
    EXPECT_EQ (kick.package.subjects.size(), 2u);
    EXPECT_EQ (session.getStore().find (key)->captureGeneration, 7u);
    EXPECT_EQ (session.getStore().entry (key)->count, 1);

    // The Analyze compares against it, and replaces it.
    const auto analyzed = session.analyze (masteringContext (true));
    ASSERT_TRUE (analyzed.ok);
    EXPECT_TRUE (analyzed.package.reanalysisComparable) << analyzed.package.reanalysisReason;
    EXPECT_EQ (session.getStore().find (key)->captureGeneration, 8u);
    EXPECT_EQ (session.getStore().entry (key)->count, 2);
}
