// The chat panel while a request waits and when it ends, against the service stand-in
// with short injected waits: every kind of request shows its wait (Analyze says it is
// asking and the tick moves the animation) for as long as it lasts, and the panel is
// usable again as soon as the outcome is in, however the request ended. Also: the
// panel the editor makes waits as the advice client says.

#include "tests/chat/CaptureRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using tonvo::chat::ChatComponent;

using tonvo::reader::ChannelSlot;

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidTransient;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using Reply = AdviceServiceStandIn::Reply;

namespace
{
    using Clock = std::chrono::steady_clock;

    double msSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    // Each attempt's whole time-out, and the pause before the one retry.
    constexpr int timeoutMs = 1500;
    constexpr int retryPauseMs = 50;

    // What a busy machine may add before the outcome is in; every misbehaving row would
    // take far longer without its time-out (the silent one for ever).
    constexpr double slackMs = 4000.0;

    const char* const timedOut = "Connection timed out. Check your internet connection and try again.";

    std::string answerJson (const std::string& content)
    {
        return R"({"choices":[{"message":{"content":")" + content + R"("}}]})";
    }

    /** The panel as the user finds it between requests. */
    void expectPanelFree (ChatComponent& chat)
    {
        EXPECT_FALSE (chat.requests().isAwaitingAnswer() || chat.requests().isAnalysisPending());
        EXPECT_FALSE (chat.isTimerRunning());
        EXPECT_EQ (chat.phase(), 0.0f);
        EXPECT_TRUE (ChatAccess::analyzeButton (chat).isEnabled());
        EXPECT_EQ (ChatAccess::analyzeButton (chat).getButtonText(), "Analyze");
        EXPECT_TRUE (ChatAccess::sendButton (chat).isEnabled());
        EXPECT_TRUE (ChatAccess::input (chat).isEnabled());
    }

    /** The panel while its request waits: locked, saying so, the tick running. */
    void expectPanelWaiting (ChatComponent& chat)
    {
        EXPECT_TRUE (chat.requests().isAwaitingAnswer());
        EXPECT_TRUE (chat.isTimerRunning()) << "the tick moves the strip's sweep";
        EXPECT_FALSE (ChatAccess::analyzeButton (chat).isEnabled());
        EXPECT_EQ (ChatAccess::analyzeButton (chat).getButtonText(), "Asking...");
        EXPECT_FALSE (ChatAccess::sendButton (chat).isEnabled());
    }

    class ChatRequestWait : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (standIn.start());
            useAdviceAddress (standIn.url());
        }

        void TearDown() override
        {
            if (! rig)
                return;

            pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }, 30000);
            ChatPanelRig::settle();
        }

        ChatComponent& chat() { return rig->panel(); }

        /** A new panel with the short waits; on the text path alone (with an own key)
            when asked. */
        void makePanel (bool textPathOnly)
        {
            rig.reset();
            legacy.reset();

            // The text path's Analyze goes out only with the user's own key.
            if (textPathOnly)
            {
                legacy.emplace ("TONVO_V2_FORCE_LEGACY", "1");
                ASSERT_TRUE (tonvo::processor::SettingsStore::writeApiKey ("sk-sandbox"));
            }

            rig.emplace (FirstRun::done, tonvo::chat::AdviceRequestTiming { retryPauseMs, timeoutMs });
        }

        /** Types the question and presses Send, as the user does. */
        void ask (const juce::String& question)
        {
            ChatAccess::input (chat()).setText (question);
            ChatAccess::sendButton (chat()).onClick();
        }

        /** A Reader whose take measured everything the text path's Stem Analyze rests on. */
        void connectMeasuredReader (int slot, const char* name)
        {
            auto& reader = rig->readers.emplace_back (std::make_unique<HandWrittenSlot> (rig->link.readers, slot));
            reader->claim (300 + (std::uint64_t) slot, rig->link.clock.nowMs());
            publishByHand (reader->slot, name, rig->link.clock.nowMs(), [] (ChannelSlot& s)
            {
                s.integrated_lufs.store (-14.0f);
                s.momentary_lufs.store (-14.0f);
                s.sample_peak_db.store (-6.0f);
                s.active_rms_db.store (-17.0f);
                s.capture_seconds.store (8.0f);
                s.validity_mask.store (ValidLevel | ValidLoudness | ValidBands | ValidDynamics | ValidTransient);
            });
        }

        int posts() const
        {
            int count = 0;

            for (const auto& request : standIn.requests())
                count += request.method == "POST" && request.path == "/ai" ? 1 : 0;

            return count;
        }

        AdviceServiceStandIn standIn;
        std::optional<ScopedVariable> legacy;
        std::optional<CaptureRig> rig;
    };
}

