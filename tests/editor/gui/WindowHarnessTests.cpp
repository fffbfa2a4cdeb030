/*
 * Checks the window test helpers themselves against a real X display: captures, clicks, popup
 * menus, typed keys and file drops. Each case puts content with known colours in a window at a
 * known place, sends input through the server, pumps messages until the effect shows, then
 * compares state or pixels. Input arrives asynchronously, so a result is read only after waiting
 * for it. Content is declared before its window, so the window is destroyed first.
 */
#include "ui/ThemeColours.h"
#include "ui/TonvoLookAndFeel.h"

#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

using namespace tonvo::ui;

using namespace tonvo::test;

namespace
{
    constexpr juce::uint32 leftFill = 0xff2060a0;
    constexpr juce::uint32 rightFill = 0xffa06020;

    /** A window's content: two fills side by side, and whatever the case adds. */
    class TwoFills : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (leftFill));
            g.setColour (juce::Colour (rightFill));
            // An even width splits exactly: at 300 the left fill covers x 0 to 149 and the right
            // fill 150 to 299.
            g.fillRect (getLocalBounds().withTrimmedLeft (getWidth() / 2));
        }
    };

    class WindowHarness : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in SetUp() keeps the case's body from running, so no case tries to
            // open a window without a display.
            ASSERT_TRUE (hasTestDisplay()) << "these cases need an X server with XTEST (run under xvfb-run)";
        }
    };
}

TEST_F (WindowHarness, ACaptureShowsTheWindowsFillAtItsScreenPixels)
{
    TwoFills content;
    TestWindow window (content, { 100, 80, 300, 200 });
    ASSERT_TRUE (window.isShown());

    const auto image = window.capture();
    writeArtefact (image, "window-capture-two-fills");
    ASSERT_EQ (image.getWidth(), 300);
    ASSERT_EQ (image.getHeight(), 200);
    EXPECT_EQ (argbAt (image, 0, 0), leftFill);
    // The last column of the left fill on the bottom row; with the next check it pins the boundary
    // to the pixel, so a capture shifted by one would fail.
    EXPECT_EQ (argbAt (image, 149, 199), leftFill);
    EXPECT_EQ (argbAt (image, 150, 0), rightFill);
    EXPECT_EQ (argbAt (image, 299, 199), rightFill);

    // The screen around it: the window lies exactly where it was put.
    const auto screen = captureScreen ({ 90, 70, 320, 220 });
    // The captured area starts at (90, 70) and the window at (100, 80), so window pixel (0, 0) is
    // at (10, 10) here and its last pixel (299, 199) at (309, 209). The checks one pixel further
    // out show that the window extends no further.
    EXPECT_EQ (argbAt (screen, 10, 10), leftFill);
    EXPECT_NE (argbAt (screen, 9, 10), leftFill);
    EXPECT_NE (argbAt (screen, 10, 9), leftFill);
    EXPECT_EQ (argbAt (screen, 309, 209), rightFill);
    EXPECT_NE (argbAt (screen, 310, 209), rightFill);

    // A repaint reaches the server before the next capture.
    struct Recolour : TwoFills
    {
        bool swapped = false;
        void paint (juce::Graphics& g) override
        {
            if (swapped)
                g.fillAll (juce::Colour (rightFill));
            else
                TwoFills::paint (g);
        }
    };

    Recolour second;
    // Placed clear of the first window, which is still open and ends at x = 400.
    TestWindow other (second, { 500, 80, 100, 100 });
    second.swapped = true;
    second.repaint();
    // Pixel (10, 10) is in the left half, so it would still show the left fill if the capture ran
    // ahead of the repaint.
    EXPECT_EQ (argbAt (other.capture(), 10, 10), rightFill);
}

TEST_F (WindowHarness, AClickThroughTheServerReachesAButton)
{
    TwoFills content;
    juce::TextButton button ("Press");
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    content.addAndMakeVisible (button);
    button.setBounds (40, 40, 100, 30);

    TestWindow window (content, { 120, 120, 300, 200 });
    // The button covers x 40 to 139 and y 40 to 69, so this point misses it on both axes.
    window.click ({ 200, 150 });
    pumpMessages (20);
    EXPECT_EQ (clicks, 0) << "a click beside the button";

    window.click ({ 90, 55 });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return clicks == 1; }));

    // One pixel inside the top left corner: a small offset in the click position, which the centre
    // click would hide, misses the button here.
    window.click ({ 41, 41 });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return clicks == 2; }));

    writeArtefact (window.capture(), "window-click-button");
}

