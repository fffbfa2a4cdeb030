/*
 * Checks the settings panel against the settings file: which rows it lays out, what their buttons
 * and menus show, and which choices it stores and which it only reports. A case usually writes
 * settings, builds a Panel and then reads button texts, bounds or rendered pixels; that order
 * matters, because the panel takes its starting state while it is built. Choices are made without
 * opening a menu: menuOfRow() gives the items and the Chosen methods take the id that a click
 * would send. The stored settings, the theme colours and the chat text scale are shared state that
 * outlives a single Panel.
 */
#include "editor/SettingsPopdown.h"
#include "processor/SettingsStore.h"
#include "ui/ThemeColours.h"
#include "ui/TonvoLookAndFeel.h"

#include "tests/editor/TextPixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>

using namespace tonvo::ui;

using tonvo::editor::SettingsPopdown;

using namespace tonvo::test;
using tonvo::processor::SettingsStore;

namespace
{
    /** The panel as the editor shows it: 240 wide, as high as its rows need, in the
        editor's look-and-feel. Built after the case has written its settings. */
    struct Panel
    {
        // Declared before the panel so that it is destroyed after it: members are destroyed in
        // reverse order, and a component must not outlive the look-and-feel it points to.
        TonvoLookAndFeel lookAndFeel;
        SettingsPopdown panel;

        Panel()
        {
            panel.setLookAndFeel (&lookAndFeel);
            // preferredHeight() depends on the stored own key, so a case has to write the key
            // before it builds a Panel.
            panel.setSize (240, panel.preferredHeight());
        }

        ~Panel() { panel.setLookAndFeel (nullptr); }

        juce::TextButton& buttonAt (int position)
        {
            // Finds a button by its place: rows are 36 px apart and a button starts 8 px into its
            // row, so position 4 means y 152. Hidden buttons are skipped, so a button that a
            // layout has hidden is not taken for a row. The close button, at y 2, matches no
            // position. isVisible() asks for the button's own flag, so the panel itself need not
            // be on screen.
            for (auto* child : panel.getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                    if (button->isVisible() && button->getY() == 36 * position + 8)
                        return *button;

            // The ASSERT macros return without a value, which a function returning a reference
            // cannot do. GoogleTest reports the exception as a failure of the case.
            throw std::runtime_error ("no row there");
        }
    };

    struct MenuItem
    {
        int id;
        juce::String text;
        bool ticked;
        bool separator;

        // Lets EXPECT_EQ compare whole menus as vectors, so the order of the items counts as well
        // as their contents.
        bool operator== (const MenuItem&) const = default;
    };

    // GoogleTest finds this by argument-dependent lookup and uses it to print both menus when they
    // differ.
    std::ostream& operator<< (std::ostream& out, const MenuItem& item)
    {
        // The shift operator binds tighter than the conditional, so each branch is a complete
        // chain of output; the inner choice needs its parentheses for the same reason.
        return item.separator ? out << "----" : out << item.id << " " << item.text << (item.ticked ? " (ticked)" : "");
    }

    std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuItem> items;

        // The iterator starts before the first item, so next() has to succeed before getItem() may
        // be called. An empty menu gives an empty vector, and submenus are not entered.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back ({ item.itemID, item.text, item.isTicked, item.isSeparator });
        }

        return items;
    }

    juce::Font captionFont() { return juce::Font (12.0f, juce::Font::plain); }
    juce::Font footerFont() { return juce::Font (10.0f, juce::Font::plain); }

    void writeOwnKey (const char* key)
    {
        // A failed ASSERT leaves only this function: the calling case is marked as failed but runs
        // on.
        ASSERT_TRUE (SettingsStore::writeApiKey (key));
    }
}

