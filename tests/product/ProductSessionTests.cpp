#include "evidence/session/EvidenceSession.h"
#include "platform/trace/TraceRing.h"
#include "product/ProductDataSourceV2.h"
#include "tests/processor/HandWrittenReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using tonvo::evidence::EvidenceRequestContext;
using tonvo::evidence::EvidenceRequestResult;
using tonvo::evidence::EvidenceRoute;
using tonvo::evidence::RouteFamily;

using tonvo::platform::TraceRing;

using tonvo::evidence::EvidenceSession;
using tonvo::product::ProductDataSourceV2;
using tonvo::test::HandWrittenSlot;
using tonvo::test::LinkRig;

namespace
{
    const std::string changeWithoutPrevious =
        "the question asks what changed, but no previous package exists for this subject. The current capture is "
        "still answered; the comparison is reported as unavailable rather than inferred.";

    /** An evidence session over the product data source of a real main processor, with
        two Readers, "Kick" on chip 1 and "Bass" on chip 2, and a trace ring of its own. */
    struct ProductSessionRig
    {
        ProductSessionRig()
        {
            link.processor.setGenre ("Pop");
            kick.claim (0x51, link.clock.nowMs());
            bass.claim (0x52, link.clock.nowMs());
            publishReaders (0);
        }

        /** The Readers publish the take of a generation, as their engines would. */
        void publishReaders (std::uint32_t generation)
        {
            kick.publish ("Kick", -14.0f, -14.0f, link.clock.nowMs(), 0.0f, generation);
            bass.publish ("Bass", -18.0f, -18.0f, link.clock.nowMs(), 0.0f, generation);
        }

        /** The Analyze press as the chat makes it: a new capture generation, handed to
            the session, then the master plays the same sine from the same place. */
        std::uint32_t pressAnalyze()
        {
            link.processor.beginCaptureGeneration();
            const auto generation = (std::uint32_t) link.processor.getCaptureGeneration();
            session->beginCapture (generation);
            link.rig.run (150, 0, true, link.rig.sine (440.0, 0.25));
            publishReaders (generation);
            return generation;
        }

        EvidenceRequestContext context (EvidenceRoute route, int chip = 0, std::string question = {}) const
        {
            EvidenceRequestContext c;
            c.route = route;
            c.chip = chip;
            c.genre = "Pop";
            c.question = std::move (question);
            c.hasAnalysis = true;
            c.clientVersion = "0.8.5";
            c.sessionId = "session-1";
            return c;
        }

        EvidenceRequestResult analyze (EvidenceRoute route, int chip = 0)
        {
            auto result = session->analyze (context (route, chip));
            EXPECT_TRUE (result.ok) << (result.messages.empty() ? "" : result.messages.back());
            return result;
        }

        EvidenceRequestResult ask (EvidenceRoute route, int chip, const std::string& question)
        {
            auto result = session->followUp (context (route, chip, question));
            EXPECT_TRUE (result.ok) << (result.messages.empty() ? "" : result.messages.back());
            return result;
        }

        LinkRig link;
        HandWrittenSlot kick { link.readers, 0 };
        HandWrittenSlot bass { link.readers, 1 };
        ProductDataSourceV2 source { link.processor };
        std::unique_ptr<TraceRing> ring = std::make_unique<TraceRing>();
        std::unique_ptr<EvidenceSession> session = std::make_unique<EvidenceSession> (source, *ring);
    };

    bool contains (const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find (lines.begin(), lines.end(), line) != lines.end();
    }

    /** The wire's reanalysis member of a request that compared nothing, with its reason. */
    std::string uncomparedReanalysis (const std::string& reason)
    {
        return R"("reanalysis":{"requested":false,"comparable":false,"reason":")" + reason
               + R"(","fingerprint_distance":0,"same_source":false,"same_section":false,"audio_changed":false,)"
                 R"("movement_is_not_attribution":true,"changes":[]})";
    }
}

