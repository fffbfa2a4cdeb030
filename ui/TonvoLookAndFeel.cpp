/*
 * Draws the plug-in's buttons, labels and rotary sliders and supplies the colours for JUCE's stock
 * widgets. Construction pins the typeface and applies the stored scheme, which also changes the
 * process-wide palette. Colours reach the screen in two ways: the drawing methods read
 * ThemeColours at paint time, while stock widgets use the copies registered by applyColourScheme.
 * A scheme change therefore has to go through applyColourScheme to reach both.
 */
#include "ui/TonvoLookAndFeel.h"

#include "processor/SettingsStore.h"
#include "ui/DefaultTypeface.h"
#include "ui/ThemeColours.h"

namespace tonvo::ui
{

TonvoLookAndFeel::TonvoLookAndFeel()
{
    // Done first, so that the typeface is settled before this look-and-feel can be used to measure
    // text.
    pinDefaultTypeface (*this);
    applyColourScheme (tonvo::processor::SettingsStore::readColourScheme());
}

void TonvoLookAndFeel::applyColourScheme (int scheme)
{
    using namespace ThemeColours;
    // Has to precede the setColour calls, which copy the palette's current values; in the other
    // order the widgets would keep the previous scheme. For a number outside 0 to 3 the palette
    // stays as it is and the same colours are registered again.
    setThemeColours (scheme);

    setColour (juce::ResizableWindow::backgroundColourId, background);
    setColour (juce::Slider::rotarySliderFillColourId, accent);
    setColour (juce::Slider::rotarySliderOutlineColourId, surface);
    setColour (juce::Slider::thumbColourId, accentBright);
    setColour (juce::Slider::trackColourId, accent);
    setColour (juce::Slider::backgroundColourId, surface);
    setColour (juce::Label::textColourId, text);
    setColour (juce::TextButton::buttonColourId, surface);
    setColour (juce::TextButton::buttonOnColourId, accent);
    setColour (juce::TextButton::textColourOffId, textDim);
    setColour (juce::TextButton::textColourOnId, text);
    setColour (juce::TextEditor::backgroundColourId, surface);
    setColour (juce::TextEditor::textColourId, text);
    setColour (juce::TextEditor::outlineColourId, divider);
    setColour (juce::TextEditor::focusedOutlineColourId, accent);
    setColour (juce::ScrollBar::thumbColourId, border);
    setColour (juce::ComboBox::backgroundColourId, surface);
    setColour (juce::ComboBox::textColourId, text);
    setColour (juce::ComboBox::outlineColourId, divider);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent);
    // White in all schemes, as it lies on the accent fill and not on the panel colour.
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));
    setColour (juce::PopupMenu::headerTextColourId, textDim);
    setColour (juce::ToggleButton::textColourId, textDim);
    setColour (juce::ToggleButton::tickColourId, accentBright);
    setColour (juce::ToggleButton::tickDisabledColourId, border);
}

//==============================================================================
void TonvoLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                             bool isHighlighted, bool isDown)
{
    // Inset by 1 px so the outline, centred on the edge, is not clipped. A 58 x 18 button gives 56
    // x 16, and a button under 2 px gives an empty area instead of a negative one.
    const juce::Rectangle<float> area (1.0f, 1.0f, (float) juce::jmax (button.getWidth() - 2, 0),
                                       (float) juce::jmax (button.getHeight() - 2, 0));
    const bool on = button.getToggleState();
    const int ownColourId = on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId;

    // A colour set on the button itself wins, looked up separately for the on and off states.
    // Otherwise the palette is read directly, so the fill follows the current scheme.
    auto fill = button.isColourSpecified (ownColourId) ? backgroundColour
                                                        : (on ? ThemeColours::accent : ThemeColours::surface);
    if (isHighlighted)
        fill = fill.brighter (0.15f);

    // Applied on top of the highlight, so a button pressed under the mouse is first brightened and
    // then darkened.
    if (isDown)
        fill = fill.darker (0.2f);

    g.setColour (fill);
    g.fillRoundedRectangle (area, 4.0f);

    g.setColour (on ? ThemeColours::accentBright : ThemeColours::divider);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

void TonvoLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown)
{
    // This exact text is a marker, never shown as words: such a button gets a three-bar icon
    // instead.
    if (button.getButtonText() != "__settings__")
    {
        LookAndFeel_V4::drawButtonText (g, button, isHighlighted, isDown);
        return;
    }

    auto colour = isHighlighted ? ThemeColours::text : ThemeColours::textDim;

    if (isDown)
        colour = colour.darker (0.2f);

    g.setColour (colour);

    // Half of the 12 px bar width, which centres the bars.
    const float left = (float) button.getWidth() / 2.0f - 6.0f;
    const float middle = (float) button.getHeight() / 2.0f;

    // Each bar is 1.5 px high and centred on its offset; in a button 18 px high the tops are at
    // 4.75, 8.25 and 11.75.
    for (const float offset : { -3.5f, 0.0f, 3.5f })
        g.fillRoundedRectangle (left, middle + offset - 0.75f, 12.0f, 1.5f, 0.75f);
}

juce::Font TonvoLookAndFeel::getLabelFont (juce::Label& label)
{
    // A label 20 px high still gets the small font; 21 px is the first to get 13.
    return juce::Font (label.getHeight() > 20 ? 13.0f : 10.0f, juce::Font::plain);
}

void TonvoLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    // Halves in whole pixels and keeps 4 px free for the 3 px stroke: a 60 x 60 area gives a
    // radius of 26.
    const auto radius = (float) (juce::jmin (width / 2, height / 2) - 4);
    const float centreX = (float) x + (float) width * 0.5f;
    const float centreY = (float) y + (float) height * 0.5f;
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const juce::PathStrokeType arcStroke (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    juce::Path track;
    track.addCentredArc (centreX, centreY, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (ThemeColours::surface);
    g.strokePath (track, arcStroke);

    juce::Path value;
    // Drawn after the full track and on the same radius, so it covers the part up to the current
    // position.
    value.addCentredArc (centreX, centreY, radius, radius, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (ThemeColours::accent);
    g.strokePath (value, arcStroke);

    const float thumb = radius * 0.7f;
    g.setColour (ThemeColours::panel);
    g.fillEllipse (centreX - thumb, centreY - thumb, thumb * 2.0f, thumb * 2.0f);
    g.setColour (ThemeColours::divider);
    g.drawEllipse (centreX - thumb, centreY - thumb, thumb * 2.0f, thumb * 2.0f, 1.0f);

    // Ends the pointer 5 px inside the knob: radius 26 gives a knob of 18.2 and a reach of 13.2.
    const float reach = thumb - 5.0f;
    // Arc angles start at twelve o'clock, while cosine and sine start at three o'clock, hence the
    // quarter turn. Angle 0 becomes -pi/2, which points straight up as y grows downwards.
    const float direction = angle - juce::MathConstants<float>::halfPi;
    g.setColour (ThemeColours::accentBright);
    g.drawLine (centreX, centreY, centreX + reach * std::cos (direction), centreY + reach * std::sin (direction), 2.0f);
}

} // namespace tonvo::ui
