#include "tests/chat/CaptureRig.h"

#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"
#include "ui/ThemeColours.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using Reply = AdviceServiceStandIn::Reply;

namespace
{
    // The panel sits at (50, 40, 300, 400) in a 400 x 500 window.
    constexpr int panelX = 50, panelY = 40;

    juce::Colour argb (juce::uint32 rgb, int alpha) { return juce::Colour (0xff000000u | rgb).withAlpha ((juce::uint8) alpha); }
}

TEST (CaptureStripWindow, WaitingRecordingAndAwaitingTheAnswer)
{
    ASSERT_TRUE (hasTestDisplay()) << "needs an X server (run under xvfb-run)";

    AdviceServiceStandIn standIn;
    ASSERT_TRUE (standIn.start());
    useAdviceAddress (standIn.url());
    standIn.script ("/ai", { Reply::held (Reply::json (200, R"({"choices":[{"message":{"content":"ok"}}]})")) });

    CaptureRig rig;
    auto& chat = rig.panel();
    rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
    chat.setMode (ChatMode::fullMix, -1);
    chat.analyzeClicked();

    // The cards over the window go; the animation stands still at the phase set here.
    const auto showStill = [&] (float phase)
    {
        ChatAccess::systemNotice (chat).queue.clear();
        ChatAccess::systemNotice (chat).dismiss();
        chat.stopTimer();
        ChatAccess::setPhase (chat, phase);
        chat.repaint();
    };

    TestWindow window (rig.window, { 30, 30, 400, 500 });
    const auto pixel = [&] (const juce::Image& image, int x, int y) { return image.getPixelAt (panelX + x, panelY + y); };
    const auto inset = ThemeColours::inset;

    // The strip is drawn at y 33 to 35; the transcript, laid out from y 34, covers its
    // lower rows (it paints its own background), so row 33 is the one that shows.
    constexpr int stripRow = 33;

    // Waiting for playback: orange at (0 x 0.35 + 0.25) x 255 over the whole width.
    showStill (0.0f);
    const auto waiting = window.capture();
    writeArtefact (waiting, "capture-strip-waiting");
    const auto orange = blendedOver (inset, argb (0xe07b00, (int) (0.25f * 255.0f)));

    for (const int x : { 0, 150, 299 })
        EXPECT_TRUE (isCloseTo (pixel (waiting, x, stripRow), orange, 1)) << x;

    EXPECT_TRUE (isCloseTo (pixel (waiting, 150, stripRow - 1), inset, 0));

    // Recording, 7500 ms into a Full Mix capture: half the width.
    rig.setPlaying (true);
    rig.tick();
    rig.tickFor (7500, 500);
    ASSERT_EQ (chat.capture().statistics().recordingMs, 7500);
    showStill (0.0f);
    const auto recording = window.capture();
    writeArtefact (recording, "capture-strip-recording-half");

    const auto track = blendedOver (inset, argb (0xbb1030, 46));
    EXPECT_TRUE (isCloseTo (pixel (recording, 200, stripRow), track, 1));
    EXPECT_TRUE (isCloseTo (pixel (recording, 299, stripRow), track, 1));
    EXPECT_TRUE (isCloseTo (pixel (recording, 0, stripRow), blendedOver (track, argb (0xff3040, 204)), 6))
        << "the gradient starts bright";
    EXPECT_FALSE (isCloseTo (pixel (recording, 146, stripRow), track, 10)) << "the bar reaches x 150";
    EXPECT_TRUE (isCloseTo (pixel (recording, 151, stripRow), track, 1)) << "and ends there";

    // The white marker, 3 x 5 px at (148, 32): over the inset on row 32, over the bar
    // on the strip's row.
    const auto markerOnInset = blendedOver (inset, juce::Colours::white.withAlpha ((juce::uint8) 153));

    for (const int x : { 148, 149, 150 })
        EXPECT_TRUE (isCloseTo (pixel (recording, x, 32), markerOnInset, 1)) << x;

    EXPECT_TRUE (isCloseTo (pixel (recording, 147, 32), inset, 0));
    EXPECT_TRUE (isCloseTo (pixel (recording, 151, 32), inset, 0));
    EXPECT_TRUE (isCloseTo (pixel (recording, 147, 31), inset, 0));
    EXPECT_GT (pixel (recording, 149, stripRow).getBrightness(), pixel (recording, 146, stripRow).getBrightness() + 0.2f);

    // Awaiting the answer: the accent track and the sweeping segment, 0.22 W wide.
    rig.tickFor (7500, 500);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return standIn.heldNow() == 1; }));
    ASSERT_TRUE (chat.requests().isAwaitingAnswer());
    showStill (0.5f);
    const auto awaiting = window.capture();
    writeArtefact (awaiting, "capture-strip-awaiting");

    // At phase 0.5 the segment spans x 117 to 183 of 300.
    const auto accentTrack = blendedOver (inset, ThemeColours::accent.withAlpha ((juce::uint8) 38));
    const auto segment = blendedOver (accentTrack, ThemeColours::accent.withAlpha ((juce::uint8) 217));
    EXPECT_TRUE (isCloseTo (pixel (awaiting, 50, stripRow), accentTrack, 1));
    EXPECT_TRUE (isCloseTo (pixel (awaiting, 118, stripRow), segment, 1));
    EXPECT_TRUE (isCloseTo (pixel (awaiting, 182, stripRow), segment, 1));
    EXPECT_TRUE (isCloseTo (pixel (awaiting, 185, stripRow), accentTrack, 1));
    EXPECT_TRUE (isCloseTo (pixel (awaiting, 250, stripRow), accentTrack, 1));

    standIn.release();
    pumpMessagesUntil ([&] { return ! chat.requests().isAwaitingAnswer(); });
}
