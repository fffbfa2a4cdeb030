/*
 * Drives the plugin's window with mouse clicks on an X display and checks the genre menu, the
 * settings panel, the switch to the light scheme and the help tour. A test builds a
 * PluginEditorRig, puts its editor in a TestWindow, clicks, and pumps messages until the expected
 * state shows, since a click takes effect later through the message loop. Results are then read
 * from the components, the processor or the stored settings, and in places from captured pixels.
 * Where nothing is expected to change there is no state to wait for, so the test lets the rig
 * settle before it looks.
 */
#include "editor/TonvoPluginEditor.h"
#include "ui/ThemeColours.h"
#include "ui/ThemeSettings.h"

#include "tests/chat/ChatComponentTestAccess.h"
#include "tests/editor/PluginEditorRig.h"
#include "tests/editor/TextPixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tonvo::ui;

using tonvo::editor::EditorTab;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using tonvo::processor::SettingsStore;
using Bounds = juce::Rectangle<int>;

namespace
{
    const Bounds windowPlace { 20, 20, 1020, 680 };

    /** The showing menu items, top to bottom: their texts and whether they are ticked. */
    struct MenuItemSeen
    {
        juce::String text;
        bool ticked = false;
        Bounds screen;
    };

    // Starts from one item known to be in the menu and reads its siblings through their
    // accessibility handlers, so the menu's own component types are not needed. Without that item
    // the list comes back empty, which the comparison with the expected texts then reports.
    std::vector<MenuItemSeen> showingMenuItems (const juce::String& anyItem)
    {
        std::vector<MenuItemSeen> items;
        auto* known = findPopupMenuItem (anyItem);

        if (known == nullptr)
            return items;

        for (auto* child : known->getParentComponent()->getChildren())
            if (auto* handler = child->getAccessibilityHandler())
                if (handler->getRole() == juce::AccessibilityRole::menuItem && child->isShowing())
                    items.push_back ({ handler->getTitle(), handler->getCurrentState().isChecked(), child->getScreenBounds() });

        // Sorted by top edge because the order of the child components is not relied on; this
        // suits a menu of one column, where no two items share a top edge.
        std::sort (items.begin(), items.end(), [] (const auto& a, const auto& b) { return a.screen.getY() < b.screen.getY(); });
        return items;
    }

    std::vector<juce::String> textsOf (const std::vector<MenuItemSeen>& items)
    {
        std::vector<juce::String> texts;

        for (const auto& item : items)
            texts.push_back (item.text);

        return texts;
    }

    /** Closes a showing popup menu by a click beside it, on an empty part of the
        header, and waits until it has gone. */
    bool dismissMenu (const TestWindow& window, const juce::String& anyItem)
    {
        // In window coordinates, like the other clicks here; on the screen the same point is at
        // 620, 50.
        window.click ({ 600, 30 });
        // A name that was never in the menu would satisfy this at once, so callers pass an item
        // they have already seen.
        return pumpMessagesUntil ([&] { return findPopupMenuItem (anyItem) == nullptr; });
    }
}

