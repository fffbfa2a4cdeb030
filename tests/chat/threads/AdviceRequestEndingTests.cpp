// How one advice request ends against a service that misbehaves, each kind scripted on
// the stand-in: how many POSTs the service received, how long until the completion
// came (with short injected time-outs) and which text it brought. The service is
// never asked twice once any of the request went out, no attempt outlives its
// time-out, and nothing cut, late or too large is handed over as an answer. Also run
// under the thread sanitizer.

#include "tests/chat/AdviceClientTestSupport.h"

#include <gtest/gtest.h>

using tonvo::chat::OpenAIThread;
using Reply = tonvo::test::AdviceServiceStandIn::Reply;
using namespace tonvo::test;

namespace
{
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

std::string answerJson (const std::string& content)
{
    return R"({"choices":[{"message":{"content":")" + content + R"("}}]})";
}

const std::string timedOut = "Connection timed out. Check your internet connection and try again.";
const std::string brokenOff = "The connection to the TONVO server broke off before its answer was complete. "
                              "Check your internet connection and try again.";
const std::string tooLarge = "The TONVO server's answer was too large to read. Try again in a moment.";
const std::string unreadable = "The TONVO server's answer could not be read. Try again in a moment.";
const std::string noConnection = "Could not connect to OpenAI after a retry.  Likely causes:\n"
                                 "  - Internet connection is down (check the rest of your network).\n"
                                 "  - A firewall, VPN, or DNS filter is blocking api.openai.com.\n"
                                 "  - OpenAI is having an outage (check https://status.openai.com).\n"
                                 "Wait a moment and click Analyze again.";

/** What a busy machine may add to a time-out before the completion arrives. Every
        misbehaving row would take longer than this without its time-out (the late,
        trickling and endless ones ten seconds and more, the silent one for ever). */
constexpr double slackMs = 4000.0;

struct Timed
{
    Outcome outcome;
    double elapsedMs = -1;
};

/** Starts one request and runs the message loop until its completion came, timing
        it from the start to the completion. */
Timed sendTimed (OpenAIThread& thread, const juce::String& payload = "{}")
{
    ensureMessageManager();
    Timed timed;
    const auto start = Clock::now();

    thread.startRequest (payload, [&timed, start] (bool ok, const juce::String& text)
                         {
            ++timed.outcome.calls;
            timed.outcome.ok = ok;
            timed.outcome.text = text;
            timed.elapsedMs = msSince (start); });

    pumpUntil ([&timed]
               { return timed.outcome.calls > 0; },
               120000);
    return timed;
}

struct EndingRig
{
    explicit EndingRig (OpenAIThread::Timing timing)
        : thread (std::make_unique<OpenAIThread> (settings, timing))
    {
        standIn.start();
        useAdviceAddress (standIn.url());
    }

    int posts() const
    {
        int count = 0;

        for (const auto& request : standIn.requests())
            count += request.method == "POST" && request.path == "/ai" ? 1 : 0;

        return count;
    }

    FakeAdviceSettings settings;
    AdviceServiceStandIn standIn;
    std::unique_ptr<OpenAIThread> thread;
};
}