//==============================================================================
TEST (ProductSession, AQuestionAboutTheSavedCaptureNeverComparesItWithItself)
{
    ProductSessionRig rig;

    // A Mastering Analyze answered, then Analyze pressed again: its capture is still
    // being taken, so "did it improve?" is answered from the earlier capture, which is
    // also the one the Mastering package was filed from.
    const auto first = rig.pressAnalyze();
    rig.analyze (EvidenceRoute::MASTERING_ANALYZE);
    ASSERT_GT (rig.pressAnalyze(), first);

    const auto asked = rig.ask (EvidenceRoute::MASTERING_FOLLOWUP, 0, "did it improve?");
    EXPECT_EQ (asked.binding.captureGeneration, first);
    EXPECT_FALSE (asked.package.reanalysisRequested);
    EXPECT_TRUE (asked.package.changes.empty());
    EXPECT_TRUE (contains (asked.messages, changeWithoutPrevious));
    EXPECT_EQ (asked.evidenceJson.find (R"("reanalysis":{"requested":true)"), std::string::npos);

    // The same on a stem: chip 2, then chip 1 analysed; asked on chip 2's tab about the
    // kick, the question's subject is chip 1, whose package is of the saved capture.
    ProductSessionRig stems;
    stems.pressAnalyze();
    stems.analyze (EvidenceRoute::STEM_ANALYZE, 2);
    const auto second = stems.pressAnalyze();
    stems.analyze (EvidenceRoute::STEM_ANALYZE, 1);

    const auto kick = stems.ask (EvidenceRoute::STEM_FOLLOWUP, 2, "has the kick improved?");
    EXPECT_EQ (kick.binding.subjectKey, "chip:1");
    EXPECT_EQ (kick.binding.captureGeneration, second);
    EXPECT_FALSE (kick.package.reanalysisRequested);
    EXPECT_TRUE (kick.package.changes.empty());
    EXPECT_TRUE (contains (kick.messages, changeWithoutPrevious));

    // Chip 2's own package is of the capture before the saved one: a real comparison.
    const auto bass = stems.ask (EvidenceRoute::STEM_FOLLOWUP, 2, "did it improve?");
    EXPECT_EQ (bass.binding.subjectKey, "chip:2");
    EXPECT_TRUE (bass.package.reanalysisRequested);
    EXPECT_FALSE (contains (bass.messages, changeWithoutPrevious));
}

TEST (ProductSession, AQuestionNamingAChannelLeavesTheAnalyzePackageForTheNextComparison)
{
    ProductSessionRig rig;
    rig.pressAnalyze();
    const auto analyzed = rig.analyze (EvidenceRoute::MASTERING_ANALYZE);
    ASSERT_EQ (analyzed.package.subjects.size(), 1u);

    // The question names the kick: it goes out with the kick as supporting evidence.
    const auto asked = rig.ask (EvidenceRoute::MASTERING_FOLLOWUP, 0, "is the kick too loud in the master?");
    EXPECT_EQ (asked.package.subjects.size(), 2u);
    EXPECT_NE (asked.evidenceJson.find (R"("supporting_chips":[1])"), std::string::npos);

    const auto* filed = rig.session->getStore().find ({ RouteFamily::MASTERING, "master" });
    ASSERT_NE (filed, nullptr);
    EXPECT_EQ (filed->subjects.size(), 1u);

    // The next Analyze compares the master with the master.
    rig.pressAnalyze();
    const auto next = rig.analyze (EvidenceRoute::MASTERING_ANALYZE);
    EXPECT_TRUE (next.package.reanalysisRequested);
    EXPECT_TRUE (next.package.reanalysisComparable) << next.package.reanalysisReason;
    EXPECT_FALSE (next.package.changes.empty());
}

TEST (ProductSession, AWhatChangedQuestionWithNothingToCompareSaysSoInTheRequest)
{
    ProductSessionRig rig;
    rig.pressAnalyze();
    const auto analyzed = rig.analyze (EvidenceRoute::MASTERING_ANALYZE);
    EXPECT_NE (analyzed.evidenceJson.find (uncomparedReanalysis ("")), std::string::npos);

    // Right after the Analyze there is no earlier capture: the answer is told so.
    const auto asked = rig.ask (EvidenceRoute::MASTERING_FOLLOWUP, 0, "what changed?");
    EXPECT_NE (asked.evidenceJson.find (uncomparedReanalysis (changeWithoutPrevious)), std::string::npos)
        << asked.evidenceJson.substr (asked.evidenceJson.find ("\"reanalysis\""), 400);
    EXPECT_FALSE (asked.package.reanalysisComparable);
    EXPECT_EQ (asked.package.reanalysisReason, changeWithoutPrevious);

    // The same on a stem never analysed; a question that asks nothing of change keeps
    // the reason empty.
    const auto stem = rig.ask (EvidenceRoute::STEM_FOLLOWUP, 2, "what changed on the bass?");
    EXPECT_NE (stem.evidenceJson.find (uncomparedReanalysis (changeWithoutPrevious)), std::string::npos);

    const auto plain = rig.ask (EvidenceRoute::MASTERING_FOLLOWUP, 0, "is it loud enough?");
    EXPECT_NE (plain.evidenceJson.find (uncomparedReanalysis ("")), std::string::npos);
}

