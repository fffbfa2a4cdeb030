// The request thread's life: one request at a time, stops that never kill the worker
// and never wait out a transfer or the retry pause, and deliveries that reach only the
// request they belong to. Also run under the thread sanitizer.

#include "tests/chat/AdviceClientTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using tonvo::chat::OpenAIThread;
using Reply = tonvo::test::AdviceServiceStandIn::Reply;
using namespace tonvo::test;

namespace
{
    std::string answerJson (const std::string& content)
    {
        return R"({"choices":[{"message":{"content":")" + content + R"("}}]})";
    }

    /** Far below the 90-second connection time-out a transfer left running would wait
        out, and the 60-second pause below. */
    constexpr double promptMs = 5000.0;

    double msSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    struct LifecycleRig
    {
        explicit LifecycleRig (OpenAIThread::Timing timing = {})
            : thread (std::make_unique<OpenAIThread> (settings, timing))
        {
            standIn.start();
            useAdviceAddress (standIn.url());
        }

        FakeAdviceSettings settings;
        AdviceServiceStandIn standIn;
        std::unique_ptr<OpenAIThread> thread;
    };
}

//==============================================================================
TEST (OpenAIThreadLifecycle, ANewRequestEndsAHeldOneAtOnceAndOnlyItsAnswerArrives)
{
    LifecycleRig rig;
    rig.standIn.script ("/ai", { Reply::held (Reply::json (200, answerJson ("first"))), Reply::json (200, answerJson ("second")) });

    Outcome first, second;
    rig.thread->startRequest ("{\"n\":1}", first.recorder());
    ASSERT_TRUE (pumpUntil ([&] { return rig.standIn.heldNow() == 1; }));

    const auto start = std::chrono::steady_clock::now();
    rig.thread->startRequest ("{\"n\":2}", second.recorder());
    EXPECT_LT (msSince (start), promptMs);

    ASSERT_TRUE (pumpUntil ([&] { return second.calls == 1; }));
    EXPECT_TRUE (second.ok);
    EXPECT_EQ (second.text, "second");
    EXPECT_TRUE (pumpUntil ([&] { return rig.standIn.heldConnectionsClosedByClient() == 1; }));

    rig.standIn.release();
    deliverPostedMessages();
    EXPECT_EQ (first.calls, 0);
    EXPECT_EQ (second.calls, 1);
    EXPECT_EQ (rig.standIn.requests().at (1).body, "{\"n\":2}");
}

TEST (OpenAIThreadLifecycle, DestroyingTheThreadWithAHeldRequestReturnsAtOnceAndDeliversNothing)
{
    LifecycleRig rig;
    rig.standIn.script ("/ai", { Reply::held (Reply::json (200, answerJson ("late"))) });

    Outcome outcome;
    rig.thread->startRequest ("{}", outcome.recorder());
    ASSERT_TRUE (pumpUntil ([&] { return rig.standIn.heldNow() == 1; }));

    const auto start = std::chrono::steady_clock::now();
    rig.thread.reset();
    EXPECT_LT (msSince (start), promptMs);

    EXPECT_TRUE (pumpUntil ([&] { return rig.standIn.heldConnectionsClosedByClient() == 1; }));
    rig.standIn.release();
    deliverPostedMessages();
    EXPECT_EQ (outcome.calls, 0);
}

