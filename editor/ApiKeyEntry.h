#pragma once

#include "editor/ApiKeyEntryModel.h"
#include "platform/BackgroundJobs.h"
#include "processor/ApiKeyState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tonvo::editor
{

//==============================================================================
/**
    The key card of the settings panel: the user's own model-provider key entered,
    replaced or removed. A masked field (pasting works; it never shows the key, and
    nothing can be copied out of it), Save, Remove and Back, a line for what went
    wrong and a note on where the key goes.

    Save and Remove hand the work to the module's memory of the key (ApiKeyState), which
    does it on a job: the window never waits on the keyring. The field empties once a
    save has gone through; the card never shows a stored key but in its masked form.

    It paints the ApiKeyCard its model describes and nothing else. Message thread only.
*/
class ApiKeyEntry final : public juce::Component,
                          private processor::ApiKeyState::Listener
{
public:
    ApiKeyEntry();
    ~ApiKeyEntry() override;

    /** Back was clicked, or a save or removal went through. */
    std::function<void()> onClose;

    /** Ready for a new entry: an empty field with the keyboard focus (when showing),
        no message. */
    void open();

    /** Empties the field (its undo history too). */
    void forgetTyped();

    /** The card as it shows now. */
    ApiKeyCard card() const;

    /** The masked field, and the card's buttons (for the panel's flows and for tests). */
    juce::TextEditor& field() noexcept              { return keyField; }
    juce::TextButton& saveButton() noexcept         { return saveKeyButton; }
    juce::TextButton& removeButton() noexcept       { return removeKeyButton; }
    juce::TextButton& backButton() noexcept         { return backToRowsButton; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void apiKeySummaryChanged() override;
    void refresh();
    void saveClicked();
    void removeClicked();
    void finished (bool stored);
    void applyFieldColours();

    juce::TextEditor keyField;
    juce::TextButton saveKeyButton;
    juce::TextButton removeKeyButton;
    juce::TextButton backToRowsButton;
    ApiKeyEntryModel model;

    // The module's list, which the processor holds too: a save outlives the card.
    std::shared_ptr<platform::BackgroundJobs> jobs { platform::BackgroundJobs::shared() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApiKeyEntry)
};

//==============================================================================
/** A line of text in the accent colour that acts as a button (underlined while the
    pointer is over it): the settings panel's way to the key card. */
class ApiKeyLink final : public juce::Button
{
public:
    ApiKeyLink();

    /** The font of the text. */
    static juce::Font font();

    /** The width the text needs. */
    int textWidth() const;

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;
};

} // namespace tonvo::editor
