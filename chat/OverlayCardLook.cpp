/*
 * Paints the cards' shared look in layers, each later one over the earlier, and works out a
 * centred card's place. A card hands its rectangle to paintCardLook from its own painting and then
 * draws its text on top. The button look stands apart from the cards and shares only the theme's
 * colours with them.
 */
#include "chat/OverlayCardLook.h"

#include "ui/ThemeColours.h"

using namespace tonvo::ui;

namespace tonvo::chat
{

//==============================================================================
ChatOverlayCard::ChatOverlayCard()
{
    setInterceptsMouseClicks (true, true);
    setVisible (false);
}

void ChatOverlayCard::paintCardLook (juce::Graphics& g, juce::Rectangle<float> card, juce::uint8 backdrop,
                                     bool withShadow) const
{
    g.setColour (ThemeColours::background.withAlpha (backdrop));
    g.fillRect (getLocalBounds());

    if (withShadow)
    {
        // Largest first: each smaller step darkens the part nearer the card once more.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x18));

        // Step n reaches 2n px past each side and 2.5n px below the card, its top 0.5n px lower
        // than the card's: for n = 5 that is 10, 12.5 and 2.5 px.
        for (int n = 5; n >= 1; --n)
        {
            const auto step = (float) n;
            g.fillRoundedRectangle (card.getX() - 2.0f * step, card.getY() + 0.5f * step,
                                    card.getWidth() + 4.0f * step, card.getHeight() + 2.0f * step, 14.0f);
        }
    }

    g.setColour (ThemeColours::panel.withAlpha ((juce::uint8) 0xf7));
    g.fillRoundedRectangle (card, 12.0f);

    // Painted after the panel, which would otherwise cover it; the outline comes last so that it
    // also runs over the strip.
    g.setColour (ThemeColours::accent);
    g.fillRoundedRectangle (card.withHeight (3.0f), 2.0f);

    g.setColour (ThemeColours::divider.withAlpha ((juce::uint8) 0x99));
    g.drawRoundedRectangle (card, 12.0f, 0.75f);
}

juce::Rectangle<float> ChatOverlayCard::centredCardBounds (int maxWidth, int maxHeight) const
{
    // The 24 px are 12 on each side: with maxWidth 480, a 400 px overlay gives width 376 at x =
    // 12, a 1000 px one gives 480 at x = 260.
    const float width = (float) juce::jmin (getWidth() - 24, maxWidth);
    const float height = (float) juce::jmin (getHeight() - 24, maxHeight);
    return { ((float) getWidth() - width) / 2.0f, ((float) getHeight() - height) / 2.0f, width, height };
}

//==============================================================================
void OverlayAccentButtonLaf::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Down is tested first, because a pressed button usually has the mouse over it too.
    const auto fill = shouldDrawButtonAsDown          ? ThemeColours::accentDeep
                      : shouldDrawButtonAsHighlighted ? ThemeColours::accentBright
                                                      : ThemeColours::accent;
    g.setColour (fill);
    g.fillRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (button.getWidth() - 2, 0),
                            (float) juce::jmax (button.getHeight() - 2, 0), 5.0f);
}

void OverlayAccentButtonLaf::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (ThemeColours::background);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

} // namespace tonvo::chat
