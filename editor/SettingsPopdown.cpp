/*
 * Lets the user change the settings through rows of buttons, most of which open a menu. A row id
 * ties caption, button and menu together; a click builds the menu from the current label, and its
 * result arrives later in a handler that updates the label and button and tells the owner through
 * a callback. Whether the user has an own key decides if the AI model row exists, so a key change
 * rebuilds labels, height and layout. The layout step records the placed rows that painting reads,
 * so it has to run before captions can appear.
 */
#include "editor/SettingsPopdown.h"

#include "chat/client/AdviceClientTexts.h"
#include "editor/EditorTexts.h"
#include "processor/SettingsStore.h"
#include "processor/state/SettingsKeys.h"
#include "ui/ThemeSettings.h"

#include <cmath>

using namespace tonvo::ui;

namespace texts = tonvo::editor::texts;
namespace keys = tonvo::processor::settings;

namespace tonvo::editor
{

using tonvo::processor::SettingsStore;

namespace
{
    // Row ids are positions in settingsCaptions, buttonOfRow and menuOfRow; moving a row means
    // changing all of them together with this number.
    constexpr int aiModelRow = 4;
    constexpr int rowPitch = 36;
    // Parallel to chatTextSizeNames: item id - 1 picks from both, so they need the same order and
    // length.
    constexpr std::array<float, 3> chatTextFactors { 1.0f, 1.25f, 1.5f };

    // The colour mode menu lists the two everyday schemes first; item id = scheme + 1.
    constexpr std::array<int, 4> colourMenuOrder { 0, 2, 1, 3 };

    juce::String withMenuMark (const juce::String& label)
    {
        return label + texts::menuMark;
    }

    juce::String chatTextNameOf (float factor)
    {
        // The tolerance accepts a stored scale that is slightly off, such as 1.495. A scale that
        // matches neither size, such as 1.1, gets the first name, while chatTextScale keeps the
        // real value.
        if (std::abs (1.5f - factor) < 0.01f)
            return texts::chatTextSizeNames[2];

        if (std::abs (1.25f - factor) < 0.01f)
            return texts::chatTextSizeNames[1];

        return texts::chatTextSizeNames[0];
    }

    /** The training choice: absent, a user with an own key is opted out (their key, their
        data), everyone else takes part. */
    bool trainingOptedOut()
    {
        // The fallback is worked out on each call, so as long as no choice is stored, a key that
        // comes or goes changes the answer.
        return SettingsStore::readBool (keys::trainingOptOut, hasOwnOpenAIKey());
    }