TEST_F (WindowHarness, APopupMenuItemIsChosenByClickingIt)
{
    TonvoLookAndFeel lookAndFeel;
    lookAndFeel.applyColourScheme (0);

    TwoFills content;
    content.setLookAndFeel (&lookAndFeel);
    juce::TextButton button ("Scheme");
    content.addAndMakeVisible (button);
    button.setBounds (20, 20, 120, 26);

    // No menu result is -1: items count from 1 and JUCE reports 0 for a dismissed menu, so any
    // change means the menu has answered.
    int chosen = -1;
    button.onClick = [&]
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&lookAndFeel);

        for (int i = 0; i < 4; ++i)
            menu.addItem (i + 1, colourSchemeNames[(size_t) i]);

        // The call returns at once and the result comes later through the message loop, so the
        // callback may refer to chosen, which outlives the handler, but not to the handler's own
        // locals.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                            [&] (int result) { chosen = result; });
    };

    TestWindow window (content, { 200, 100, 400, 300 });
    // The centre of the button: 20 + 120 / 2 and 20 + 26 / 2.
    window.click ({ 80, 33 });
    ASSERT_TRUE (pumpMessagesUntil ([] { return findPopupMenuItem ("Light") != nullptr; }));

    // The menu is a window of its own: a capture shows it below the button, a
    // snapshot of the content does not.
    const auto menuBounds = findPopupMenuItem ("Dark")->getTopLevelComponent()->getScreenBounds();
    const auto screen = captureScreen (menuBounds);
    writeArtefact (screen, "window-popup-menu");
    EXPECT_GT (countColour (screen, screen.getBounds(), ThemeColours::panel, 0), screen.getWidth() * screen.getHeight() / 2);
    // Text edges are smoothed into the background, so a wide tolerance is used here, while the
    // flat panel fill above is matched exactly.
    EXPECT_GT (countColour (screen, screen.getBounds(), ThemeColours::text, 40), 20) << "the items' text";
    EXPECT_EQ (countColour (renderComponent (content), content.getLocalBounds(), ThemeColours::panel, 0), 0);

    ASSERT_TRUE (clickPopupMenuItem ("Light"));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return chosen != -1; }));
    // Identifiers are the index plus one, so 3 means "Light" is at index 2 of the scheme names.
    EXPECT_EQ (chosen, 3);

    content.setLookAndFeel (nullptr);
}

TEST_F (WindowHarness, KeysTypedThroughTheServerReachTheFocusedEditor)
{
    TwoFills content;
    juce::TextEditor editor;
    bool returned = false;
    editor.onReturnKey = [&] { returned = true; };
    content.addAndMakeVisible (editor);
    editor.setBounds (20, 20, 260, 28);

    TestWindow window (content, { 150, 400, 300, 80 });
    window.click ({ 100, 34 });
    // Keys go to whatever holds the focus, so typing must wait until the click has given it to the
    // editor.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.hasKeyboardFocus (true); }));

    // Capitals, digits, spaces and punctuation together cover shifted and unshifted keys.
    typeText ("Kick: 12 dB?");
    // Return is pressed last and serves as an end marker: once it is handled, the characters typed
    // before it have been handled too.
    pressKey (XK_Return);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return returned; }));
    EXPECT_EQ (editor.getText(), "Kick: 12 dB?");
    writeArtefact (window.capture(), "window-typed-text");
}

TEST_F (WindowHarness, AnXdndDropOfTwoFilesDeliversBothPaths)
{
    struct DropTarget : TwoFills, juce::FileDragAndDropTarget
    {
        juce::StringArray dropped;
        juce::Point<int> where;

        // JUCE offers a drop only to a target that has declared its interest, so refusing here
        // would keep filesDropped() from being called.
        bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }

        void filesDropped (const juce::StringArray& files, int x, int y) override
        {
            dropped = files;
            where = { x, y };
            repaint();
        }

        void paint (juce::Graphics& g) override
        {
            TwoFills::paint (g);

            if (! dropped.isEmpty())
                g.fillAll (ThemeColours::good);
        }
    };

    const auto folder = juce::File (TestSandbox::caseFolder().string());
    const auto kick = folder.getChildFile ("Kick In.wav");
    // The space in one name and the percent sign in the other must be escaped in a file URI, so
    // both paths match only if encoding and decoding agree.
    const auto bass = folder.getChildFile ("bass_100%.aiff");
    ASSERT_TRUE (kick.replaceWithText ("RIFF"));
    ASSERT_TRUE (bass.replaceWithText ("FORM"));

    DropTarget target;
    TestWindow window (target, { 300, 300, 240, 160 });
    const juce::StringArray files { kick.getFullPathName(), bass.getFullPathName() };
    // The drop is given in screen coordinates, (360, 370) here, and the target must receive it
    // back as its own (60, 70).
    ASSERT_TRUE (dropFiles (files, window.toScreen ({ 60, 70 })));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! target.dropped.isEmpty(); }));

    EXPECT_EQ (target.dropped, files);
    EXPECT_EQ (target.where, juce::Point<int> (60, 70));

    const auto image = window.capture();
    writeArtefact (image, "window-file-drop");
    // This pixel is in the right half, so it changes colour only if the repaint asked for by the
    // drop was carried out.
    EXPECT_EQ (argbAt (image, 200, 100), ThemeColours::good.getARGB());
}
