#include "tests/chat/CaptureRig.h"
#include "tests/chat/ChatPanelRig.h"
#include "tests/chat/VisualAdviceFixtures.h"

#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"
#include "ui/ThemeColours.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tonvo::ui;

using namespace tonvo::test;
using tonvo::chat::ChatMode;

namespace
{
    // The chat sits at (50, 40) in the window and its visual panel at (2, 34) in the
    // chat, 296 x 322: four cards a row, 62 px wide, and bars from x 134, 66 px long.
    constexpr int panelX = 52, panelY = 74;
    constexpr int cardWidth = 62, barX = 134, barWidth = 66;
    constexpr int firstBarY = 184 + 24;   // two rows of cards, then the chart title

    const juce::Colour inRange { 0xff3fb058 };
    const juce::Colour watch { 0xffe07b00 };

    /** The value box of card i, in window pixels. */
    juce::Rectangle<int> cardValueBox (int i)
    {
        return { panelX + 12 + (i % 4) * (cardWidth + 8) + 9, panelY + 38 + (i / 4) * 70 + 20, cardWidth - 18, 22 };
    }

    /** A window pixel inside bar row k's marker. */
    juce::Point<int> markerPixel (const VisualAdviceBar& bar, int row)
    {
        const float share = juce::jlimit (0.0f, 1.0f, (bar.value - bar.axisMin) / (bar.axisMax - bar.axisMin));
        const int x = (int) std::floor ((float) barX + (float) barWidth * share);
        return { panelX + x, panelY + firstBarY + 30 * row + 13 };
    }
}

TEST (VisualAdviceWindow, TheMasteringAndFullMixPicturesAppearAfterEvidenceAnalyses)
{
    ASSERT_TRUE (hasTestDisplay()) << "needs an X server (run under xvfb-run)";
    useVisualToleranceDocument();

    AdviceServiceStandIn standIn;
    ASSERT_TRUE (standIn.start());
    useAdviceAddress (standIn.url());
    standIn.script ("/ai", { AdviceServiceStandIn::Reply::json (200, R"({"choices":[{"message":{"content":"Noted."}}]})") });

    CaptureRig rig;
    auto& chat = rig.panel();
    auto& panel = ChatAccess::visualPanel (chat);
    ASSERT_NE (chat.evidence().session(), nullptr) << "the default path";
    rig.processor().setGenre ("Techno");
    rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
    rig.connectPlayingReader (4, "Bass", -18.0f, -12.0f);

    TestWindow window (rig.window, { 30, 30, 400, 500 });

    // The notices of the presses put away, then the picture of the mode on screen.
    const auto showPicture = [&]
    {
        ChatAccess::systemNotice (chat).queue.clear();
        ChatAccess::systemNotice (chat).dismiss();
        chat.setVisualMode (true);
        panel.timerCallback();
        EXPECT_TRUE (panel.isVisible());
        EXPECT_FALSE (ChatAccess::transcriptViewport (chat).isVisible());
        EXPECT_TRUE (panel.getPlaceholder().isEmpty()) << panel.getPlaceholder();
    };

    // One row of cards, then the chart's title: the bars begin 138 px into the panel.
    constexpr int barsY = 138;
    const auto marker = [] (const VisualAdviceBar& bar, int row)
    {
        const float share = juce::jlimit (0.0f, 1.0f, (bar.value - bar.axisMin) / (bar.axisMax - bar.axisMin));
        return juce::Point<int> (panelX + (int) std::floor ((float) barX + (float) barWidth * share),
                                 panelY + barsY + 30 * row + 13);
    };

    // Mastering, ended by the transport's stop and answered on the evidence path.
    rig.captureMasteringUntilStop();
    ASSERT_TRUE (rig.answered());
    ASSERT_EQ (standIn.requestCount(), 1);
    showPicture();
    EXPECT_EQ (panel.getTitle(), "Master bus vs Techno targets");
    ASSERT_EQ (panel.getCards().size(), 4u);
    ASSERT_EQ (panel.getBars().size(), 7u);

    const auto mastering = window.capture();
    writeArtefact (mastering, "chat-visual-mastering-evidence");

    // Each card's value and each band's marker in the colour of its status.
    const auto cardWide = (296 - (4 * 8 + 16)) / 4;

    for (int i = 0; i < 4; ++i)
    {
        const auto& card = panel.getCards()[(size_t) i];
        SCOPED_TRACE (card.title);
        const juce::Rectangle<int> value (panelX + 12 + i * (cardWide + 8) + 9, panelY + 38 + 20, cardWide - 18, 22);
        EXPECT_GT (countColour (mastering, value, visualAdviceStatusColour (card.status)), 10);
    }

    for (int row = 0; row < 4; ++row)
    {
        const auto& bar = panel.getBars()[(size_t) row];
        SCOPED_TRACE (bar.label);
        const auto p = marker (bar, row);
        EXPECT_TRUE (isCloseTo (mastering.getPixelAt (p.x, p.y), visualAdviceStatusColour (bar.status), 2)) << p.toString();
    }

    // Full Mix through its window: the kick over its slot, the bass inside its own.
    chat.setVisualMode (false);
    chat.setMode (ChatMode::fullMix, -1);
    rig.captureFixedWindow();
    ASSERT_TRUE (rig.answered());
    ASSERT_EQ (standIn.requestCount(), 2);
    showPicture();
    EXPECT_EQ (panel.getTitle(), "Full Mix vs Techno hierarchy");
    ASSERT_EQ (panel.getBars().size(), 2u);

    const auto fullMix = window.capture();
    writeArtefact (fullMix, "chat-visual-fullmix-evidence");

    const juce::Colour rows[] = { ThemeColours::accent, inRange };

    for (int row = 0; row < 2; ++row)
    {
        const auto& bar = panel.getBars()[(size_t) row];
        SCOPED_TRACE (bar.label);
        const auto p = marker (bar, row);
        EXPECT_TRUE (isCloseTo (fullMix.getPixelAt (p.x, p.y), rows[row], 2)) << p.toString();
    }
}