//==============================================================================
TEST (EditorActionsWindow, TheGenreMenuListsTheGenresInOrderAndAChoiceSticks)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    PluginEditorRig rig;
    // Declared after the rig because it shows the rig's editor: locals are destroyed in reverse
    // order, so the window goes before the editor.
    TestWindow window (*rig.editor, windowPlace);
    auto& editor = *rig.editor;

    const std::vector<juce::String> genres { "Tech House", "Afro House", "EDM", "Drum & Bass", "Dubstep", "Trap",
                                             "Hip-Hop", "Pop", "Jazz", "Lo-Fi", "Minimal", "Techno", "Melodic",
                                             "Club", "Rock", "R&B", "Classical", "Ambient" };

    window.click (editor.header().genreButton().getBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([] { return findPopupMenuItem ("Ambient") != nullptr; }));
    auto items = showingMenuItems ("Ambient");
    EXPECT_EQ (textsOf (items), genres);

    for (const auto& item : items)
    {
        // Compares two booleans, so a missing tick on Tech House fails just as a stray tick
        // elsewhere does.
        EXPECT_EQ (item.ticked, item.text == "Tech House") << item.text;
        EXPECT_EQ (item.screen.getX(), items[0].screen.getX()) << "one column: " << item.text;
        EXPECT_GE (item.screen.getWidth(), editor.header().genreButton().getWidth()) << item.text;
    }

    // Captured in screen coordinates, hence the window's origin as the corner.
    writeArtefact (captureScreen ({ windowPlace.getX(), windowPlace.getY(), 500, 680 }), "editor-genre-menu");

    // Dismissed: nothing changes.
    ASSERT_TRUE (dismissMenu (window, "Ambient"));
    PluginEditorRig::settle();
    EXPECT_EQ (editor.header().genreButton().getButtonText(), "Tech House  v");
    EXPECT_EQ (rig.processor.getGenre(), "Tech House");

    window.click (editor.header().genreButton().getBounds().getCentre());
    ASSERT_TRUE (clickPopupMenuItem ("Techno"));
    // The header's name is the state waited for; the processor is asked afterwards, so the choice
    // has to reach both.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.header().genreName() == "Techno"; }));
    EXPECT_EQ (editor.header().genreButton().getButtonText(), "Techno  v");
    EXPECT_EQ (rig.processor.getGenre(), "Techno");

    window.click (editor.header().genreButton().getBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([] { return findPopupMenuItem ("Techno") != nullptr; }));
    items = showingMenuItems ("Techno");
    // Stops on a wrong count, as the index below needs at least twelve items: Techno is twelfth in
    // the list, so its index is 11.
    ASSERT_EQ (items.size(), 18u);
    EXPECT_TRUE (items[11].ticked) << items[11].text;
    // One tick in all means that the one on Tech House has gone.
    EXPECT_EQ (std::count_if (items.begin(), items.end(), [] (const auto& i) { return i.ticked; }), 1);
    ASSERT_TRUE (dismissMenu (window, "Techno"));
}

//==============================================================================
TEST (EditorActionsWindow, TheSettingsPanelOverTheWindowAndItsWaysOut)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    PluginEditorRig rig;
    TestWindow window (*rig.editor, windowPlace);
    auto& editor = *rig.editor;
    auto& panel = editor.settingsPanel();

    window.click (editor.header().settingsButton().getBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel.isShowing(); }));
    EXPECT_TRUE (editor.header().settingsButton().getToggleState());
    // 240 wide from x 750 ends at 990, 30 short of the window's right edge; 232 high from y 64
    // ends at 296.
    EXPECT_EQ (panel.getBounds(), Bounds (750, 64, 240, 232));

    const auto image = window.capture();
    // Two pixels inside the panel's left edge at 750, and between its top at 64 and its bottom at
    // 296.
    EXPECT_EQ (argbAt (image, 752, 150), ThemeColours::panel.getARGB()) << "the panel covers the chat";
    writeArtefact (image, "editor-settings-panel");

    // "Report a bug": the panel goes, the button follows, the chat's card shows.
    window.click (panel.reportBugButton.getBounds().getCentre() + panel.getPosition());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ChatAccess::bugReportOverlay (editor.chatPanel()).isShowing(); }));
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (editor.header().settingsButton().getToggleState());
    // Hidden directly, so the card is not in the way when the panel is opened again.
    ChatAccess::bugReportOverlay (editor.chatPanel()).setVisible (false);

    window.click (editor.header().settingsButton().getBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel.isShowing(); }));
    // The button's bounds are relative to the panel, so the panel's position is added to get the
    // point in the window.
    window.click (panel.closeButton.getBounds().getCentre() + panel.getPosition());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isVisible(); }));
    EXPECT_FALSE (editor.header().settingsButton().getToggleState());
}