TEST (ProductSession, ADismissedTopicTravelsWithTheLaterRequestsOfItsSubject)
{
    ProductSessionRig rig;
    rig.pressAnalyze();
    rig.analyze (EvidenceRoute::STEM_ANALYZE, 1);

    // Dismissed on the kick's tab: filed under chip 1, and given back in the form the
    // project saves dismissed advice in.
    const auto dismissed = rig.session->followUp (rig.context (EvidenceRoute::STEM_FOLLOWUP, 1, "Stop mentioning the reverb"));
    ASSERT_TRUE (dismissed.dismissed);
    EXPECT_EQ (dismissed.dismissedAdviceEntry, "Kick:Stop mentioning the reverb");

    // The kick's next question and Analyze carry it; the bass's carry nothing.
    const auto kick = rig.ask (EvidenceRoute::STEM_FOLLOWUP, 1, "is the attack fine?");
    EXPECT_EQ (kick.dismissedTopics, std::vector<std::string> { "Stop mentioning the reverb" });
    rig.pressAnalyze();
    EXPECT_EQ (rig.analyze (EvidenceRoute::STEM_ANALYZE, 1).dismissedTopics,
               std::vector<std::string> { "Stop mentioning the reverb" });
    EXPECT_TRUE (rig.ask (EvidenceRoute::STEM_FOLLOWUP, 2, "is the attack fine?").dismissedTopics.empty());

    // On the master: filed under its name, carried by Mastering and Full Mix requests.
    const auto master = rig.session->followUp (rig.context (EvidenceRoute::MASTERING_FOLLOWUP, 0, "don't mention the limiter"));
    EXPECT_EQ (master.dismissedAdviceEntry, "Master:don't mention the limiter");
    EXPECT_EQ (rig.analyze (EvidenceRoute::MASTERING_ANALYZE).dismissedTopics,
               std::vector<std::string> { "don't mention the limiter" });
    EXPECT_EQ (rig.ask (EvidenceRoute::FULLMIX_FOLLOWUP, 0, "how is the balance?").dismissedTopics,
               std::vector<std::string> { "don't mention the limiter" });
}

TEST (ProductSession, SavedDismissedAdviceReachesANewSessionByTheSubjectsName)
{
    // A project reopened: a new session, and the dismissed advice the processor restored,
    // one entry from this path and one from the text path, for the kick and the bass.
    ProductSessionRig rig;
    rig.pressAnalyze();
    auto context = rig.context (EvidenceRoute::STEM_ANALYZE, 1);
    context.dismissedAdvice = { "Kick:Stop mentioning the reverb", "Bass:mud", "Kick:mud", "Kick:mud" };

    const auto kick = rig.session->analyze (context);
    ASSERT_TRUE (kick.ok);
    EXPECT_EQ (kick.dismissedTopics, (std::vector<std::string> { "Stop mentioning the reverb", "mud" }));

    // A topic dismissed again in this session is carried once.
    auto again = rig.context (EvidenceRoute::STEM_FOLLOWUP, 1, "Stop mentioning the reverb");
    again.dismissedAdvice = context.dismissedAdvice;
    ASSERT_TRUE (rig.session->followUp (again).dismissed);
    auto asked = rig.context (EvidenceRoute::STEM_FOLLOWUP, 1, "and the attack?");
    asked.dismissedAdvice = context.dismissedAdvice;
    EXPECT_EQ (rig.session->followUp (asked).dismissedTopics,
               (std::vector<std::string> { "Stop mentioning the reverb", "mud" }));

    // The master's requests read the entries of the master's name only.
    auto mastering = rig.context (EvidenceRoute::MASTERING_ANALYZE);
    mastering.dismissedAdvice = context.dismissedAdvice;
    EXPECT_TRUE (rig.session->analyze (mastering).dismissedTopics.empty());
}
