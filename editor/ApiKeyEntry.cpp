/*
 * Runs a card for typing, saving and removing an API key, and draws a small text link. The model
 * decides what the card says and which controls work; refresh and paint each ask card() for this
 * anew, from the shared key state and the typed text, so no second copy can go stale. Saving and
 * removing both go through the shared state's save with the jobs list and end in finished, which
 * is also called directly when the work could not be started.
 */
#include "editor/ApiKeyEntry.h"

#include "ui/ThemeColours.h"

using namespace tonvo::ui;

namespace tonvo::editor
{

namespace
{
    constexpr juce::juce_wchar maskCharacter = 0x2022;
    constexpr int longestField = 512;

    // The dim tone leaves the switch and shares the final return with any value outside the enum,
    // so a colour is always returned.
    juce::Colour colourOf (ApiKeyCard::Tone tone)
    {
        switch (tone)
        {
            case ApiKeyCard::Tone::value:   return ThemeColours::text;
            case ApiKeyCard::Tone::problem: return ThemeColours::bad;
            case ApiKeyCard::Tone::dim:     break;
        }

        return ThemeColours::textDim;
    }
}

//==============================================================================
ApiKeyEntry::ApiKeyEntry()
{
    keyField.setMultiLine (false);
    keyField.setPasswordCharacter (maskCharacter);
    // Limits the length only; no set of allowed characters is given, so the field itself refuses
    // none.
    keyField.setInputRestrictions (longestField);
    keyField.setPopupMenuEnabled (true);
    keyField.setFont (juce::Font (13.0f, juce::Font::plain));
    keyField.onTextChange = [this]
    {
        model.edited();
        refresh();
    };
    keyField.onReturnKey = [this] { saveClicked(); };
    applyFieldColours();

    saveKeyButton.onClick = [this] { saveClicked(); };
    removeKeyButton.onClick = [this] { removeClicked(); };
    backToRowsButton.onClick = [this]
    {
        // The typed key is dropped even when no onClose is set, so leaving the card does not keep
        // it in the field.
        forgetTyped();

        if (onClose)
            onClose();
    };

    for (auto* child : std::initializer_list<juce::Component*> { &keyField, &saveKeyButton, &removeKeyButton, &backToRowsButton })
        addAndMakeVisible (child);

    // Registered after the children are set up, since a notification leads to refresh, which
    // writes to them. The refresh below shows the current state without waiting for a change.
    processor::ApiKeyState::addListener (*this);
    refresh();
}

ApiKeyEntry::~ApiKeyEntry()
{
    // The key state is shared and can outlast this card, so it must not go on notifying a
    // destroyed listener.
    processor::ApiKeyState::removeListener (*this);
}

void ApiKeyEntry::open()
{
    // Both the model and the field are cleared before refresh, because card() reads the two of
    // them.
    model.reset();
    forgetTyped();
    refresh();

    // JUCE expects a component to be on screen before it takes the keyboard focus.
    if (isShowing())
        keyField.grabKeyboardFocus();
}

void ApiKeyEntry::forgetTyped()
{
    keyField.clear();
}

ApiKeyCard ApiKeyEntry::card() const
{
    return model.describe (processor::ApiKeyState::current(), keyField.getText());
}

//==============================================================================
void ApiKeyEntry::apiKeySummaryChanged()
{
    refresh();
}

void ApiKeyEntry::refresh()
{
    const auto shown = card();

    keyField.setTextToShowWhenEmpty (shown.prompt, ThemeColours::textDim);
    keyField.setEnabled (shown.fieldEnabled);
    saveKeyButton.setButtonText (shown.saveText);
    saveKeyButton.setEnabled (shown.saveEnabled);
    removeKeyButton.setButtonText (shown.removeText);
    removeKeyButton.setEnabled (shown.removeEnabled);
    backToRowsButton.setButtonText (shown.backText);
    // Caption, status, message and note are drawn by paint, not held in child components, so they
    // change only with a repaint.
    repaint();
}

void ApiKeyEntry::saveClicked()
{
    const auto key = model.saveRequested (keyField.getText());
    // Refreshed before the key is tested, so whatever the model now reports is shown even when it
    // hands back no key.
    refresh();

    if (! key)
        return;

    // The card may be deleted before the answer arrives; the SafePointer is then null and the
    // answer is ignored. jobs must be set before this point.
    const bool started = processor::ApiKeyState::save (*jobs, *key, [safeThis = juce::Component::SafePointer<ApiKeyEntry> (this)] (bool stored)
    {
        if (auto* entry = safeThis.getComponent())
            entry->finished (stored);
    });

    // A save that never started is reported as failed here, so the model still gets its closing
    // call.
    if (! started)
        finished (false);
}

void ApiKeyEntry::removeClicked()
{
    if (! model.removeRequested (processor::ApiKeyState::current()))
        return;

    refresh();

    // A removal is a save of an empty key and ends in finished in the same way.
    const bool started = processor::ApiKeyState::save (*jobs, {}, [safeThis = juce::Component::SafePointer<ApiKeyEntry> (this)] (bool stored)
    {
        if (auto* entry = safeThis.getComponent())
            entry->finished (stored);
    });

    if (! started)
        finished (false);
}

void ApiKeyEntry::finished (bool stored)
{
    model.finished (stored);

    // After a failure the typed text stays, so the user can try again without retyping it.
    if (stored)
        forgetTyped();

    refresh();

    // Done last, so nothing here touches the card after its owner has reacted to the close.
    if (stored && onClose)
        onClose();
}

//==============================================================================
void ApiKeyEntry::applyFieldColours()
{
    keyField.setColour (juce::TextEditor::backgroundColourId, ThemeColours::surface);
    keyField.setColour (juce::TextEditor::textColourId, ThemeColours::text);
    keyField.setColour (juce::TextEditor::outlineColourId, ThemeColours::divider);
    keyField.setColour (juce::TextEditor::focusedOutlineColourId, ThemeColours::accent);
    // A TextEditor keeps the colour of text it already holds; setting textColourId alone would
    // affect only text added later.
    keyField.applyColourToAllText (ThemeColours::text);
}

// Colours set on the field itself do not follow a theme change, so they are set again; refresh
// renews the prompt's colour and repaints.
void ApiKeyEntry::lookAndFeelChanged()
{
    applyFieldColours();
    refresh();
}

void ApiKeyEntry::resized()
{
    const auto layout = ApiKeyCardLayout::of (getWidth(), getHeight());
    keyField.setBounds (layout.field);
    saveKeyButton.setBounds (layout.save);
    removeKeyButton.setBounds (layout.remove);
    backToRowsButton.setBounds (layout.back);
}

void ApiKeyEntry::paint (juce::Graphics& g)
{
    const auto shown = card();
    // The same layout function as in resized, for the same size, keeps the drawn texts in line
    // with the child components.
    const auto layout = ApiKeyCardLayout::of (getWidth(), getHeight());

    g.fillAll (ThemeColours::panel);

    g.setFont (juce::Font (12.0f, juce::Font::plain));
    g.setColour (ThemeColours::textDim);
    g.drawText (shown.caption, layout.caption, juce::Justification::centredLeft, true);
    g.setColour (colourOf (shown.statusTone));
    g.drawText (shown.status, layout.status, juce::Justification::centredLeft, true);

    g.setFont (juce::Font (10.0f, juce::Font::plain));

    if (shown.message.isNotEmpty())
    {
        g.setColour (colourOf (shown.messageTone));
        g.drawText (shown.message, layout.message, juce::Justification::centredLeft, true);
    }

    g.setColour (ThemeColours::textDim);
    // Allows one line per 12 pixels of height but at least one: 30 pixels give 2 lines, 8 give 1.
    // The scale of 1.0 keeps the text from being squeezed sideways.
    g.drawFittedText (shown.note, layout.note, juce::Justification::topLeft, juce::jmax (1, layout.note.getHeight() / 12), 1.0f);
}

//==============================================================================
ApiKeyLink::ApiKeyLink() : juce::Button ({})
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Used for measuring and for painting alike, so a change of size here keeps textWidth matched to
// what is drawn.
juce::Font ApiKeyLink::font()
{
    return juce::Font (10.0f, juce::Font::plain);
}

int ApiKeyLink::textWidth() const
{
    // The 2 extra pixels leave some slack, as paintButton shortens text that does not fit with an
    // ellipsis.
    return font().getStringWidth (getButtonText()) + 2;
}

void ApiKeyLink::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    auto colour = isHighlighted ? ThemeColours::accentBright : ThemeColours::accent;

    if (isDown)
        colour = colour.darker (0.2f);

    g.setColour (colour);
    g.setFont (font().withStyle (isHighlighted ? juce::Font::underlined : juce::Font::plain));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centredRight, true);
}

} // namespace tonvo::editor