TEST (EditorActionsWindow, ChoosingLightTurnsWindowAndChatLight)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    PluginEditorRig rig;
    rig.liveReader (0, "Kick", -12.0f);
    rig.tick();
    TestWindow window (*rig.editor, windowPlace);
    auto& editor = *rig.editor;
    auto& panel = editor.settingsPanel();
    // The scheme is global state, so its start value is pinned first; if it were 2 already, the
    // wait below would prove nothing.
    ASSERT_EQ (currentColourScheme, 0);

    window.click (editor.header().settingsButton().getBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel.isShowing(); }));
    window.click (panel.colourModeButton.getBounds().getCentre() + panel.getPosition());
    ASSERT_TRUE (clickPopupMenuItem ("Light"));
    ASSERT_TRUE (pumpMessagesUntil ([] { return currentColourScheme == 2; }));
    // The fallback of -1 is no scheme's number, so a setting that was not stored cannot pass.
    EXPECT_EQ (SettingsStore::readInt (tonvo::processor::settings::colourScheme, -1), 2);

    window.click (panel.closeButton.getBounds().getCentre() + panel.getPosition());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isVisible(); }));
    // Put away so that the card does not lie over the chat pixel sampled below.
    ChatAccess::systemNotice (editor.chatPanel()).dismiss();
    PluginEditorRig::settle();

    const auto image = window.capture();
    // Literal colours, so a wrong palette entry fails too, which a comparison with ThemeColours
    // would not show.
    EXPECT_EQ (argbAt (image, 500, 30), 0xfff0f0f0u) << "header";
    EXPECT_EQ (argbAt (image, 500, 70), 0xffffffffu) << "background under the tabs";
    // The logo must have pixels near its light-scheme colour, and the second count makes sure that
    // none near the dark scheme's text colour are left.
    EXPECT_GT (countColour (image, { 18, 18, 58, 28 }, juce::Colour (0xff15171fu), 8), 30) << "the light scheme's logo";
    EXPECT_EQ (countColour (image, { 18, 18, 58, 28 }, juce::Colour (0xffdde0ecu), 8), 0);

    const auto chatTopLeft = editor.chatPanel().getPosition();
    EXPECT_EQ (argbAt (image, chatTopLeft.x + 40, editor.chatPanel().getBottom() - 200), ThemeColours::inset.getARGB())
        << "the chat's fill in Light";
    writeArtefact (image, "editor-window-light");
}

//==============================================================================
TEST (EditorActionsWindow, TheHelpButtonStartsTheTourWithFocusAndStepThreeShowsTheStemsColumn)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    PluginEditorRig rig;
    rig.liveReader (1, "Kick", -12.0f);
    rig.liveReader (4, "Bass DI", -18.0f);
    rig.tick();
    TestWindow window (*rig.editor, windowPlace);
    auto& editor = *rig.editor;
    // Starts on another tab, so that Stems being current at step three is the tour's doing.
    editor.selectTab (EditorTab::mastering);
    ChatAccess::systemNotice (editor.chatPanel()).dismiss();

    window.click (editor.header().helpButton().getBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.tour().isShowing(); }));
    EXPECT_EQ (editor.tour().currentStep, 0);
    // With true, this also holds when a child of the tour has the focus.
    EXPECT_TRUE (editor.tour().hasKeyboardFocus (true));

    // Three clicks lead from step 0 to step 3. Waiting for the step after each one keeps the next
    // click from arriving before the tour has moved on.
    for (int next = 0; next < 3; ++next)
    {
        window.click (editor.tour().nextButton.getBounds().getCentre());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.tour().currentStep == next + 1; }));
    }

    EXPECT_EQ (editor.header().currentTab(), EditorTab::stems);
    EXPECT_FALSE (editor.noticeCard().isVisible());
    // Spans x -4 to 343 and y 132 to 236, so it begins just outside the window's left edge.
    EXPECT_EQ (editor.getWalkthroughTarget (3), Bounds (-4, 132, 347, 104));

    // The spotlight leaves the two chips undimmed: the chip's own fill shows there.
    ChatAccess::systemNotice (editor.chatPanel()).dismiss();
    PluginEditorRig::settle();
    const auto image = window.capture();
    const auto chip = editor.getLocalArea (&rig.chip (1), rig.chip (1).getLocalBounds());
    // Lies outside the target, which ends at x 343 and y 236, so it gives the colour of a dimmed
    // place to compare the chip with.
    const auto dimmed = argbAt (image, 500, 300);
    EXPECT_NE (argbAt (image, chip.getX() + 150, chip.getY() + 40), dimmed);
    writeArtefact (image, "editor-tour-step-3");
}
