// Analyze on silence, in a real window: the playhead past the material, a Full Mix of
// Readers that captured only silence and a Mastering take of a silent master each end
// with the no-signal message in the transcript, and nothing reaches the service.

#include "tests/chat/CaptureRig.h"

#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tonvo::test;
using tonvo::chat::ChatMode;

namespace
{
/** Pixels of the area that differ between two captures of the window. */
int changedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int changed = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            changed += isCloseTo (a.getPixelAt (x, y), b.getPixelAt (x, y), 8) ? 0 : 1;

    return changed;
}
}

TEST (SilentCaptureWindow, SilenceInFullMixAndMasteringShowsTheNoSignalMessageAndSendsNothing)
{
    ASSERT_TRUE (hasTestDisplay()) << "needs an X server (run under xvfb-run)";

    AdviceServiceStandIn standIn;
    ASSERT_TRUE (standIn.start());
    useAdviceAddress (standIn.url());
    standIn.script ("/ai", { AdviceServiceStandIn::Reply::answer ("Nothing should ask for this.") });

    CaptureRig rig;
    auto& chat = rig.panel();
    rig.connectSilentReader (3, "Kick");
    rig.connectSilentReader (5, "Snare");

    // The panel sits at (50, 40, 300, 400) in the window; the transcript from y 34.
    TestWindow window (rig.window, { 30, 30, 400, 500 });
    const juce::Rectangle<int> transcriptArea (52, 74, 296, 320);

    const struct
    {
        const char* name;
        ChatMode mode;
        const char* message;
        std::function<void()> play;
    } cases[] = {
        { "full-mix", ChatMode::fullMix,
          "No audio signal detected. Make sure your stems are playing back and the TONVO Reader plugin is inserted on "
          "each channel, then click Analyze again.",
          [&rig]
          { rig.tickFor (15000, 250); } },
        { "mastering", ChatMode::mastering,
          "No audio signal detected on the master bus. Make sure your mix is playing back and routed correctly, then "
          "click Analyze again.",
          [&rig]
          { rig.tickFor (8000, 100); } }, // the silence gate, the master kept at its first quiet tick
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        chat.setMode (c.mode, -1);
        ChatAccess::systemNotice (chat).queue.clear();
        ChatAccess::systemNotice (chat).dismiss();

        chat.analyzeClicked();
        ChatAccess::systemNotice (chat).dismiss();
        rig.playMaster (1000, 0.0f); // past the material: the master plays silence
        rig.setMasterPeak (-120.0f);
        rig.setPlaying (true);
        rig.tick();
        ASSERT_TRUE (chat.capture().isRecording());

        ChatPanelRig::settle();
        const auto before = window.capture();

        c.play();
        ChatPanelRig::settle();
        const auto after = window.capture();
        writeArtefact (after, juce::String ("silent-capture-") + c.name);

        EXPECT_EQ (rig.lastMessage(), c.message);
        EXPECT_GT (changedPixels (before, after, transcriptArea), 2000) << "the message shows in the transcript";
        EXPECT_EQ (ChatAccess::analyzeButton (chat).getButtonText(), "Analyze");
        EXPECT_FALSE (chat.requests().isAwaitingAnswer() || chat.isTimerRunning());
        EXPECT_EQ (standIn.requestCount(), 0);
    }
}
