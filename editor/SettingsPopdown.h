#pragma once

#include "editor/shared/ThemeColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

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
    only the own-key test and "training_optout" are asked again at each use, so a key
    entered while the panel exists changes its rows at the next layout.

    The editor adds it hidden, places it (the height for its rows is preferredHeight)
    and wires the callbacks. Message thread only.
*/
class SettingsPopdown : public juce::Component
{
public:
    /** Reads the labels and the chat text size from the settings, builds the buttons
        and adds all eight as visible children; resized decides which rows show. */
    SettingsPopdown();
    ~SettingsPopdown() override;

    //==============================================================================
    std::function<void (TonvoColourScheme)> onColourSchemeChanged;  ///< a colour mode was chosen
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
    juce::String aiModelLabel;           ///< the model as read at construction, or last chosen

    //==============================================================================
    /** Row ids 0..6 in order, without 4 unless the user has an own key (asked now). */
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

    //==============================================================================
    /** Panel fill and outline, the captions of the rows the last layout placed, the
        footer. */
    void paint (juce::Graphics& g) override;
    /** The close button at the top right and the visible rows' buttons, one per 36 px. */
    void resized() override;

private:
    juce::TextButton* buttonOfRow (int rowId);
    void showMenu (int rowId, juce::TextButton& target, void (SettingsPopdown::*chosen) (int));
    void hideAndClose();

    std::vector<int> placedRows;   // as the last layout placed them, for paint

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPopdown)
};