//==============================================================================
TEST_F (ChatRequestWait, EveryKindOfRequestShowsItsWaitUntilItTimesOut)
{
    struct Kind
    {
        const char* what;
        bool textPathOnly;
        bool afterAnAnalyze;   ///< an evidence question follows up on a capture
        std::function<void()> send;
        bool analysis;
    };

    const auto analyzeStem = [this]
    {
        chat().setMode (ChatMode::stem, 3);
        rig->armAndStartPlaying();
        rig->tickFor (15000, 1000);
    };
    const auto question = [this] { ask ("what should i try first"); };

    const Kind kinds[] = {
        { "a typed question on the evidence path", false, true, question, false },
        { "a typed question on the text path", true, false, question, false },
        { "the stems request", true, false, [this] { chat().sendStemsRequest ("Kick, Bass", "", "Techno"); }, false },
        { "an Analyze on the evidence path", false, false, analyzeStem, true },
        { "an Analyze on the text path", true, false, analyzeStem, true },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.what);
        makePanel (kind.textPathOnly);

        if (kind.textPathOnly)
            connectMeasuredReader (3, "Kick");
        else
            rig->connectPlayingReader (3, "Kick", -14.0f, -10.0f);

        ChatAccess::systemNotice (chat()).queue.clear();

        if (kind.afterAnAnalyze)
        {
            standIn.script ("/ai", { Reply::json (200, answerJson ("Tight kick.")) });
            analyzeStem();
            ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }, 30000));
        }

        standIn.script ("/ai", { Reply::held (Reply::json (200, answerJson ("never"))) });
        const int postsBefore = posts();

        const auto sent = Clock::now();
        kind.send();
        expectPanelWaiting (chat());
        EXPECT_EQ (chat().requests().isAnalysisPending(), kind.analysis);

        // The ticks move the animation while the service keeps silent.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return chat().phase() > 0.15f || ! chat().requests().isAwaitingAnswer(); }, 30000));
        ASSERT_TRUE (chat().requests().isAwaitingAnswer()) << "still waiting when the animation has moved";
        ASSERT_TRUE (pumpMessagesUntil ([this] { return standIn.heldNow() == 1; }, 30000));
        expectPanelWaiting (chat());

        // The time-out ends it: the panel is free again with the reason shown.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }, 30000));
        const double freeAfterMs = msSince (sent);
        expectPanelFree (chat());
        EXPECT_GE (freeAfterMs, timeoutMs - 50.0);
        EXPECT_LE (freeAfterMs, timeoutMs + slackMs);
        EXPECT_EQ (posts() - postsBefore, 1) << "asked once";

        if (kind.textPathOnly)
        {
            EXPECT_EQ (rig->lastMessage(), timedOut);
        }
    }
}