//==============================================================================
TEST (AdviceRequestEnding, EachMisbehavingServiceIsAskedOnceAndEndsInItsOwnTextInTime)
{
    constexpr int timeoutMs = 600; // the connection time-out, and each attempt's whole
    constexpr int pauseMs = 150;

    const auto slowAnswer = answerJson (std::string (67, 's'));
    ASSERT_EQ (slowAnswer.size(), 107u);

    Reply late = Reply::json (200, answerJson ("late"));
    late.delayMs = 20 * timeoutMs;

    struct Row
    {
        const char* what;
        std::function<void (AdviceServiceStandIn&)> script;
        OpenAIThread::Timing timing;
        int posts;
        std::string text;
        double atLeastMs;
        double atMostMs;
    };

    const auto scripted = [] (Reply reply)
    {
        return [reply] (AdviceServiceStandIn& standIn)
        { standIn.script ("/ai", { reply }); };
    };

    const OpenAIThread::Timing shortTimes { pauseMs, timeoutMs };
    const double byTheTimeOut = timeoutMs + slackMs;

    const Row rows[] = {
        { "accepts the connection and never answers", scripted (Reply::held (Reply::json (200, answerJson ("never")))),
          shortTimes, 1, timedOut, timeoutMs, byTheTimeOut },
        { "starts answering long after the time-out", scripted (late), shortTimes, 1, timedOut, timeoutMs, byTheTimeOut },
        { "answers 107 bytes at one byte per 100 ms", scripted (Reply::trickled (Reply::json (200, slowAnswer), 1, 100)),
          shortTimes, 1, timedOut, timeoutMs, byTheTimeOut },
        { "sends a chunked body for ever", scripted (Reply::endless (16, 5)), shortTimes, 1, timedOut, timeoutMs, byTheTimeOut },
        // A time-out far off, so that only the size can end it.
        { "answers 100 MB", scripted (Reply::huge (100u * 1000u * 1000u)), { pauseMs, 60000 }, 1, tooLarge, 0, 60000 },
        { "closes the connection without answering", scripted (Reply::dropped()), shortTimes, 1, brokenOff, 0, byTheTimeOut },
        { "sends less than its Content-Length", scripted (Reply::cutShort (Reply::json (200, answerJson ("cut")), 400)),
          shortTimes, 1, brokenOff, 0, byTheTimeOut },
        { "answers with bytes that are not HTTP", scripted (Reply::notHttp()), shortTimes, 1, unreadable, 0, byTheTimeOut },
        { "refuses the connection", [] (AdviceServiceStandIn& standIn)
          { ASSERT_TRUE (standIn.refuseConnections (true)); },
          shortTimes, 0, noConnection, pauseMs, pauseMs + slackMs },
    };

    for (const auto& row : rows)
    {
        EndingRig rig (row.timing);
        row.script (rig.standIn);

        const auto timed = sendTimed (*rig.thread);
        ASSERT_EQ (timed.outcome.calls, 1) << row.what << ": no completion";
        EXPECT_FALSE (timed.outcome.ok) << row.what;
        EXPECT_EQ (timed.outcome.text, juce::String (row.text)) << row.what;
        EXPECT_GE (timed.elapsedMs, row.atLeastMs) << row.what;
        EXPECT_LE (timed.elapsedMs, row.atMostMs) << row.what;

        // The worker is gone before the next row: nothing more can reach the stand-in.
        rig.thread.reset();
        EXPECT_EQ (rig.posts(), row.posts) << row.what;

        std::printf ("[ measured ] %-42s POSTs %d, completion after %6.0f ms: %s\n", row.what, rig.posts(),
                     timed.elapsedMs, timed.outcome.text.toRawUTF8());
    }
}

TEST (AdviceRequestEnding, AnswersWithinTheTimeOutStillArrive)
{
    EndingRig rig ({ 150, 5000 });

    Reply delayed = Reply::json (200, answerJson ("after a pause"));
    delayed.delayMs = 300;

    const std::pair<Reply, const char*> rows[] = {
        { delayed, "after a pause" },
        { Reply::trickled (Reply::json (200, answerJson ("slowly")), 8, 20), "slowly" },
        { Reply::json (200, answerJson (std::string (1000000, 'w'))), nullptr },
    };

    for (const auto& [reply, content] : rows)
    {
        rig.standIn.script ("/ai", { reply });
        const auto timed = sendTimed (*rig.thread);
        EXPECT_TRUE (timed.outcome.ok) << timed.outcome.text;
        EXPECT_EQ (timed.outcome.text, content != nullptr ? juce::String (content) : juce::String (std::string (1000000, 'w')));
    }

    rig.thread.reset();
    EXPECT_EQ (rig.posts(), 3);
}

