/*
 * Draws the welcome card and turns clicks into its dismissal. Painting, control layout and the hit
 * test all start from cardBounds(), with fixed offsets from the card's corner, so moving an
 * element can mean changing both paint() and resized(). The start button and a release outside the
 * card both lead to dismiss(), which reports the tick box before hiding the overlay.
 */
#include "chat/WelcomeOverlay.h"

#include "chat/ChatTexts.h"
#include "ui/ThemeColours.h"
#include "ui/ThemeSettings.h"

#include <iterator>

using namespace tonvo::ui;

namespace texts = tonvo::chat::texts;

namespace tonvo::chat
{

//==============================================================================
ChatWelcomeOverlay::ChatWelcomeOverlay()
    : dontShowAgain (texts::dontShowAgain),
      startButton (texts::getStarted),
      logoImage ([] { return getLogoImage(); })
{
    dontShowAgain.setColour (juce::ToggleButton::textColourId, ThemeColours::textDim);
    dontShowAgain.setColour (juce::ToggleButton::tickColourId, ThemeColours::accent);
    dontShowAgain.setColour (juce::ToggleButton::tickDisabledColourId, ThemeColours::border);
    addAndMakeVisible (dontShowAgain);

    // The button refers to startLaf without owning it, so the object must outlive that use; the
    // destructor detaches it first.
    startButton.setLookAndFeel (&startLaf);
    startButton.onClick = [this] { dismiss(); };
    addAndMakeVisible (startButton);
}

ChatWelcomeOverlay::~ChatWelcomeOverlay()
{
    startButton.setLookAndFeel (nullptr);
}

//==============================================================================
void ChatWelcomeOverlay::dismiss()
{
    // The callback may be unset. It must leave this overlay alive, because setVisible() still runs
    // on it afterwards.
    if (onDismiss)
        onDismiss (dontShowAgain.getToggleState());

    setVisible (false);
}

juce::Rectangle<int> ChatWelcomeOverlay::cardBounds() const
{
    // In an 800 x 600 window the corner is (150, 85). In one 400 wide, x becomes -50 and both
    // sides are cut off equally.
    return { (getWidth() - cardWidth) / 2, (getHeight() - cardHeight) / 2, cardWidth, cardHeight };
}

void ChatWelcomeOverlay::mouseUp (const juce::MouseEvent& event)
{
    const auto card = cardBounds();
    const auto x = event.getPosition().x;
    const auto y = event.getPosition().y;
    // Left and top edges belong to the card, right and bottom do not: with the card at x = 150,
    // columns 150 to 649 count as on it and 650 dismisses.
    const bool onCard = x >= card.getX() && x < card.getRight() && y >= card.getY() && y < card.getBottom();

    if (! onCard)
        dismiss();
}

//==============================================================================
void ChatWelcomeOverlay::paint (juce::Graphics& g)
{
    const auto card = cardBounds();
    const auto x = (float) card.getX();
    const auto y = (float) card.getY();
    paintCardLook (g, card.toFloat(), welcomeBackdropAlpha, true);

    // Asked for at each paint, so a changed colour scheme shows its own logo at the next repaint.
    // An unset function gives a null image and so the wordmark.
    const auto logo = logoImage ? logoImage() : juce::Image();

    if (logo.isValid() && logo.getHeight() > 0)
    {
        // Keeps the aspect ratio at a fixed height of 36: a 400 x 100 logo becomes 144 wide and
        // starts at x + 178, centred on the card's middle at x + 250.
        const int width = juce::roundToInt (36.0 * (double) logo.getWidth() / (double) logo.getHeight());
        g.drawImage (logo, juce::Rectangle<float> (x + 250.0f - (float) width / 2.0f, y + 18.0f, (float) width, 36.0f),
                     juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        g.setColour (ThemeColours::text);
        g.setFont (juce::Font (22.0f, juce::Font::bold));
        g.drawText (texts::welcomeWordmark, juce::Rectangle<float> (x, y + 18.0f, 500.0f, 32.0f),
                    juce::Justification::centred, false);
    }

    g.setColour (ThemeColours::textDim);
    g.setFont (juce::Font (11.5f));
    g.drawText (texts::welcomeTagline, juce::Rectangle<float> (x + 28.0f, y + 60.0f, 444.0f, 18.0f),
                juce::Justification::centred, false);

    g.setColour (ThemeColours::accent.withAlpha ((juce::uint8) 0x2e));
    g.fillRect (juce::Rectangle<float> (x + 28.0f, y + 84.0f, 444.0f, 1.0f));

    const int count = (int) std::size (texts::welcomeModeCards);

    for (int i = 0; i < count; ++i)
    {
        const auto& mode = texts::welcomeModeCards[i];
        // Rows are 72 apart, starting at y + 98. A fourth would end at y + 368, just above the
        // controls; a fifth would start at y + 386 and run into them.
        const float row = y + 98.0f + 72.0f * (float) i;

        g.setColour (ThemeColours::accent);
        g.fillEllipse (x + 28.0f, row + 5.0f, 6.0f, 6.0f);

        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawText (mode.title, juce::Rectangle<float> (x + 40.0f, row, 90.0f, 20.0f), juce::Justification::centredLeft,
                    true);

        g.setColour (ThemeColours::textDim);
        g.setFont (juce::Font (12.0f));
        // Wraps to at most three lines and may squeeze the text to 90 percent of its width before
        // cutting it short.
        g.drawFittedText (mode.description, juce::Rectangle<float> (x + 138.0f, row, 334.0f, 54.0f).toNearestInt(),
                          juce::Justification::topLeft, 3, 0.9f);

        if (i < count - 1)
        {
            g.setColour (ThemeColours::divider);
            g.fillRect (juce::Rectangle<float> (x + 38.0f, row + 64.0f, 444.0f, 0.75f));
        }
    }
}

void ChatWelcomeOverlay::resized()
{
    const auto card = cardBounds();
    dontShowAgain.setBounds (card.getX() + 36, card.getY() + 380, 200, 24);
    startButton.setBounds (card.getX() + 370, card.getY() + 378, 106, 30);
}

} // namespace tonvo::chat