    template <std::size_t size>
    void addItems (juce::PopupMenu& menu, const std::array<const char*, size>& names, const juce::String& current)
    {
        // Ids start at 1 because a popup menu reports 0 when it is dismissed. The tick goes to the
        // name equal to the current label; a label outside the list ticks nothing.
        for (std::size_t i = 0; i < size; ++i)
            menu.addItem ((int) i + 1, names[i], true, current == names[i]);
    }
}

//==============================================================================
SettingsPopdown::SettingsPopdown()
{
    // Limited before it is used as an index, so a scheme value outside 0..3 cannot read past the
    // names.
    colourModeLabel = colourSchemeNames[(std::size_t) juce::jlimit (0, 3, (int) currentColourScheme)];
    proficiencyLabel = SettingsStore::readText (keys::skillLevel, keys::defaultSkillLevel);
    languageLabel = SettingsStore::readText (keys::spokenLanguage, keys::defaultSpokenLanguage);

    chatTextScale = readFontScale();
    chatTextLabel = chatTextNameOf (chatTextScale);

    const bool ownKey = hasOwnOpenAIKey();
    // Remembered so that apiKeySummaryChanged can tell a key that has just appeared from one that
    // was there already.
    ownKeyShown = ownKey;
    // Without an own key the default model is shown, and a stored choice is left untouched for
    // later.
    aiModelLabel = ownKey ? SettingsStore::readText (keys::aiModel, texts::defaultAiModel) : juce::String (texts::defaultAiModel);

    colourModeButton.setButtonText (withMenuMark (colourModeLabel));
    proficiencyButton.setButtonText (withMenuMark (proficiencyLabel));
    languageButton.setButtonText (withMenuMark (languageLabel));
    chatTextButton.setButtonText (withMenuMark (chatTextLabel));
    aiModelButton.setButtonText (ownKey ? withMenuMark (aiModelLabel) : aiModelLabel);
    reportBugButton.setButtonText (texts::reportBug);
    closeButton.setButtonText (texts::closeMark);
    closeButton.setColour (juce::TextButton::buttonColourId, ThemeColours::surface);
    closeButton.setColour (juce::TextButton::textColourOffId, ThemeColours::textDim);

    colourModeButton.onClick = [this] { showColourModeMenu(); };
    proficiencyButton.onClick = [this] { showProficiencyMenu(); };
    languageButton.onClick = [this] { showLanguageMenu(); };
    chatTextButton.onClick = [this] { showChatTextMenu(); };
    aiModelButton.onClick = [this] { showAiModelMenu(); };
    trainingButton.onClick = [this] { toggleTraining(); };
    reportBugButton.onClick = [this]
    {
        // The panel is hidden and onClose has run before the report opens. onClose must not delete
        // the panel, since onReportBug is still read from it afterwards.
        hideAndClose();

        if (onReportBug)
            onReportBug();
    };
    closeButton.onClick = [this] { hideAndClose(); };

    for (auto* button : { &colourModeButton, &proficiencyButton, &languageButton, &chatTextButton, &aiModelButton,
                          &trainingButton, &reportBugButton, &closeButton })
        addAndMakeVisible (button);

    keyLink.setButtonText (tonvo::editor::ApiKeyEntryModel::linkText (tonvo::processor::ApiKeyState::current()));
    keyLink.onClick = [this] { showKeyEntry(); };
    addAndMakeVisible (keyLink);

    keyEntry.onClose = [this] { hideKeyEntry(); };
    // Added hidden, and after the row buttons so that it covers them when shown.
    addChildComponent (keyEntry);
    closeButton.toFront (false);   // it closes the panel from the key card too

    // Registered once the buttons and the key card are set up, because a notification changes
    // them.
    tonvo::processor::ApiKeyState::addListener (*this);
    refreshTrainingLabel();
}

SettingsPopdown::~SettingsPopdown()
{
    // Unregistered before any member is destroyed, so no notification can reach a half-destroyed
    // panel.
    tonvo::processor::ApiKeyState::removeListener (*this);
}

//==============================================================================
std::vector<int> SettingsPopdown::getVisibleRows() const
{
    const bool ownKey = hasOwnOpenAIKey();
    std::vector<int> rows;

    // The ids are kept when a row drops out: with seven captions and no own key the list is 0, 1,
    // 2, 3, 5, 6.
    for (int row = 0; row < (int) texts::settingsCaptions.size(); ++row)
        if (row != aiModelRow || ownKey)
            rows.push_back (row);

    return rows;
}

int SettingsPopdown::preferredHeight() const
{
    // Seven rows give 268 px, six give 232. The last button ends 4 px above the end of its row, so
    // the extra 16 leave a footer of 20 px.
    return rowPitch * (int) getVisibleRows().size() + 16;
}

juce::TextButton* SettingsPopdown::buttonOfRow (int rowId)
{
    // In row id order. resized() uses the result without a null check, so there must be a button
    // for each caption.
    const std::array<juce::TextButton*, 7> buttons { &colourModeButton, &proficiencyButton, &languageButton,
                                                     &chatTextButton, &aiModelButton, &trainingButton,
                                                     &reportBugButton };
    return juce::isPositiveAndBelow (rowId, (int) buttons.size()) ? buttons[(std::size_t) rowId] : nullptr;
}

//==============================================================================
juce::PopupMenu SettingsPopdown::menuOfRow (int rowId) const
{
    juce::PopupMenu menu;

    switch (rowId)
    {
        case 0:
            for (std::size_t i = 0; i < colourMenuOrder.size(); ++i)
            {
                if (i == 2)
                    menu.addSeparator();

                // The id follows the scheme, not the place in the menu: the second entry is scheme
                // 2 and has id 3.
                const auto scheme = (std::size_t) colourMenuOrder[i];
                menu.addItem ((int) scheme + 1, colourSchemeNames[scheme], true, colourModeLabel == colourSchemeNames[scheme]);
            }
            break;
        case 1: addItems (menu, texts::proficiencyNames, proficiencyLabel); break;
        case 2: addItems (menu, texts::languageNames, languageLabel); break;
        case 3: addItems (menu, texts::chatTextSizeNames, chatTextLabel); break;
        case aiModelRow:
            // Without an own key the menu stays empty, and showMenu opens nothing for an empty
            // menu.
            if (hasOwnOpenAIKey())
                addItems (menu, texts::aiModelNames, aiModelLabel);
            break;
        default: break;
    }

    return menu;
}

void SettingsPopdown::showMenu (int rowId, juce::TextButton& target, void (SettingsPopdown::*chosen) (int))
{
    auto menu = menuOfRow (rowId);

    if (menu.getNumItems() == 0)
        return;

    // A popup menu is no child of the panel, so it does not inherit the panel's look by itself.
    menu.setLookAndFeel (&getLookAndFeel());

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&target)
                             .withMinimumWidth (target.getWidth())
                             .withMaximumNumColumns (1);