TEST (VisualAdviceWindow, ALiveChannelPictureShowsItsStatusColoursInPlaceOfTheTranscript)
{
    ASSERT_TRUE (hasTestDisplay()) << "needs an X server (run under xvfb-run)";
    useVisualToleranceDocument();

    ChatPanelRig rig;
    auto& chat = *rig.chat;
    auto& panel = ChatAccess::visualPanel (chat);
    chat.addMessage ("How is my kick?", true);

    auto kick = liveKick();
    kick.transientIndexDb = 18.4f;   // over its target: the accent
    HandWrittenSlot reader (rig.link.readers, 3);
    reader.claim (103, rig.link.clock.nowMs());
    publishRecord (reader, kick, rig.link.clock.nowMs());

    ChatAccess::setCaptureGenre (chat, "Techno");
    chat.setMode (ChatMode::stem, 3);
    ChatAccess::systemNotice (chat).dismiss();
    ChatAccess::setVisualModeFlag (chat, true);   // as restored from the settings: the tick brings the picture

    TestWindow window (rig.window, { 30, 30, 400, 500 });
    panel.timerCallback();
    ASSERT_TRUE (panel.isVisible());
    ASSERT_FALSE (ChatAccess::transcriptViewport (chat).isVisible());
    ASSERT_EQ (panel.getBounds(), juce::Rectangle<int> (2, 34, 296, 322));

    const auto image = window.capture();
    writeArtefact (image, "chat-visual-live-channel");

    // The first card's fill where the transcript's message was.
    EXPECT_EQ (argbAt (image, panelX + 12 + 30, panelY + 38 + 3), ThemeColours::surface.getARGB());

    // Card values: SHORT LUFS, ATTACK, TAIL and PITCH in range, TRANSIENT over its
    // target, FLATNESS without a target in textDim.
    const struct { int card; juce::Colour colour; } cards[] = {
        { 0, inRange }, { 1, ThemeColours::accent }, { 2, inRange }, { 3, inRange }, { 4, inRange },
        { 5, ThemeColours::textDim },
    };

    for (const auto& c : cards)
    {
        SCOPED_TRACE (panel.getCards()[(size_t) c.card].title);
        EXPECT_GT (countColour (image, cardValueBox (c.card), c.colour), 10);

        if (c.colour != inRange)
        {
            EXPECT_EQ (countColour (image, cardValueBox (c.card), inRange), 0);
        }
    }

    // The four rows the panel has room for: sub over (accent), mud in range, box and
    // mid squeezed by sub (watch).
    const auto& bars = panel.getBars();
    ASSERT_EQ (bars.size(), 7u);
    const juce::Colour rows[] = { ThemeColours::accent, inRange, watch, watch };

    for (int row = 0; row < 4; ++row)
    {
        SCOPED_TRACE (bars[(size_t) row].label);
        const auto p = markerPixel (bars[(size_t) row], row);
        EXPECT_TRUE (isCloseTo (image.getPixelAt (p.x, p.y), rows[row], 2)) << p.toString();

        const juce::Rectangle<int> textColumn (panelX + 296 - 74 - 12, panelY + firstBarY + 30 * row + 3, 74, 20);
        EXPECT_GT (countColour (image, textColumn, rows[row], 40), 3);
    }
}
