#pragma once

#include "editor/ApiKeyEntry.h"
#include "processor/ApiKeyState.h"
#include "ui/ThemeColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tonvo::editor
{

//==============================================================================
/**
    The settings panel that drops down under the editor's header: one row per setting,
    a caption and a button that shows the current value followed by "  v" and opens a
    menu of the choices; a footer with the product and its version, and an "x" that
    closes it.

    Rows by id: 0 COLOUR MODE, 1 PROFICIENCY, 2 LANGUAGE, 3 CHAT TEXT, 4 AI MODEL (only
    with the user's own model-provider key), 5 TRAINING (a click toggles), 6 SUPPORT
    ("Report a bug").

    The panel stores proficiency, language, chat text size and the training choice
    itself, each saved at once; the colour scheme and the model are stored by whoever
    handles onColourSchemeChanged and onAiModelChanged. Its labels are read once, here;
    the own-key test and "training_optout" are asked again at each use.

    The user's own key is entered, replaced and removed on the key card (ApiKeyEntry),
    which the link at the right of the footer opens over the rows. The own-key test
    asks the module's memory of the key (ApiKeyState), never the keyring; when that
    changes (a key saved or removed here or in another window, or the first read of
    the store at start finishing), the panel follows at once: the model row comes or
    goes, a key that appears brings the stored model into that row as a panel opened
    with it would show, the training row shows its default again, and the panel sets
    its own height to preferredHeight.

    The editor adds it hidden, places it (the height for its rows is preferredHeight)
    and wires the callbacks. Message thread only.
*/
class SettingsPopdown : public juce::Component,
                        private tonvo::processor::ApiKeyState::Listener
{
public:
    /** Reads the labels and the chat text size from the settings, builds the buttons
        and adds all eight as visible children; resized decides which rows show. */
    SettingsPopdown();
    ~SettingsPopdown() override;

    //==============================================================================
    std::function<void (tonvo::ui::TonvoColourScheme)> onColourSchemeChanged; ///< a colour mode was chosen
    std::function<void (juce::String)> onProficiencyChanged;        ///< a proficiency was chosen; its name
    std::function<void (juce::String)> onLanguageChanged;           ///< a language was chosen; its name
    std::function<void (float)> onChatTextScaleChanged;             ///< a chat text size was chosen; the factor
    std::function<void (juce::String)> onAiModelChanged;            ///< a model was chosen; its name
    std::function<void()> onReportBug;                              ///< "Report a bug" was clicked
    std::function<void()> onClose;                                  ///< the panel hid itself

    //==============================================================================
    juce::TextButton colourModeButton;   ///< row 0
    juce::TextButton proficiencyButton;  ///< row 1
    juce::TextButton languageButton;     ///< row 2
    juce::TextButton chatTextButton;     ///< row 3
    juce::TextButton aiModelButton;      ///< row 4
    juce::TextButton trainingButton;     ///< row 5
    juce::TextButton reportBugButton;    ///< row 6, "Report a bug"
    juce::TextButton closeButton;        ///< "x", in surface and textDim as they were at construction

    juce::String colourModeLabel;        ///< the current colour mode's name
    juce::String proficiencyLabel;       ///< the current proficiency
    juce::String languageLabel;          ///< the current answer language
    juce::String chatTextLabel;          ///< the current chat text size's name
    juce::String aiModelLabel;           ///< the model as read at construction (or when an own key appeared), or last chosen

    tonvo::editor::ApiKeyLink keyLink;   ///< at the right of the footer: opens the key card
    tonvo::editor::ApiKeyEntry keyEntry; ///< the key card, over the rows while it shows

    //==============================================================================
    /** Row ids 0..6 in order, without 4 unless the user has an own key (asked now, of
        the module's memory of the key). */
    std::vector<int> getVisibleRows() const;

    /** The height the rows need: 36 per visible row and 16 for the footer. */
    int preferredHeight() const;

    /** The menu of row 0..4 as it opens now: its choices with their item ids, the
        current value ticked, the colour modes' everyday pair set apart by a separator;
        empty for the other rows, and for the model row without an own key. */
    juce::PopupMenu menuOfRow (int rowId) const;

    /** Open the row's menu below its button, at least as wide as it, the current value
        ticked. The model menu does nothing without an own key. */
    void showColourModeMenu();
    void showProficiencyMenu();
    void showLanguageMenu();
    void showChatTextMenu();
    void showAiModelMenu();

    /** The menus' results (item ids of the menus; 0 or less: dismissed, nothing changes). */
    void colourModeChosen (int itemId);
    void proficiencyChosen (int itemId);
    void languageChosen (int itemId);
    void chatTextChosen (int itemId);
    void aiModelChosen (int itemId);

    /** Flips "training_optout" (absent: opted out exactly when the user has an own
        key), saves it and shows it. */
    void toggleTraining();
    /** The training button shows "Off  v" while opted out, else "On  v". */
    void refreshTrainingLabel();

    /** Shows the key card over the rows, with an empty field that has the focus. */
    void showKeyEntry();
    /** Back to the rows; the card's field is emptied. */
    void hideKeyEntry();

    //==============================================================================
    /** Panel fill and outline, the captions of the rows the last layout placed, the
        footer. */
    void paint (juce::Graphics& g) override;
    /** The close button at the top right, the visible rows' buttons, one per 36 px,
        the footer's link and the key card. */
    void resized() override;
    /** Hidden, the panel closes its key card. */
    void visibilityChanged() override;

private:
    juce::TextButton* buttonOfRow (int rowId);
    void showMenu (int rowId, juce::TextButton& target, void (SettingsPopdown::*chosen) (int));
    void hideAndClose();
    void apiKeySummaryChanged() override;

    bool ownKeyShown = false;      // the own-key state the model row last followed

    std::vector<int> placedRows;   // as the last layout placed them, for paint

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPopdown)
};

} // namespace tonvo::editor