    // The call returns at once and the panel may be gone when the user chooses; the SafePointer is
    // then null and the result is dropped.
    menu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<SettingsPopdown> (this), chosen] (int result)
    {
        if (auto* panel = safeThis.getComponent())
            (panel->*chosen) (result);
    });
}

void SettingsPopdown::showColourModeMenu()   { showMenu (0, colourModeButton, &SettingsPopdown::colourModeChosen); }
void SettingsPopdown::showProficiencyMenu()  { showMenu (1, proficiencyButton, &SettingsPopdown::proficiencyChosen); }
void SettingsPopdown::showLanguageMenu()     { showMenu (2, languageButton, &SettingsPopdown::languageChosen); }
void SettingsPopdown::showChatTextMenu()     { showMenu (3, chatTextButton, &SettingsPopdown::chatTextChosen); }
void SettingsPopdown::showAiModelMenu()      { showMenu (aiModelRow, aiModelButton, &SettingsPopdown::aiModelChosen); }

//==============================================================================
void SettingsPopdown::colourModeChosen (int itemId)
{
    // A dismissed menu arrives as 0 and changes nothing; the other handlers start with the same
    // check.
    if (itemId < 1 || itemId > (int) colourSchemeNames.size())
        return;

    const int scheme = itemId - 1;
    colourModeLabel = colourSchemeNames[(std::size_t) scheme];
    colourModeButton.setButtonText (withMenuMark (colourModeLabel));

    // The scheme is not stored here; the callback is what carries it out of the panel.
    if (onColourSchemeChanged)
        onColourSchemeChanged ((TonvoColourScheme) scheme);
}

void SettingsPopdown::proficiencyChosen (int itemId)
{
    if (itemId < 1 || itemId > (int) texts::proficiencyNames.size())
        return;

    proficiencyLabel = texts::proficiencyNames[(std::size_t) itemId - 1];
    proficiencyButton.setButtonText (withMenuMark (proficiencyLabel));
    // Written before the callback, so a listener that reads the store finds the new level.
    SettingsStore::write (keys::skillLevel, proficiencyLabel);

    if (onProficiencyChanged)
        onProficiencyChanged (proficiencyLabel);
}

void SettingsPopdown::languageChosen (int itemId)
{
    if (itemId < 1 || itemId > (int) texts::languageNames.size())
        return;

    languageLabel = texts::languageNames[(std::size_t) itemId - 1];
    languageButton.setButtonText (withMenuMark (languageLabel));
    SettingsStore::write (keys::spokenLanguage, languageLabel);

    if (onLanguageChanged)
        onLanguageChanged (languageLabel);
}

void SettingsPopdown::chatTextChosen (int itemId)
{
    if (itemId < 1 || itemId > (int) texts::chatTextSizeNames.size())
        return;

    chatTextLabel = texts::chatTextSizeNames[(std::size_t) itemId - 1];
    chatTextButton.setButtonText (withMenuMark (chatTextLabel));

    const float factor = chatTextFactors[(std::size_t) itemId - 1];
    chatTextScale = factor;

    // The exact comparison works because 1, 1.25 and 1.5 have exact binary forms in float and
    // double. Choosing the size already in force writes nothing, but the callback below still
    // runs.
    if (SettingsStore::readDouble (keys::fontScale, keys::defaultFontScale) != (double) factor)
        SettingsStore::write (keys::fontScale, (double) factor);

    if (onChatTextScaleChanged)
        onChatTextScaleChanged (factor);
}

void SettingsPopdown::aiModelChosen (int itemId)
{
    if (itemId < 1 || itemId > (int) texts::aiModelNames.size())
        return;

    aiModelLabel = texts::aiModelNames[(std::size_t) itemId - 1];
    aiModelButton.setButtonText (withMenuMark (aiModelLabel));

    // The model is not written here, although the panel reads keys::aiModel when it is built;
    // keeping the choice is up to the receiver.
    if (onAiModelChanged)
        onAiModelChanged (aiModelLabel);
}

void SettingsPopdown::toggleTraining()
{
    // Negates the value in effect, stored or not: with no own key and nothing stored, the first
    // click writes true. From then on the stored choice counts instead of the fallback.
    SettingsStore::write (keys::trainingOptOut, ! trainingOptedOut());
    refreshTrainingLabel();
}

