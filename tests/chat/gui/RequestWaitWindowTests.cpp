// A typed question waiting on a service that keeps silent, in a real window: the
// panel shows its wait for the whole of it (Analyze says it is asking, the status
// strip's sweep moves from one capture to the next), the time-out ends it with its
// text, the panel takes the next question at once, and the message thread answers a
// 50 ms ping throughout.

#include "tests/chat/CaptureRig.h"

#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"
#include "ui/ThemeColours.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

using namespace tonvo::ui;

using namespace tonvo::test;
using Reply = AdviceServiceStandIn::Reply;

namespace
{
    // The panel sits at (50, 40, 300, 400) in a 400 x 500 window.
    constexpr int panelX = 50, panelY = 40, panelWidth = 300;

    // The strip is drawn on rows 33 to 35; the transcript covers the lower two, so row
    // 33 is the one that shows.
    constexpr int stripRow = 33;

    // Long enough for the sweep to cross most of the strip before the time-out ends
    // the wait (a sweep takes about 1.7 s of 30 ms ticks).
    constexpr int timeoutMs = 3000;

    const char* const timedOut = "Connection timed out. Check your internet connection and try again.";

    /** The columns of the strip's row that show the sweep's segment; empty when none. */
    juce::Range<int> sweepColumns (const juce::Image& image)
    {
        const auto track = blendedOver (ThemeColours::inset, ThemeColours::accent.withAlpha ((juce::uint8) 38));
        const auto segment = blendedOver (track, ThemeColours::accent.withAlpha ((juce::uint8) 217));
        const auto columns = boundsOfColour (image, { panelX, panelY + stripRow, panelWidth, 1 }, segment, 2);
        return columns.isEmpty() ? juce::Range<int>() : juce::Range<int> (columns.getX() - panelX, columns.getRight() - panelX);
    }
}

TEST (RequestWaitWindow, AStalledQuestionShowsItsWaitUntilItsTimeOutAndThePanelTakesTheNextOne)
{
    ASSERT_TRUE (hasTestDisplay()) << "needs an X server with XTEST (run under xvfb-run)";

    AdviceServiceStandIn standIn;
    ASSERT_TRUE (standIn.start());
    useAdviceAddress (standIn.url());
    standIn.script ("/ai", { Reply::held (Reply::json (200, R"({"choices":[{"message":{"content":"never"}}]})")),
                             Reply::json (200, R"({"choices":[{"message":{"content":"Start with the low end."}}]})") });

    const ScopedVariable textPath ("TONVO_V2_FORCE_LEGACY", "1");
    CaptureRig rig (FirstRun::done, tonvo::chat::AdviceRequestTiming { 50, timeoutMs });
    auto& chat = rig.panel();
    auto& input = ChatAccess::input (chat);
    auto& send = ChatAccess::sendButton (chat);
    auto& analyze = ChatAccess::analyzeButton (chat);

    MessageThreadPings pings;
    TestWindow window (rig.window, { 30, 30, 400, 500 });

    // The question, typed and sent with Return.
    window.click ({ panelX + 100, panelY + 378 });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return input.hasKeyboardFocus (false); }));
    typeText ("what should i try first");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return input.getText() == "what should i try first"; }));
    pressKey (XK_Return);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return chat.requests().isAwaitingAnswer(); }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return standIn.heldNow() == 1; }));

    // Two moments of the wait: the segment has moved to the right between them.
    const auto captureAt = [&] (float phase, const char* name)
    {
        const bool reached = pumpMessagesUntil ([&] { return chat.phase() >= phase || ! chat.requests().isAwaitingAnswer(); });
        EXPECT_TRUE (reached && chat.requests().isAwaitingAnswer()) << "the wait outlasts the sweep to " << phase;
        const auto image = window.capture();
        writeArtefact (image, name);
        return image;
    };

    const auto early = captureAt (0.25f, "request-wait-early");
    EXPECT_EQ (analyze.getButtonText(), "Asking...");
    EXPECT_FALSE (analyze.isEnabled() || send.isEnabled());
    const auto later = captureAt (0.65f, "request-wait-later");
    ASSERT_TRUE (chat.requests().isAwaitingAnswer());

    const auto earlySweep = sweepColumns (early);
    const auto laterSweep = sweepColumns (later);
    EXPECT_GE (earlySweep.getLength(), 20) << "the segment shows on the strip early in the wait";
    EXPECT_GE (laterSweep.getLength(), 20) << "and later";
    EXPECT_GE (laterSweep.getStart(), earlySweep.getStart() + 60) << "it moved to the right: " << earlySweep.getStart()
                                                                   << " then " << laterSweep.getStart();

    // The rest of the strip is the accent track.
    const auto track = blendedOver (ThemeColours::inset, ThemeColours::accent.withAlpha ((juce::uint8) 38));
    EXPECT_TRUE (isCloseTo (later.getPixelAt (panelX + 2, panelY + stripRow), track, 2));
    EXPECT_TRUE (isCloseTo (early.getPixelAt (panelX + panelWidth - 2, panelY + stripRow), track, 2));

    // The time-out: its text, and the panel free at once.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! chat.requests().isAwaitingAnswer(); }, 30000));
    EXPECT_EQ (rig.lastMessage(), timedOut);
    const auto ended = window.capture();
    writeArtefact (ended, "request-wait-timed-out");
    EXPECT_TRUE (sweepColumns (ended).isEmpty());
    EXPECT_TRUE (isCloseTo (ended.getPixelAt (panelX + 150, panelY + stripRow), ThemeColours::inset, 0)) << "no strip";
    EXPECT_TRUE (input.isEnabled() && send.isEnabled() && analyze.isEnabled());
    EXPECT_EQ (analyze.getButtonText(), "Analyze");
    EXPECT_FALSE (chat.isTimerRunning());

    // The next question, typed and sent with the Send button, goes out and is answered.
    window.click ({ panelX + 100, panelY + 378 });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return input.hasKeyboardFocus (false); }));
    typeText ("and now");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return input.getText() == "and now"; }));
    window.click (send.getBounds().getCentre() + chat.getPosition());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return standIn.requestCount() == 2 && ! chat.requests().isAwaitingAnswer(); }, 30000));
    EXPECT_EQ (rig.lastMessage(), "Start with the low end.");
    EXPECT_NE (standIn.requests()[1].body.find ("and now"), std::string::npos);
    writeArtefact (window.capture(), "request-wait-answered");

    // The message thread stayed free while the service kept silent.
    pings.stop();
    EXPECT_GT (pings.answered(), 40);
    EXPECT_LE (pings.worstWaitMs(), MessageThreadPings::allowedWaitMs);
    std::printf ("[ measured ] %d pings, the longest waited %.1f ms\n", pings.answered(), pings.worstWaitMs());
}