TEST (OpenAIThreadLifecycle, AnAnswerAlreadyQueuedForAnEarlierRequestIsDropped)
{
    LifecycleRig rig;
    rig.standIn.script ("/ai", { Reply::json (200, answerJson ("first")), Reply::json (200, answerJson ("second")) });

    // The first worker finishes and posts its answer while the message loop is not run.
    Outcome first, second;
    rig.thread->startRequest ("{}", first.recorder());

    for (int waited = 0; rig.thread->isThreadRunning() && waited < 30000; ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_FALSE (rig.thread->isThreadRunning());
    ASSERT_EQ (rig.standIn.requestCount(), 1);

    rig.thread->startRequest ("{}", second.recorder());
    ASSERT_TRUE (pumpUntil ([&] { return second.calls == 1; }));
    deliverPostedMessages();
    EXPECT_EQ (first.calls, 0) << "the first answer would have passed for the second";
    EXPECT_EQ (second.text, "second");
}

TEST (OpenAIThreadLifecycle, AnAnswerQueuedWhenTheThreadIsDestroyedFindsNoThread)
{
    LifecycleRig rig;
    rig.standIn.script ("/ai", { Reply::json (200, answerJson ("orphan")) });

    Outcome outcome;
    rig.thread->startRequest ("{}", outcome.recorder());

    for (int waited = 0; rig.thread->isThreadRunning() && waited < 30000; ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    rig.thread.reset();
    deliverPostedMessages();
    EXPECT_EQ (outcome.calls, 0);
}

TEST (OpenAIThreadLifecycle, AnUnreachableServiceIsTriedTwiceOnePauseApart)
{
    // Refused: nothing of the request can have reached the service, so it is tried
    // once more after the pause (which a refused connection shows as the time taken).
    constexpr int pauseMs = 150;
    LifecycleRig rig ({ pauseMs, 5000 });
    ASSERT_TRUE (rig.standIn.refuseConnections (true));

    const auto start = std::chrono::steady_clock::now();
    const auto outcome = sendAndWait (*rig.thread, "{}");
    EXPECT_GE (msSince (start), pauseMs);
    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.text, "Could not connect to OpenAI after a retry.  Likely causes:\n"
                             "  - Internet connection is down (check the rest of your network).\n"
                             "  - A firewall, VPN, or DNS filter is blocking api.openai.com.\n"
                             "  - OpenAI is having an outage (check https://status.openai.com).\n"
                             "Wait a moment and click Analyze again.");
    EXPECT_EQ (rig.standIn.connectionCount(), 0);
}

TEST (OpenAIThreadLifecycle, AServiceThatReceivedTheRequestIsNeverAskedAgain)
{
    // Taken and dropped without an answer: the service may be working on it.
    LifecycleRig rig ({ 10, 5000 });
    rig.standIn.script ("/ai", { Reply::dropped() });

    const auto outcome = sendAndWait (*rig.thread, "{\"n\":1}");
    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.text, "The connection to the TONVO server broke off before its answer was complete. "
                             "Check your internet connection and try again.");

    rig.thread.reset();
    EXPECT_EQ (rig.standIn.requestCount(), 1);
    EXPECT_EQ (rig.standIn.connectionCount(), 1);
}

TEST (OpenAIThreadLifecycle, TheRetrySendsWhatTheFirstAttemptWouldHaveSent)
{
    LifecycleRig rig ({ 1500, 5000 });
    rig.settings.setKey ("sk-test-retry");
    rig.thread->pendingKind = "analyze";
    rig.standIn.script ("/ai", { Reply::json (200, answerJson ("first")), Reply::json (200, answerJson ("retried")) });
    ASSERT_TRUE (sendAndWait (*rig.thread, "{\"n\":1}").ok);

    // Refused first, listened again during the pause.
    ASSERT_TRUE (rig.standIn.refuseConnections (true));
    Outcome outcome;
    rig.thread->startRequest ("{\"n\":1}", outcome.recorder());
    const auto start = std::chrono::steady_clock::now();
    pumpUntil ([&]
               { return msSince (start) > 500; });
    ASSERT_TRUE (rig.standIn.refuseConnections (false));
    ASSERT_TRUE (pumpUntil ([&]
                            { return outcome.calls == 1; }));
    EXPECT_EQ (outcome.text, "retried");

    const auto requests = rig.standIn.requests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[1].headers, requests[0].headers) << "the retry sends the same headers";
    EXPECT_EQ (requests[1].body, requests[0].body);
}

TEST (OpenAIThreadLifecycle, AStopDuringTheRetryPauseEndsItAtOnceAndDeliversNothing)
{
    LifecycleRig rig ({ 60000, 5000 });
    ASSERT_TRUE (rig.standIn.refuseConnections (true));

    Outcome outcome;
    rig.thread->startRequest ("{}", outcome.recorder());

    // A refused connection ends within a millisecond or so: the worker is pausing now.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    const auto start = std::chrono::steady_clock::now();
    rig.thread.reset();
    EXPECT_LT (msSince (start), promptMs);

    deliverPostedMessages();
    EXPECT_EQ (outcome.calls, 0);
    EXPECT_EQ (rig.standIn.connectionCount(), 0);
}

TEST (OpenAIThreadLifecycle, AnAnswerPostedBeforeTheMessageLoopFirstRunsStillArrives)
{
    // The request starts first thing, as in sendAndWait, and its answer is posted before
    // the message loop is first run: a case that only brought the loop up when it first
    // pumped would find the answer gone (JUCE drops messages posted before that).
    FakeAdviceSettings settings;
    OpenAIThread thread (settings, { 10, 5000 });

    // A body that is not JSON is answered without any connection, as fast as a worker can.
    Outcome outcome;
    thread.startRequest ("{", outcome.recorder());
    ASSERT_TRUE (thread.waitForThreadToExit (30000));

    ASSERT_TRUE (pumpUntil ([&] { return outcome.calls > 0; })) << "the answer was posted into no message queue";
    EXPECT_FALSE (outcome.ok);
    EXPECT_TRUE (outcome.text.startsWith ("TONVO internal error: JSON payload failed pre-flight validation.")) << outcome.text;
}