TEST_F (ChatRequestWait, EachWayARequestEndsFreesThePanelAtOnceWithItsOwnText)
{
    makePanel (true);

    Reply proxy = Reply::json (503, R"({"error":"openai_proxy_error","message":"upstream busy"})");

    struct Row
    {
        const char* what;
        std::function<void()> script;
        int posts;
        const char* text;
        double atLeastMs;
    };

    const Row rows[] = {
        { "answers", [&] { standIn.script ("/ai", { Reply::json (200, answerJson ("Cut 3 dB at 250 Hz.")) }); }, 1,
          "Cut 3 dB at 250 Hz.", 0.0 },
        { "accepts the connection and never answers", [&] { standIn.script ("/ai", { Reply::held (Reply::json (200, answerJson ("never"))) }); },
          1, timedOut, timeoutMs - 50.0 },
        { "trickles its answer slower than the time-out allows",
          [&] { standIn.script ("/ai", { Reply::trickled (Reply::json (200, answerJson (std::string (200, 't'))), 1, 100) }); },
          1, timedOut, timeoutMs - 50.0 },
        { "sends less than its Content-Length", [&] { standIn.script ("/ai", { Reply::cutShort (Reply::json (200, answerJson ("cut")), 400) }); },
          1, "The connection to the TONVO server broke off before its answer was complete. Check your internet connection "
             "and try again.", 0.0 },
        { "answers 40 MB", [&] { standIn.script ("/ai", { Reply::huge (40u * 1000u * 1000u) }); }, 1,
          "The TONVO server's answer was too large to read. Try again in a moment.", 0.0 },
        { "answers with bytes that are not HTTP", [&] { standIn.script ("/ai", { Reply::notHttp() }); }, 1,
          "The TONVO server's answer could not be read. Try again in a moment.", 0.0 },
        { "cannot reach the model provider", [&] { standIn.script ("/ai", { proxy }); }, 1,
          "TONVO server could not reach OpenAI. Try again in a moment.\n(upstream busy)", 0.0 },
        { "refuses the connection", [&] { ASSERT_TRUE (standIn.refuseConnections (true)); }, 0,
          "Could not connect to OpenAI after a retry.  Likely causes:\n"
          "  - Internet connection is down (check the rest of your network).\n"
          "  - A firewall, VPN, or DNS filter is blocking api.openai.com.\n"
          "  - OpenAI is having an outage (check https://status.openai.com).\n"
          "Wait a moment and click Analyze again.", retryPauseMs - 10.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        row.script();
        const int postsBefore = posts();

        const auto sent = Clock::now();
        ask ("what should i try first");
        expectPanelWaiting (chat());
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }, 30000));
        const double freeAfterMs = msSince (sent);

        expectPanelFree (chat());
        EXPECT_EQ (rig->lastMessage(), row.text);
        EXPECT_EQ (posts() - postsBefore, row.posts);
        EXPECT_GE (freeAfterMs, row.atLeastMs);
        EXPECT_LE (freeAfterMs, timeoutMs + retryPauseMs + slackMs);
    }

    // And after all of them a new question still goes out and is answered.
    ASSERT_TRUE (standIn.refuseConnections (false));
    standIn.script ("/ai", { Reply::json (200, answerJson ("Back again.")) });
    const int postsBefore = posts();
    ask ("and now");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }, 30000));
    EXPECT_EQ (rig->lastMessage(), "Back again.");
    EXPECT_EQ (posts() - postsBefore, 1);
    expectPanelFree (chat());
}

TEST_F (ChatRequestWait, AQuestionAnsweredHereEndsTheWaitItBegan)
{
    // A dismissed topic, answered by the evidence session without a request.
    makePanel (false);
    rig->connectPlayingReader (3, "Kick", -14.0f, -10.0f);
    standIn.script ("/ai", { Reply::json (200, answerJson ("Tight kick.")) });
    chat().setMode (ChatMode::stem, 3);
    rig->armAndStartPlaying();
    rig->tickFor (15000, 1000);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }, 30000));

    ask ("stop mentioning the reverb");
    EXPECT_EQ (rig->lastMessage(), "Noted, I won't raise that again for this track.");
    expectPanelFree (chat());

    // The hint that a second reference is needed, on the text path.
    makePanel (true);
    ProcessorTestAccess::editReference (rig->processor().sources(), 0, [] (auto& reference)
    {
        reference.filePath = "/music/ref1.wav";
        reference.loaded = true;
        reference.analysed = true;
    });

    ask ("compare the refs");
    EXPECT_TRUE (rig->lastMessage().startsWith ("You have 1 reference track loaded.")) << rig->lastMessage();
    expectPanelFree (chat());
    EXPECT_EQ (posts(), 1) << "only the Analyze went out";
}

//==============================================================================
TEST (ChatRequestDefaults, ThePanelTheEditorMakesWaitsAsTheAdviceClientSays)
{
    // Made as the editor makes it: no timing of the test's own.
    ChatPanelRig rig;

    const auto timing = rig.chat->requests().thread().requestTiming();
    EXPECT_EQ (timing.connectionTimeoutMs, 90000);
    EXPECT_EQ (timing.retryPauseMs, 2000);
    EXPECT_EQ (ChatFeedbackTestAccess::connectionTimeout (rig.chat->feedback()), 10000);
}
