/*
 * Lays out and draws the consent card from the rows of texts::consentTexts. computeCard measures
 * every row to find the card, and both paint and resized call it afresh, so the text and the
 * button are placed against the same rectangle. paint sets the running position and width, and
 * drawText then depends on them and moves the position down row by row. Pressing the button hides
 * the card and then reports through onAccepted.
 */
#include "chat/ConsentOverlay.h"

#include "chat/ChatTexts.h"
#include "ui/ThemeColours.h"

using namespace tonvo::ui;

namespace texts = tonvo::chat::texts;

namespace tonvo::chat
{

namespace
{
    // Measuring and drawing both build their rows here, so the measured heights match the painted
    // ones. Colour has no effect on the layout, which is why layoutText can pass plain white.
    juce::AttributedString consentRow (const juce::String& text, float fontHeight, bool bold, juce::Colour colour)
    {
        juce::AttributedString row;
        row.append (text, juce::Font (fontHeight, bold ? juce::Font::bold : juce::Font::plain), colour);
        row.setJustification (juce::Justification::topLeft);
        return row;
    }

    juce::Colour colourOfStyle (int style)
    {
        switch (style)
        {
            // Values other than 0 and 2 fall through to the body colour.
            case 0:  return ThemeColours::accent;
            case 2:  return ThemeColours::textDim;
            default: return ThemeColours::text;
        }
    }
}

//==============================================================================
ChatConsentOverlay::ChatConsentOverlay()
    : agreeButton (texts::consentAgree)
{
    // The button only keeps a pointer to the look-and-feel, which this overlay owns.
    agreeButton.setLookAndFeel (&agreeLaf);
    agreeButton.onClick = [this]
    {
        // Hidden first, so the handler runs with the card already out of view. An unset handler is
        // allowed.
        setVisible (false);

        if (onAccepted)
            onAccepted();
    };
    addAndMakeVisible (agreeButton);
}

ChatConsentOverlay::~ChatConsentOverlay()
{
    agreeButton.setLookAndFeel (nullptr);
}

//==============================================================================
float ChatConsentOverlay::layoutText (const juce::String& text, float fontHeight, bool bold, float width)
{
    // A window too small for any text still gets a finite layout.
    juce::TextLayout layout;
    layout.createLayout (consentRow (text, fontHeight, bold, juce::Colours::white), juce::jmax (1.0f, width));
    return layout.getHeight();
}

juce::Rectangle<float> ChatConsentOverlay::computeCard() const
{
    // An overlay 800 px wide gives a 540 px card with 472 px rows; at 400 px it gives 376 and 308.
    // The 68 px are 34 on each side.
    const float width = (float) juce::jmin (getWidth() - 24, 540);
    const float rowsWidth = width - 68.0f;
    float rowsHeight = 26.0f;

    for (const auto& row : texts::consentTexts)
        rowsHeight += layoutText (row.text, row.fontHeight, row.bold != 0, rowsWidth) + row.spaceAfter;

    // The 62 px hold the 34 px button, 18 px below it and 10 px above it.
    const float height = juce::jmin ((float) getHeight() - 24.0f, rowsHeight + 62.0f);
    return { ((float) getWidth() - width) / 2.0f, ((float) getHeight() - height) / 2.0f, width, height };
}

void ChatConsentOverlay::drawText (juce::Graphics& g, const juce::String& text, float fontHeight, juce::Colour colour,
                                   bool bold, float spaceAfter)
{
    juce::TextLayout layout;
    layout.createLayout (consentRow (text, fontHeight, bold, colour), juce::jmax (1.0f, textWidth));
    layout.draw (g, { textPosition.x, textPosition.y, textWidth, layout.getHeight() });
    textPosition.y += layout.getHeight() + spaceAfter;
}

//==============================================================================
void ChatConsentOverlay::paint (juce::Graphics& g)
{
    const auto card = computeCard();
    paintCardLook (g, card, backdropAlpha, true);

    // Reset on every paint; otherwise the rows would carry on below where the last paint stopped.
    textPosition = { card.getX() + 34.0f, card.getY() + 26.0f };
    textWidth = card.getWidth() - 68.0f;

    for (const auto& row : texts::consentTexts)
        drawText (g, row.text, row.fontHeight, colourOfStyle (row.style), row.bold != 0, row.spaceAfter);
}

void ChatConsentOverlay::resized()
{
    const auto card = computeCard();
    // Centres the 220 by 34 button, hence the 110, with its bottom edge 18 px above the card's.
    agreeButton.setBounds ((int) (card.getX() + card.getWidth() / 2.0f) - 110,
                           (int) (card.getY() + card.getHeight() - 18.0f) - 34, 220, 34);
}

} // namespace tonvo::chat
