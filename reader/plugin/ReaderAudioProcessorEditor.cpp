/*
 * Turns the processor's current status into a painted card. A timer on the message thread only
 * asks for a repaint; the paint that follows fetches the inputs, has them described as texts and
 * tones, and draws them from top to bottom. The layout works by consumption: each step cuts its
 * strip off one shared rectangle, so the order of the drawing calls is also the order on screen,
 * and the footer gets what remains.
 */
#include "reader/plugin/ReaderAudioProcessorEditor.h"

#include "reader/plugin/ReaderAudioProcessor.h"

namespace
{
    using Tone = tonvo::reader::ReaderStatus::Tone;
    using Colours = ReaderAudioProcessorEditor::Colours;

    juce::Colour colourOf (Tone tone)
    {
        switch (tone)
        {
            case Tone::value:   return juce::Colour (Colours::value);
            case Tone::label:   return juce::Colour (Colours::label);
            case Tone::accent:  return juce::Colour (Colours::accent);
            case Tone::good:    return juce::Colour (Colours::good);
        }

        // Reached only by a value that is none of the enumerators; without a default label above,
        // compilers can warn about a tone that has no case.
        return juce::Colour (Colours::value);
    }

    // The length is passed along because a string_view need not end in a null byte.
    juce::String textOf (std::string_view text)
    {
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }
}

//==============================================================================
ReaderAudioProcessorEditor::ReaderAudioProcessorEditor (ReaderAudioProcessor& processorToShow)
    : AudioProcessorEditor (processorToShow), reader (processorToShow)
{
    // The module carries its own JUCE, which resolves every default-sans font through
    // its default look-and-feel and caches the choice: the card's text measures the
    // same on every machine only with the typeface named there before anything draws.
    // The same Debian font as the main plug-in's (fonts-dejavu-core).
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (typefaceName);

    setSize (360, 200);
    startTimer (125);
}

ReaderAudioProcessorEditor::~ReaderAudioProcessorEditor()
{
    stopTimer();
}

void ReaderAudioProcessorEditor::timerCallback()
{
    repaint();
}

tonvo::reader::ReaderStatus ReaderAudioProcessorEditor::currentStatus() const
{
    return tonvo::reader::ReaderStatus::describe (reader.statusInputs());
}

//==============================================================================
void ReaderAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Taken once per paint, so that the status line, rows and footer all describe the same moment.
    const auto status = currentStatus();

    g.fillAll (juce::Colour (Colours::background));

    // At 360 x 200 the card is 340 x 180 and its content 308 x 152.
    const auto card = getLocalBounds().reduced (10);
    g.setColour (juce::Colour (Colours::card));
    g.fillRoundedRectangle (card.toFloat(), 8.0f);

    // Every height taken from here on is limited to what is left of the card.
    auto content = card.reduced (16, 14);

    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.setColour (juce::Colour (Colours::accent));
    g.drawText (textOf (tonvo::reader::ReaderStatus::title), content.removeFromTop (22), juce::Justification::centredLeft, true);
    content.removeFromTop (6);

    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.setColour (colourOf (status.statusTone));
    g.drawText (textOf (status.status), content.removeFromTop (18), juce::Justification::centredLeft, true);
    content.removeFromTop (8);

    g.setFont (juce::Font (12.0f, juce::Font::plain));

    // Each row shortens `content` by 18 px through the reference it is passed. The title and
    // status strips have used 54 of the 152 px, so n rows and the gap below leave 88 - 18n px for
    // the footer.
    for (const auto& row : status.rows)
        drawStatusRow (g, content, textOf (row.label), textOf (row.value), colourOf (row.tone));

    content.removeFromTop (10);

    g.setFont (juce::Font (11.0f, juce::Font::plain));
    g.setColour (juce::Colour (Colours::label));
    g.drawFittedText (textOf (status.footer), content, juce::Justification::topLeft, 2);
}

void ReaderAudioProcessorEditor::drawStatusRow (juce::Graphics& g, juce::Rectangle<int>& area, const juce::String& label,
                                                const juce::String& value, juce::Colour valueColour) const
{
    // What removeFromLeft() leaves in `row` is the value's area: 308 - 110 = 198 px.
    auto row = area.removeFromTop (18);
    const auto labelArea = row.removeFromLeft (juce::jmin (110, row.getWidth()));

    g.setColour (juce::Colour (Colours::label));
    g.drawText (label, labelArea, juce::Justification::centredLeft, true);

    g.setColour (valueColour);
    g.drawText (value, row, juce::Justification::centredLeft, true);
}
