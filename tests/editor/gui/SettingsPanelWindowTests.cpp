/*
 * Shows the settings panel in a real X window and works it by clicks alone. One table drives the
 * menu rows: each turn opens a menu, checks its place and colours, picks an item and waits for the
 * button's new text. The callbacks and the settings store are compared after the loop, so they
 * reflect the choices of all rows together. The test then dismisses a menu without choosing,
 * switches training on and closes the panel.
 */
#include "editor/SettingsPopdown.h"
#include "processor/SettingsStore.h"
#include "ui/ThemeColours.h"
#include "ui/TonvoLookAndFeel.h"

#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using tonvo::editor::SettingsPopdown;

using namespace tonvo::test;
using tonvo::processor::SettingsStore;

namespace
{
    /** Opens a row's menu by clicking its button and returns the menu window's screen
        bounds, or an empty rectangle when no menu with `anItem` showed. */
    juce::Rectangle<int> openMenuOf (const TestWindow& window, const juce::TextButton& button, const juce::String& anItem)
    {
        window.click (button.getBounds().getCentre());

        // Waiting for a named item also shows that the right row's menu came up, not just some
        // menu.
        if (! pumpMessagesUntil ([&] { return findPopupMenuItem (anItem) != nullptr; }))
            return {};

        return findPopupMenuItem (anItem)->getTopLevelComponent()->getScreenBounds();
    }
}

TEST (SettingsPanelWindow, MenusOpenUnderTheirButtonsAndAChoiceByClickApplies)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-test-XYZ"));

    TonvoLookAndFeel lookAndFeel;
    SettingsPopdown panel;
    panel.setLookAndFeel (&lookAndFeel);
    std::vector<TonvoColourScheme> schemes;
    juce::StringArray models;
    panel.onColourSchemeChanged = [&] (TonvoColourScheme scheme) { schemes.push_back (scheme); };
    panel.onAiModelChanged = [&] (juce::String model) { models.add (model); };

    TestWindow window (panel, { 300, 120, 240, panel.preferredHeight() });
    ASSERT_EQ (panel.getHeight(), 268);
    writeArtefact (window.capture(), "settings-panel-window");

    struct Row
    {
        // Refers to the panel's own button, so text and position are read live, after each choice.
        juce::TextButton& button;
        const char* anItem;
        const char* choice;
        const char* shownAfter;
    };

    const Row rows[] = {
        { panel.colourModeButton, "Dark", "Light", "Light  v" },
        { panel.proficiencyButton, "Beginner", "Expert", "Expert  v" },
        { panel.languageButton, "English", "Nederlands", "Nederlands  v" },
        { panel.chatTextButton, "Normal", "Large", "Large  v" },
        { panel.aiModelButton, "gpt-4o", "gpt-4o", "gpt-4o  v" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.choice);
        const auto menu = openMenuOf (window, row.button, row.anItem);
        ASSERT_FALSE (menu.isEmpty()) << "no menu opened";

        const auto button = row.button.getScreenBounds();
        // The menu's top may overlap the button by 1 px or leave a gap of up to 8 px.
        EXPECT_GE (menu.getY(), button.getBottom() - 1) << "below its button";
        EXPECT_LE (menu.getY(), button.getBottom() + 8);
        EXPECT_GE (menu.getWidth(), button.getWidth()) << "at least as wide as its button";
        EXPECT_LE (std::abs (menu.getX() - button.getX()), 8) << "at its button's left edge";

        // Drawn in the panel's look-and-feel.
        const auto shown = captureScreen (menu);
        // More than half of the pixels must match the panel colour exactly; the rest is left to
        // text, border and highlight.
        EXPECT_GT (countColour (shown, shown.getBounds(), ThemeColours::panel, 0), shown.getWidth() * shown.getHeight() / 2);

        if (&row.button == &panel.colourModeButton)
            writeArtefact (captureScreen (menu.getUnion (panel.getScreenBounds())), "settings-panel-colour-menu");

        ASSERT_TRUE (clickPopupMenuItem (row.choice));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return row.button.getButtonText() == row.shownAfter; }))
            << row.button.getButtonText();
    }

    // One entry means one call: the choices in the other four rows did not trigger this callback.
    EXPECT_EQ (schemes, (std::vector<TonvoColourScheme> { TonvoColourScheme::light }));
    EXPECT_EQ (models, juce::StringArray ({ "gpt-4o" }));
    EXPECT_EQ (SettingsStore::readSkillLevel(), "Expert");
    EXPECT_EQ (SettingsStore::readSpokenLanguage(), "Nederlands");
    // Large is stored as 1.25. The fallback of 0.0 would fail here, so a missing entry cannot
    // pass.
    EXPECT_EQ (SettingsStore::readDouble ("font_scale", 0.0), 1.25);

    // A click beside the menu dismisses it and changes nothing.
    ASSERT_FALSE (openMenuOf (window, panel.proficiencyButton, "Beginner").isEmpty());
    // The point lies near the panel's lower left corner, since the panel is 240 by 268.
    clickAt (window.toScreen ({ 20, 250 }));
    EXPECT_TRUE (pumpMessagesUntil ([] { return findPopupMenuItem ("Beginner") == nullptr; }));
    // A choice reported late would still change the text, so it gets time to arrive first.
    pumpMessages (20);
    EXPECT_EQ (panel.proficiencyButton.getButtonText(), "Expert  v");

    // TRAINING and "x" by click.
    window.click (panel.trainingButton.getBounds().getCentre());
    // A single click switches training on, with no menu item to pick.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return panel.trainingButton.getButtonText() == "On  v"; }));
    bool closed = false;
    panel.onClose = [&] { closed = true; };
    window.click (panel.closeButton.getBounds().getCentre());
    // Closing has two effects, the callback and the panel hiding itself, and both are required.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return closed && ! panel.isVisible(); }));

    panel.setLookAndFeel (nullptr);
}