//==============================================================================
TEST (SettingsPopdown, RowsFollowTheOwnKeyAtEachLayout)
{
    struct Case
    {
        const char* key;
        std::vector<const char*> captions;
        int height;
    };

    // The heights are 36 px a row plus 16: 6 x 36 + 16 = 232 and 7 x 36 + 16 = 268. The key's
    // prefix counts with its case: "SK-test" gives the same six rows as no key, while
    // "sk-test-XYZ" brings in the model row between chat text and training.
    const Case cases[] = {
        { "", { "COLOUR MODE", "PROFICIENCY", "LANGUAGE", "CHAT TEXT", "TRAINING", "SUPPORT" }, 232 },
        { "SK-test", { "COLOUR MODE", "PROFICIENCY", "LANGUAGE", "CHAT TEXT", "TRAINING", "SUPPORT" }, 232 },
        { "sk-test-XYZ", { "COLOUR MODE", "PROFICIENCY", "LANGUAGE", "CHAT TEXT", "AI MODEL", "TRAINING", "SUPPORT" }, 268 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        writeOwnKey (c.key);
        Panel p;
        // Stops the case on a mismatch, because the footer's place further down is counted from
        // this height.
        ASSERT_EQ (p.panel.getHeight(), c.height);
        EXPECT_EQ (p.panel.getVisibleRows().size(), c.captions.size());

        const auto image = renderComponent (p.panel);
        writeArtefact (image, juce::String ("settings-panel-key-") + (juce::String (c.key).isEmpty() ? "none" : c.key));

        for (int position = 0; position < (int) c.captions.size(); ++position)
        {
            // The seventh row's button, position 6, runs from y 224 to 248 and so ends above the
            // footer's box, which starts at 268 - 18 = 250.
            EXPECT_EQ (p.buttonAt (position).getBounds(), juce::Rectangle<int> (104, 36 * position + 8, 126, 24));
            EXPECT_TRUE (showsText (image, { 10, 36 * position + 12, 90, 14 }, c.captions[(size_t) position], captionFont(),
                                    ThemeColours::textDim, ThemeColours::panel));
        }

        EXPECT_EQ (p.panel.aiModelButton.isVisible(), c.captions.size() == 7);
        EXPECT_EQ (p.panel.closeButton.getBounds(), juce::Rectangle<int> (218, 2, 18, 14));
        // The footer's left half: its right half holds the way to the key card.
        EXPECT_TRUE (showsText (image, { 10, c.height - 18, 220, 12 }, "TONVO v0.8.5", footerFont(), ThemeColours::border,
                                ThemeColours::panel, juce::Justification::centredLeft, 2, { 10, c.height - 18, 110, 12 }));
        EXPECT_EQ (argbAt (image, 0, 100), ThemeColours::divider.getARGB()) << "the outline";
    }

    // A key removed while the panel shows: the model row goes at the next layout, and
    // the captions follow the buttons; the label stays what it was.
    writeOwnKey ("sk-test-XYZ");
    // Differs from the model shown without an own key, so the label checked at the end can tell
    // whether removing the key has reset it.
    ASSERT_TRUE (SettingsStore::write ("ai_model", "gpt-4o"));
    Panel p;
    writeOwnKey ("");
    // Row 4 is gone before any new layout, so the list follows the stored key and not the last
    // resized(). These numbers are fixed row ids, not positions: training is row 5 and stands at
    // position 4 once the model row is hidden.
    EXPECT_EQ (p.panel.getVisibleRows(), (std::vector<int> { 0, 1, 2, 3, 5, 6 }));
    p.panel.resized();
    EXPECT_FALSE (p.panel.aiModelButton.isVisible());
    EXPECT_EQ (&p.buttonAt (4), &p.panel.trainingButton);
    EXPECT_TRUE (showsText (renderComponent (p.panel), { 10, 36 * 4 + 12, 90, 14 }, "TRAINING", captionFont(),
                            ThemeColours::textDim, ThemeColours::panel));
    EXPECT_EQ (p.panel.aiModelLabel, "gpt-4o");
}

TEST (SettingsPopdown, PaintsInTheSchemeOfTheWindow)
{
    for (const auto& [scheme, name] : { std::pair { 0, "dark" }, std::pair { 2, "light" } })
    {
        // Stored as a zero-based index into colourSchemeNames, one less than the id in the colour
        // menu: scheme 2 is "Light", menu id 3. No scheme is applied by hand here, so the colours
        // have to follow from the stored value when the Panel is built.
        ASSERT_TRUE (SettingsStore::write ("colour_scheme", scheme));

        for (const auto* key : { "", "sk-test-XYZ" })
        {
            // The empty key also undoes the own key that the previous scheme's second round left
            // in the settings.
            writeOwnKey (key);
            Panel p;
            const auto image = renderComponent (p.panel);
            writeArtefact (image, juce::String ("settings-panel-") + name + (juce::String (key).isEmpty() ? "" : "-own-key"));

            // A blank spot: left of the close button and above the first caption, whose box starts
            // at y 12.
            EXPECT_EQ (argbAt (image, 60, 4), ThemeColours::panel.getARGB()) << name;
            EXPECT_EQ (p.panel.colourModeButton.getButtonText(), juce::String (colourSchemeNames[(size_t) scheme]) + "  v");
            EXPECT_EQ (p.panel.closeButton.findColour (juce::TextButton::buttonColourId), ThemeColours::surface);
            EXPECT_EQ (p.panel.closeButton.findColour (juce::TextButton::textColourOffId), ThemeColours::textDim);
            EXPECT_TRUE (showsText (image, { 10, 12, 90, 14 }, "COLOUR MODE", captionFont(), ThemeColours::textDim,
                                    ThemeColours::panel));
        }
    }
}

TEST (SettingsPopdown, ChatTextReadsAsTheNearestNamedSize)
{
    // A stored value gets a size's name only when it lies close to it: 1.249 reads as Large, the
    // name of 1.25, but 1.3 is already too far off and reads as Normal. Text that is not a number
    // also ends at Normal.
    const std::pair<const char*, const char*> cases[] = {
        { "1.249", "Large  v" }, { "1.3", "Normal  v" }, { "1.5", "XL  v" }, { "1.25", "Large  v" }, { "1.0", "Normal  v" },
        { "nan", "Normal  v" },
    };

    for (const auto& [stored, shown] : cases)
    {
        ASSERT_TRUE (SettingsStore::write ("font_scale", juce::String (stored)));
        Panel p;
        EXPECT_EQ (p.panel.chatTextButton.getButtonText(), shown) << stored;
    }

    // The last value of the loop was "nan", so this shows that an unusable entry sets the scale
    // itself to 1, not just the button's text.
    EXPECT_FLOAT_EQ (chatTextScale, 1.0f) << "the construction sets the chat text size read";
    ASSERT_TRUE (SettingsStore::write ("font_scale", "1.249"));
    Panel p;
    // Only the button's text is matched to a named size; the scale keeps the stored 1.249 and is
    // not moved to 1.25.
    EXPECT_FLOAT_EQ (chatTextScale, 1.249f);
}

TEST (SettingsPopdown, ColourModeMenuAndChoiceLeaveTheStoringToTheEditor)
{
    Panel p;
    // The ids are not in display order: an id is the scheme's index plus one, so Light comes
    // second but has id 3. Choices must therefore be passed on by id and never by place in the
    // menu.
    EXPECT_EQ (itemsOf (p.panel.menuOfRow (0)), (std::vector<MenuItem> {
        { 1, "Dark", true, false }, { 3, "Light", false, false }, { 0, "", false, true },
        { 2, "High Contrast", false, false }, { 4, "Color-blind", false, false } }));

    std::vector<TonvoColourScheme> chosen;
    p.panel.onColourSchemeChanged = [&] (TonvoColourScheme scheme) { chosen.push_back (scheme); };

    p.panel.colourModeChosen (3);
    EXPECT_EQ (p.panel.colourModeButton.getButtonText(), "Light  v");
    EXPECT_EQ (p.panel.colourModeLabel, "Light");
    // The index here is the place in the list, so [1] is Light and [0] is Dark. Each call to
    // menuOfRow() gives the ticks as they are now.
    EXPECT_TRUE (itemsOf (p.panel.menuOfRow (0))[1].ticked) << "Light is ticked now";
    EXPECT_FALSE (itemsOf (p.panel.menuOfRow (0))[0].ticked);

    p.panel.colourModeChosen (2);
    EXPECT_EQ (p.panel.colourModeButton.getButtonText(), "High Contrast  v");

    // Dismissed menus and ids the menu does not have change nothing.
    for (int id : { 0, -1, 5 })
        p.panel.colourModeChosen (id);

    EXPECT_EQ (chosen, (std::vector<TonvoColourScheme> { TonvoColourScheme::light, TonvoColourScheme::highContrast }));
    EXPECT_EQ (p.panel.colourModeButton.getButtonText(), "High Contrast  v");
    // Holds also when there is no settings file at all, since a missing file reads as an empty
    // string.
    EXPECT_FALSE (SettingsStore::settingsFile().loadFileAsString().contains ("colour_scheme"));
}

TEST (SettingsPopdown, ProficiencyLanguageAndChatTextAreSavedAtOnceAndReported)
{
    // Needs a start without a settings file: the defaults are expected to be ticked, and the file
    // must still be missing after the first few choices.
    Panel p;
    juce::StringArray reported;
    p.panel.onProficiencyChanged = [&] (juce::String name) { reported.add ("skill " + name); };
    p.panel.onLanguageChanged = [&] (juce::String name) { reported.add ("language " + name); };
    p.panel.onChatTextScaleChanged = [&] (float factor) { reported.add ("text " + juce::String (factor, 2)); };

    EXPECT_EQ (itemsOf (p.panel.menuOfRow (1)), (std::vector<MenuItem> {
        { 1, "Beginner", true, false }, { 2, "Intermediate", false, false }, { 3, "Expert", false, false } }));
    EXPECT_EQ (itemsOf (p.panel.menuOfRow (2)), (std::vector<MenuItem> {
        { 1, "English", true, false }, { 2, "Deutsch", false, false }, { 3, "Espanol", false, false },
        { 4, "Nederlands", false, false } }));
    EXPECT_EQ (itemsOf (p.panel.menuOfRow (3)), (std::vector<MenuItem> {
        { 1, "Normal", true, false }, { 2, "Large", false, false }, { 3, "XL", false, false } }));

    // A menu dismissed, and the size the file already has, write nothing.
    p.panel.proficiencyChosen (0);
    p.panel.languageChosen (0);
    p.panel.chatTextChosen (-1);
    EXPECT_TRUE (reported.isEmpty());
    // Choosing the current size writes nothing but is still reported, which is why "text 1.00"
    // heads the list compared at the end.
    p.panel.chatTextChosen (1);
    EXPECT_FALSE (SettingsStore::settingsFile().existsAsFile()) << "nothing was written";

    p.panel.proficiencyChosen (3);
    p.panel.languageChosen (2);
    p.panel.chatTextChosen (3);

    // Each is in the file as soon as it was chosen: a fresh access reads it.
    EXPECT_EQ (SettingsStore::readSkillLevel(), "Expert");
    EXPECT_EQ (SettingsStore::readSpokenLanguage(), "Deutsch");
    // The fallback of 0 makes a missing entry fail the check. An exact comparison works because
    // 1.5 has an exact binary form.
    EXPECT_EQ (SettingsStore::readDouble ("font_scale", 0.0), 1.5);
    EXPECT_FLOAT_EQ (chatTextScale, 1.5f);

    EXPECT_EQ (p.panel.proficiencyButton.getButtonText(), "Expert  v");
    EXPECT_EQ (p.panel.languageButton.getButtonText(), "Deutsch  v");
    EXPECT_EQ (p.panel.chatTextButton.getButtonText(), "XL  v");
    EXPECT_EQ (reported, juce::StringArray ({ "text 1.00", "skill Expert", "language Deutsch", "text 1.50" }));

    // A second panel starts from what was saved.
    Panel second;
    EXPECT_EQ (second.panel.proficiencyButton.getButtonText(), "Expert  v");
    EXPECT_EQ (second.panel.languageButton.getButtonText(), "Deutsch  v");
    EXPECT_EQ (second.panel.chatTextButton.getButtonText(), "XL  v");
}

TEST (SettingsPopdown, TheModelRowAnswersOnlyToAnOwnKeyAndStoresNothing)
{
    {
        // Stored without an own key, so a panel that took the stored model regardless of the key
        // would show "gpt-4o" here.
        ASSERT_TRUE (SettingsStore::write ("ai_model", "gpt-4o"));
        Panel p;
        EXPECT_EQ (p.panel.aiModelButton.getButtonText(), "gpt-5-mini") << "bare, and not the stored model";
        EXPECT_EQ (p.panel.menuOfRow (4).getNumItems(), 0);
        // An open popup menu would count as a modal component, so a count of zero shows that
        // nothing was opened.
        p.panel.showAiModelMenu();
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    writeOwnKey ("sk-test-XYZ");
    Panel p;
    EXPECT_EQ (p.panel.aiModelButton.getButtonText(), "gpt-4o  v");
    EXPECT_EQ (itemsOf (p.panel.menuOfRow (4)), (std::vector<MenuItem> {
        { 1, "gpt-4o", true, false }, { 2, "gpt-5-mini", false, false } }));

    juce::StringArray chosen;
    p.panel.onAiModelChanged = [&] (juce::String model) { chosen.add (model); };
    p.panel.aiModelChosen (0);
    p.panel.aiModelChosen (2);
    EXPECT_EQ (chosen, juce::StringArray ({ "gpt-5-mini" }));
    EXPECT_EQ (p.panel.aiModelButton.getButtonText(), "gpt-5-mini  v");
    // The new model reaches only the callback and the button; the stored entry still holds the old
    // one.
    EXPECT_EQ (SettingsStore::readText ("ai_model"), "gpt-4o") << "the chat stores the model";
}

TEST (SettingsPopdown, TrainingTogglesTheStoredChoice)
{
    {
        Panel p;
        juce::StringArray shown { p.panel.trainingButton.getButtonText() };

        for (int i = 0; i < 2; ++i)
        {
            // Calls the handler directly, because triggerClick() would only post a message and
            // nothing here runs the message loop.
            p.panel.trainingButton.onClick();
            shown.add (p.panel.trainingButton.getButtonText());
        }

        EXPECT_EQ (shown, juce::StringArray ({ "On  v", "Off  v", "On  v" }));
        EXPECT_TRUE (SettingsStore::settingsFile().loadFileAsString().contains ("training_optout"));
        // The stored flag is the reverse of the button: "On" means an opt-out of false. The
        // fallback of true makes a missing entry fail.
        EXPECT_FALSE (SettingsStore::readBool ("training_optout", true));
    }

    // With an own key the user is opted out until they say otherwise.
    writeOwnKey ("sk-test-XYZ");
    // The clicks above stored an explicit choice; it has to go so that the own key alone decides
    // the starting value.
    ASSERT_TRUE (SettingsStore::remove ("training_optout"));
    Panel p;
    EXPECT_EQ (p.panel.trainingButton.getButtonText(), "Off  v");
    p.panel.toggleTraining();
    EXPECT_EQ (p.panel.trainingButton.getButtonText(), "On  v");
    EXPECT_FALSE (SettingsStore::readBool ("training_optout", true));
}

TEST (SettingsPopdown, ReportABugHidesThePanelFirstAndTheCloseButtonCloses)
{
    Panel p;
    // Components start out invisible in JUCE, so without this the handlers would report "hidden"
    // whatever the panel did.
    p.panel.setVisible (true);
    EXPECT_EQ (p.panel.reportBugButton.getButtonText(), "Report a bug");

    juce::StringArray calls;
    // Each handler notes the panel's visibility at the moment it is called, so the list proves
    // both the order of the calls and that the panel was hidden before the first.
    p.panel.onClose = [&] { calls.add (p.panel.isVisible() ? "close, shown" : "close, hidden"); };
    p.panel.onReportBug = [&] { calls.add (p.panel.isVisible() ? "report, shown" : "report, hidden"); };

    p.panel.reportBugButton.onClick();
    EXPECT_EQ (calls, juce::StringArray ({ "close, hidden", "report, hidden" }));

    calls.clear();
    p.panel.setVisible (true);
    p.panel.closeButton.onClick();
    EXPECT_EQ (calls, juce::StringArray ({ "close, hidden" }));

    // Without handlers the panel still hides itself.
    p.panel.onClose = nullptr;
    p.panel.onReportBug = nullptr;
    p.panel.setVisible (true);
    p.panel.reportBugButton.onClick();
    EXPECT_FALSE (p.panel.isVisible());
}