void SettingsPopdown::refreshTrainingLabel()
{
    trainingButton.setButtonText (trainingOptedOut() ? texts::trainingOff : texts::trainingOn);
}

void SettingsPopdown::hideAndClose()
{
    // Hiding triggers visibilityChanged, so an open key card is closed before onClose runs.
    setVisible (false);

    if (onClose)
        onClose();
}

void SettingsPopdown::showKeyEntry()
{
    keyLink.setVisible (false);
    keyEntry.setVisible (true);
    keyEntry.open();
}

void SettingsPopdown::hideKeyEntry()
{
    // Runs on both ways out of the card, its own onClose and the hiding of the panel, so typed
    // text is dropped either way.
    keyEntry.forgetTyped();
    keyEntry.setVisible (false);
    keyLink.setVisible (true);
}

void SettingsPopdown::visibilityChanged()
{
    // isVisible() reports the card's own flag, which stays true when the panel around it is
    // hidden. Closing the card here lets the panel reopen with its rows and link.
    if (! isVisible() && keyEntry.isVisible())
        hideKeyEntry();
}

void SettingsPopdown::apiKeySummaryChanged()
{
    const bool ownKey = hasOwnOpenAIKey();

    // A key that appears while the panel exists: the model row shows what a panel
    // opened with it would (the stored model); one that goes leaves the label.
    if (ownKey && ! ownKeyShown)
        aiModelLabel = SettingsStore::readText (keys::aiModel, texts::defaultAiModel);

    aiModelButton.setButtonText (ownKey ? withMenuMark (aiModelLabel) : aiModelLabel);
    // Updated after the comparison above, which needs the previous state.
    ownKeyShown = ownKey;

    refreshTrainingLabel();
    keyLink.setButtonText (tonvo::editor::ApiKeyEntryModel::linkText (tonvo::processor::ApiKeyState::current()));

    // setSize with a new height calls resized() itself; with the height unchanged it would not,
    // hence the direct call. A panel without bounds has not been placed yet, so its size is left
    // alone.
    if (! getBounds().isEmpty() && getHeight() != preferredHeight())
        setSize (getWidth(), preferredHeight());
    else
        resized();

    repaint();
}

//==============================================================================
void SettingsPopdown::resized()
{
    closeButton.setBounds (getWidth() - 22, 2, 18, 14);

    // All are hidden first, so a row that has dropped out does not leave its button behind.
    for (int row = 0; row < (int) texts::settingsCaptions.size(); ++row)
        buttonOfRow (row)->setVisible (false);

    // Kept for paint(), so that captions and buttons come from the same list even if the key state
    // changes in between.
    placedRows = getVisibleRows();

    for (std::size_t p = 0; p < placedRows.size(); ++p)
    {
        auto* button = buttonOfRow (placedRows[p]);
        // Row p = 2 starts at 80. The left edge of 104 clears the captions, which end at 100, and
        // the width leaves 10 px on the right.
        button->setBounds (104, (int) p * rowPitch + 8, getWidth() - 114, 24);
        button->setVisible (true);
    }

    // The footer's right half; its product line keeps the left.
    const int linkWidth = juce::jmin (keyLink.textWidth(), juce::jmax (0, (getWidth() - 20) / 2));
    // Right-aligned with a 10 px margin: in a panel 300 px wide the link gets its text's width,
    // but at most 140.
    keyLink.setBounds (getWidth() - 10 - linkWidth, getHeight() - 20, linkWidth, 16);
    // Covers the rows but leaves the footer in view. jmax keeps the size from going negative
    // before the panel has bounds.
    keyEntry.setBounds (1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight() - 20));
}

void SettingsPopdown::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.fillAll (ThemeColours::panel);
    g.setColour (ThemeColours::divider);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 1.0f);

    g.setColour (ThemeColours::textDim);
    g.setFont (juce::Font (12.0f, juce::Font::plain));

    for (std::size_t p = 0; p < placedRows.size(); ++p)
        g.drawText (texts::settingsCaptions[(std::size_t) placedRows[p]], 10, (int) p * rowPitch + 12, 90, 14,
                    juce::Justification::centredLeft, true);

    g.setColour (ThemeColours::border);
    g.setFont (juce::Font (10.0f, juce::Font::plain));
    // The line may use the full width; the key link is a child and is painted over its right part.
    g.drawText (juce::String (texts::footerProduct) + tonvo::chat::texts::clientVersion, 10, h - 18, w - 20, 12,
                juce::Justification::centredLeft, true);
}

} // namespace tonvo::editor
