#include "tests/chat/ChatPanelRig.h"

#include "processor/SettingsStore.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"
#include "ui/ThemeColours.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using tonvo::chat::ChatComponent;

using namespace tonvo::test;
using tonvo::chat::ChatMode;

namespace
{
    // The panel sits at (50, 40, 300, 400) in a 400 x 500 window.
    constexpr int panelX = 50, panelY = 40;

    class ChatPanelWindow : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (hasTestDisplay()) << "these cases need an X server with XTEST (run under xvfb-run)";
        }

        ChatComponent& chat() { return *rig.chat; }

        /** A window pixel of a point of the panel. */
        static juce::Colour panelPixel (const juce::Image& image, int x, int y)
        {
            return image.getPixelAt (panelX + x, panelY + y);
        }

        ChatPanelRig rig;
    };
}

TEST_F (ChatPanelWindow, TheSchemesFillThePanelWithInsetUnderADividerLine)
{
    chat().addMessage ("How is my low end?", true);
    chat().addMessage ("Low end\nThe kick sits at -14.2 LUFS, -> healthy.", false);
    chat().setRateableRecord ("rec-1");
    TestWindow window (rig.window, { 30, 30, 400, 500 });

    for (int scheme = 0; scheme < 4; ++scheme)
    {
        setThemeColours (scheme);
        rig.window.sendLookAndFeelChange();
        const auto image = window.capture();
        writeArtefact (image, juce::String ("chat-panel-scheme-") + juce::String (scheme) + "-"
                                  + juce::String (colourSchemeNames[(size_t) scheme]).toLowerCase().replace (" ", "-"));

        // Between the top buttons (VISUAL ends at 132, Analyze begins at 214): the
        // divider line on row 0, inset below it, and the window's grey beside the panel.
        EXPECT_EQ (panelPixel (image, 150, 0).getARGB(), ThemeColours::divider.getARGB()) << scheme;
        EXPECT_EQ (panelPixel (image, 299, 0).getARGB(), ThemeColours::divider.getARGB()) << scheme;
        EXPECT_EQ (panelPixel (image, 150, 1).getARGB(), ThemeColours::inset.getARGB()) << scheme;
        EXPECT_EQ (panelPixel (image, 150, 20).getARGB(), ThemeColours::inset.getARGB()) << scheme;
        EXPECT_EQ (panelPixel (image, 1, 200).getARGB(), ThemeColours::inset.getARGB()) << "left of the transcript";
        EXPECT_EQ (panelPixel (image, 150, -1).getARGB(), PluginWindowStandIn::colour) << scheme;

        // The idle activity dot: divider brightened by 0.3, left of Analyze.
        EXPECT_TRUE (isCloseTo (panelPixel (image, 201, 17), ThemeColours::divider.brighter (0.3f), 2)) << scheme;

        // The input in surface, the rating row's buttons in surface too.
        EXPECT_EQ (panelPixel (image, 120, 365).getARGB(), ThemeColours::surface.getARGB()) << scheme;
        EXPECT_EQ (panelPixel (image, 256, 343).getARGB(), ThemeColours::surface.getARGB()) << scheme;
    }
}

TEST_F (ChatPanelWindow, TheNoticeCardCoversTheWholeWindowAndGotItClosesIt)
{
    TestWindow window (rig.window, { 30, 30, 400, 500 });
    const auto before = window.capture();

    chat().setMode (ChatMode::fullMix, -1);
    ASSERT_TRUE (ChatAccess::systemNotice (chat()).isVisible());
    const auto shown = window.capture();
    writeArtefact (shown, "chat-panel-notice-card");

    // The backdrop is background at alpha 217 over everything: the window's grey and
    // the panel alike.
    const auto backdrop = ThemeColours::background.withAlpha ((juce::uint8) 217);
    EXPECT_TRUE (isCloseTo (shown.getPixelAt (5, 5), blendedOver (juce::Colour (PluginWindowStandIn::colour), backdrop), 1));
    EXPECT_TRUE (isCloseTo (shown.getPixelAt (panelX + 150, panelY + 10),
                            blendedOver (before.getPixelAt (panelX + 150, panelY + 10), backdrop), 1));

    // The card: 376 px wide at x 12, an accent strip of 3 px on its top, panel below.
    const auto cardArea = ChatAccess::systemNotice (chat()).layoutCard();
    const auto card = cardArea.toNearestInt();
    EXPECT_EQ (cardArea.getX(), 12.0f);
    EXPECT_EQ (cardArea.getWidth(), 376.0f);

    // Inside the strip (its top row carries the card's outline), and panel below.
    const int stripEnd = (int) std::floor (cardArea.getY() + 3.0f);
    EXPECT_EQ (argbAt (shown, 200, stripEnd - 1), ThemeColours::accent.getARGB());
    EXPECT_EQ (argbAt (shown, 200, stripEnd - 2), ThemeColours::accent.getARGB());
    EXPECT_EQ (argbAt (shown, 200, stripEnd + 1), ThemeColours::panel.getARGB());
    EXPECT_GT (countColour (shown, card.reduced (20), ThemeColours::text, 40), 20) << "the title in text colour";

    // "Don't show again" and GOT IT, clicked by the pointer.
    window.click (ChatAccess::systemNotice (chat()).dontShowToggle.getBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ChatAccess::systemNotice (chat()).dontShowToggle.getToggleState(); }));
    window.click (ChatAccess::systemNotice (chat()).gotItButton.getBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! ChatAccess::systemNotice (chat()).isVisible(); }));
    EXPECT_TRUE (tonvo::processor::SettingsStore::readBool ("notice_off_mode_full_mix", false));

    const auto closed = window.capture();
    writeArtefact (closed, "chat-panel-notice-closed");
    EXPECT_EQ (argbAt (closed, 5, 5), PluginWindowStandIn::colour);

    // Suppressed now: the empty Full Mix conversation comes back without its card.
    chat().setMode (ChatMode::mastering, -1);
    ChatAccess::systemNotice (chat()).dismiss();
    chat().setMode (ChatMode::fullMix, -1);
    EXPECT_FALSE (ChatAccess::systemNotice (chat()).isVisible());
}

TEST_F (ChatPanelWindow, KeysTypedAfterTheTextSizeChangeAreLarger)
{
    TestWindow window (rig.window, { 30, 30, 400, 500 });
    window.click ({ panelX + 100, panelY + 378 });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ChatAccess::input (chat()).hasKeyboardFocus (false); }));

    typeText ("HH");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ChatAccess::input (chat()).getText() == "HH"; }));
    chatTextScale = 1.5f;
    rig.window.sendLookAndFeelChange();
    typeText ("HH");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ChatAccess::input (chat()).getText() == "HHHH"; }));

    const auto image = window.capture();
    writeArtefact (image, "chat-panel-input-text-size");

    const auto inkHeight = [&] (juce::Range<int> characters)
    {
        const auto columns = ChatAccess::input (chat()).getTextBounds (characters).getBounds()
                             + ChatAccess::input (chat()).getPosition() + juce::Point<int> (panelX, panelY);
        const auto ink = boundsOfColour (image, columns.withY (panelY + 362).withHeight (32), ThemeColours::text, 90);
        return ink.getHeight();
    };

    const int before = inkHeight ({ 0, 2 });
    const int after = inkHeight ({ 2, 4 });
    EXPECT_NEAR ((double) after / (double) before, 1.5, 0.17) << before << " and " << after;
    EXPECT_FLOAT_EQ (ChatAccess::input (chat()).getFont().getHeight(), 22.5f);
}
