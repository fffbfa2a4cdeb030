// Feedback posts as jobs of the module's list: their results come back on the message
// thread, and the list's last holder ends a post the service holds at once, without
// waiting out its connection time-out and without delivering. Also run under the
// thread sanitizer.

#include "chat/client/FeedbackPosts.h"
#include "tests/chat/AdviceClientTestSupport.h"

#include <gtest/gtest.h>

using tonvo::platform::BackgroundJobs;
using Reply = tonvo::test::AdviceServiceStandIn::Reply;
using namespace tonvo::test;
namespace chat = tonvo::chat;

namespace
{
    /** Far below the 10-second connection time-out a post left running would wait out. */
    constexpr double promptMs = 5000.0;

    double msSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    struct Deliveries
    {
        int calls = 0;
        bool stored = false;
        bool onMessageThread = false;
    };

    struct PostRig
    {
        PostRig()
        {
            ensureMessageManager();
            standIn.start();
            endpoint.url = standIn.url() + "/rate";
        }

        /** Launches a bug report whose result lands in `deliveries`. */
        bool launchReport (Deliveries& deliveries)
        {
            return jobs->launch ([endpoint = endpoint, &deliveries] (BackgroundJobs::Job& job)
            {
                chat::submitBugReportJob (job, endpoint, "it froze", "{}", [&deliveries] (bool stored)
                {
                    ++deliveries.calls;
                    deliveries.stored = stored;
                    deliveries.onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
                });
            });
        }

        AdviceServiceStandIn standIn;
        chat::FeedbackEndpoint endpoint;
        std::shared_ptr<BackgroundJobs> jobs = BackgroundJobs::shared();
    };
}

TEST (FeedbackPostLifecycle, AStoredReplyComesBackOnTheMessageThread)
{
    PostRig rig;
    rig.standIn.script ("/rate", { Reply::json (200, R"({"stored":true})") });

    Deliveries deliveries;
    ASSERT_TRUE (rig.launchReport (deliveries));
    ASSERT_TRUE (pumpUntil ([&] { return deliveries.calls == 1; }));

    EXPECT_TRUE (deliveries.stored);
    EXPECT_TRUE (deliveries.onMessageThread);
    EXPECT_EQ (rig.standIn.requests().at (0).body, R"({"type":"bug","description":"it froze","diagnostics":{}})");
}

TEST (FeedbackPostLifecycle, TheLastHolderEndsAHeldPostAtOnceAndNothingIsDelivered)
{
    PostRig rig;
    rig.standIn.script ("/rate", { Reply::held (Reply::json (200, R"({"stored":true})")) });

    Deliveries report;
    ASSERT_TRUE (rig.launchReport (report));
    ASSERT_TRUE (rig.jobs->launch ([endpoint = rig.endpoint] (BackgroundJobs::Job& job)
    {
        chat::postRateEvent (job, endpoint, chat::ratingPostBody ("rec", true));
    }));
    ASSERT_TRUE (pumpUntil ([&] { return rig.standIn.heldNow() == 2; }));

    const auto start = std::chrono::steady_clock::now();
    rig.jobs.reset();
    EXPECT_LT (msSince (start), promptMs);

    EXPECT_TRUE (pumpUntil ([&] { return rig.standIn.heldConnectionsClosedByClient() == 2; }));
    rig.standIn.release();
    deliverPostedMessages();
    EXPECT_EQ (report.calls, 0);
}

TEST (FeedbackPostLifecycle, AMisbehavingServiceEndsThePostUnstoredByItsTimeOut)
{
    // The post's connection time-out bounds the whole post: a service that never
    // answers, answers for ever or too slowly is given up then, and only a reply that
    // arrived whole counts, so a cut "stored" never passes for a stored report.
    constexpr int timeoutMs = 600;
    constexpr double slackMs = 4000.0; // a busy machine; every row takes 10 s and more without the time-out

    const std::string stored = R"({"stored":true})";
    Reply late = Reply::json (200, stored);
    late.delayMs = 20 * timeoutMs;

    const std::pair<const char*, Reply> rows[] = {
        { "never answers", Reply::held (Reply::json (200, stored)) },
        { "answers late", late },
        { "trickles", Reply::trickled (Reply::json (200, R"({"stored":true,"padding":")" + std::string (100, 'p') + "\"}"), 1, 100) },
        { "sends a chunked body for ever", Reply::endless (16, 5) },
        { "sends less than its Content-Length", Reply::cutShort (Reply::json (200, stored), 100) },
        { "answers 40 MB", Reply::huge (40u * 1000u * 1000u) },
    };

    for (const auto& [what, reply] : rows)
    {
        PostRig rig;
        rig.endpoint.connectionTimeoutMs = timeoutMs;
        rig.standIn.script ("/rate", { reply });

        Deliveries deliveries;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE (rig.launchReport (deliveries));
        ASSERT_TRUE (pumpUntil ([&]
                                { return deliveries.calls == 1; },
                                60000))
            << what;

        EXPECT_FALSE (deliveries.stored) << what;
        EXPECT_LT (msSince (start), timeoutMs + slackMs) << what;
        EXPECT_EQ (rig.standIn.requestCount(), 1) << what;
    }
}
