/*
 * Covers the window with a dimmed backdrop and lays out one card on it. paint() and resized() both
 * take the card from cardBounds(), which works from the current size, so card and button move
 * together. Closing just hides the component; title and body stay stored until the next
 * showNotice().
 */
#include "editor/NoticeCardOverlay.h"

#include "ui/ThemeColours.h"

using namespace tonvo::ui;

namespace tonvo::editor
{

NoticeCardOverlay::NoticeCardOverlay()
{
    gotItButton.setColour (juce::TextButton::buttonColourId, ThemeColours::accent);
    gotItButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    gotItButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (gotItButton);

    // The first flag makes the backdrop itself take clicks, the second still lets the button
    // receive its own.
    setInterceptsMouseClicks (true, true);
    setVisible (false);
}

void NoticeCardOverlay::showNotice (juce::String newTitle, juce::String newBody)
{
    gotItButton.setButtonText ("GOT IT");
    gotItButton.setColour (juce::TextButton::buttonColourId, ThemeColours::accent);
    title = std::move (newTitle);
    body = std::move (newBody);

    // Visibility comes first, because toFront() can give keyboard focus only to a component that
    // is showing.
    setVisible (true);
    toFront (true);
    // Showing the card does not change its bounds, so JUCE would not lay out the button by itself.
    resized();
    repaint();
}

juce::Rectangle<float> NoticeCardOverlay::cardBounds() const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    // A 900 x 600 window gives a 430 x 215 card at (235, 192.5); a 400 x 200 window gives 376 x
    // 176 at (12, 12).
    const float cardWidth = juce::jmin (width - 24.0f, 430.0f);
    const float cardHeight = juce::jmin (height - 24.0f, 215.0f);
    return { (width - cardWidth) / 2.0f, (height - cardHeight) / 2.0f, cardWidth, cardHeight };
}

void NoticeCardOverlay::resized()
{
    const auto card = cardBounds();
    const int left = (int) (card.getX() + card.getWidth() / 2.0f) - 60;
    const int top = (int) (card.getBottom() - 16.0f) - 30;
    gotItButton.setBounds (left, top, 120, 30);
}

void NoticeCardOverlay::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::background.withAlpha ((juce::uint8) 217));

    const auto card = cardBounds();
    g.setColour (ThemeColours::panel);
    g.fillRoundedRectangle (card, 10.0f);

    g.setColour (ThemeColours::accent);
    g.fillRoundedRectangle (card.withHeight (3.0f), 2.0f);

    g.setColour (ThemeColours::divider.withAlpha ((juce::uint8) 153));
    g.drawRoundedRectangle (card, 10.0f, 0.75f);

    // The text keeps 26 px free on each side. On a card of 52 px or less nothing remains for it,
    // and painting stops after the outline.
    const float textWidth = juce::jmax (card.getWidth() - 52.0f, 0.0f);

    if (textWidth <= 0.0f)
        return;

    g.setColour (ThemeColours::text);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<float> (card.getX() + 26.0f, card.getY() + 18.0f, textWidth, 20.0f),
                juce::Justification::centredLeft, false);

    juce::AttributedString text;
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (body, juce::Font (12.5f, juce::Font::plain), ThemeColours::textDim);

    juce::TextLayout layout;
    layout.createLayout (text, textWidth);
    // The offset of 48 is the title's 18 px inset and 20 px height plus a 10 px gap.
    layout.draw (g, { card.getX() + 26.0f, card.getY() + 48.0f, textWidth, layout.getHeight() });
}

} // namespace tonvo::editor