TEST (AdviceRequestEnding, ARefusedFirstAttemptIsTriedOnceMoreAndItsAnswerArrives)
{
    constexpr int pauseMs = 2000;
    EndingRig rig ({ pauseMs, 5000 });
    rig.standIn.script ("/ai", { Reply::json (200, answerJson ("on the retry")) });
    ASSERT_TRUE (rig.standIn.refuseConnections (true));

    ensureMessageManager();
    Outcome outcome;
    const auto start = Clock::now();
    rig.thread->startRequest ("{}", outcome.recorder());

    // The first attempt is refused at once; the stand-in listens again during the pause.
    pumpUntil ([&]
               { return msSince (start) > pauseMs / 3; });
    ASSERT_EQ (outcome.calls, 0) << outcome.text;
    ASSERT_TRUE (rig.standIn.refuseConnections (false));

    ASSERT_TRUE (pumpUntil ([&]
                            { return outcome.calls > 0; }));
    EXPECT_GE (msSince (start), pauseMs);
    EXPECT_TRUE (outcome.ok);
    EXPECT_EQ (outcome.text, "on the retry");
    EXPECT_EQ (rig.posts(), 1);
}

//==============================================================================
TEST (AdviceRequestEnding, TheMessageThreadAnswersA50MsPingThroughout)
{
    // Pings wait while requests wait, pour in, run into the size limit and are
    // replaced or destroyed mid-way. A network step taken on the message thread would
    // hold them for the whole 1500 ms time-out; the bound allows a busy machine's
    // scheduling and nothing like that.
    MessageThreadPings pings;

    EndingRig rig ({ 150, 1500 });

    rig.standIn.script ("/ai", { Reply::held (Reply::json (200, answerJson ("held"))) });
    EXPECT_EQ (sendTimed (*rig.thread).outcome.text, juce::String (timedOut));

    rig.standIn.script ("/ai", { Reply::endless (64, 2) });
    EXPECT_EQ (sendTimed (*rig.thread).outcome.text, juce::String (timedOut));

    rig.standIn.script ("/ai", { Reply::huge (40u * 1000u * 1000u) });
    EXPECT_EQ (sendTimed (*rig.thread).outcome.text, juce::String (tooLarge));

    // Replaced while held, then destroyed while held.
    rig.standIn.script ("/ai", { Reply::held (Reply::json (200, answerJson ("first"))), Reply::held (Reply::json (200, answerJson ("second"))) });
    Outcome first, second;
    rig.thread->startRequest ("{}", first.recorder());
    ASSERT_TRUE (pumpUntil ([&]
                            { return rig.standIn.heldNow() == 1; }));
    rig.thread->startRequest ("{}", second.recorder());
    ASSERT_TRUE (pumpUntil ([&]
                            { return rig.standIn.requestCount() == 5; }));
    rig.thread.reset();

    const auto afterwards = Clock::now();
    pumpUntil ([&]
               { return msSince (afterwards) > 200; }); // a few more pings
    pings.stop();

    EXPECT_GT (pings.answered(), 20);
    EXPECT_LE (pings.worstWaitMs(), MessageThreadPings::allowedWaitMs);
    EXPECT_EQ (first.calls + second.calls, 0);
    std::printf ("[ measured ] %d pings, the longest waited %.1f ms\n", pings.answered(), pings.worstWaitMs());
}

TEST (AdviceRequestEnding, DestroyingTheThreadMidRequestReturnsAtOnceWhateverTheServiceDoes)
{
    // Far below every time-out here (60 s): only a cancel that takes at once passes.
    constexpr double promptMs = 1000.0;

    Reply late = Reply::json (200, answerJson ("late"));
    late.delayMs = 60000;

    const std::pair<const char*, Reply> rows[] = {
        { "held", Reply::held (Reply::json (200, answerJson ("held"))) },
        { "late", late },
        { "trickling", Reply::trickled (Reply::json (200, answerJson (std::string (200, 't'))), 1, 100) },
        { "endless", Reply::endless (16, 5) },
        { "huge", Reply::huge (100u * 1000u * 1000u) },
    };

    for (const auto& [what, reply] : rows)
    {
        EndingRig rig ({ 60000, 60000 });
        rig.standIn.script ("/ai", { reply });

        Outcome outcome;
        rig.thread->startRequest ("{}", outcome.recorder());
        ASSERT_TRUE (pumpUntil ([&]
                                { return rig.standIn.requestCount() == 1; }))
            << what;
        std::this_thread::sleep_for (std::chrono::milliseconds (50)); // into the reply

        const auto start = Clock::now();
        rig.thread.reset();
        EXPECT_LT (msSince (start), promptMs) << what;

        deliverPostedMessages();
        EXPECT_EQ (outcome.calls, 0) << what;
    }
}
