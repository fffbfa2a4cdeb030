#include "editor/NoticeCardOverlay.h"
#include "ui/ThemeColours.h"
#include "ui/TonvoLookAndFeel.h"

#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using tonvo::editor::NoticeCardOverlay;

using namespace tonvo::test;

namespace
{
    constexpr juce::uint32 windowColour = 0xff808080;

    /** A plug-in window stand-in: a known fill, a button under the card's middle and the
        card over everything. */
    struct EditorStandIn : juce::Component
    {
        TonvoLookAndFeel lookAndFeel;
        juce::TextButton beneath { "Beneath" };
        NoticeCardOverlay card;
        int clicksBeneath = 0;

        EditorStandIn()
        {
            setLookAndFeel (&lookAndFeel);
            addAndMakeVisible (beneath);
            beneath.onClick = [this] { ++clicksBeneath; };
            // Added last so that it lies above the button, and hidden until showNotice brings it
            // up.
            addChildComponent (card);
        }

        // The look-and-feel is a member and goes before the Component base does, so the base must
        // let go of it first.
        ~EditorStandIn() override { setLookAndFeel (nullptr); }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (windowColour)); }

        void resized() override
        {
            // The centre is (510, 320), the point that both clicks on the button aim at.
            beneath.setBounds (470, 300, 80, 40);
            card.setBounds (getLocalBounds());
        }
    };
}

TEST (NoticeCardWindow, WhileItShowsClicksReachOnlyTheCardAndGotItClosesIt)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";

    EditorStandIn editor;
    TestWindow window (editor, { 40, 40, 1020, 680 });

    editor.card.showNotice ("No channels detected",
                            "Place TONVO Reader on each channel strip in your DAW, then click Analyze to start the "
                            "listening window.\n\nTo work on the master bus on its own, switch to the Mastering tab.");
    const auto shown = window.capture();
    writeArtefact (shown, "notice-card-window");

    // The backdrop over the window's own colour: background at 217 / 255.
    const auto expectedBackdrop = blendedOver (juce::Colour (windowColour), ThemeColours::background.withAlpha ((juce::uint8) 217));
    // At 217 / 255 the backdrop lets 38 / 255 of the grey through, about 19 of its 128 per
    // channel.
    EXPECT_TRUE (isCloseTo (shown.getPixelAt (20, 20), expectedBackdrop, 1)) << shown.getPixelAt (20, 20).toDisplayString (true);
    EXPECT_EQ (argbAt (shown, 510, 233), ThemeColours::accent.getARGB());

    // The button beneath the card takes no click while the card shows.
    window.click ({ 510, 320 });
    // No event marks a click that was held back, so the queue is pumped for a while before the
    // counter is read.
    pumpMessages (20);
    EXPECT_EQ (editor.clicksBeneath, 0);
    EXPECT_TRUE (editor.card.isVisible());

    window.click ({ 510, 416 });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! editor.card.isVisible(); })) << "GOT IT";

    const auto closed = window.capture();
    writeArtefact (closed, "notice-card-window-closed");
    EXPECT_EQ (argbAt (closed, 20, 20), windowColour);

    window.click ({ 510, 320 });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor.clicksBeneath == 1; })) << "the button is reachable again";
}
