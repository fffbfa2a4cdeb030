#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tonvo::ui
{

//==============================================================================
/**
    The look-and-feel of the main plug-in's editor and chat panel, each of which owns
    one and installs it on itself so that every child inherits it.

    It maps the process-wide ThemeColours onto the framework's colour ids and draws
    buttons (rounded, in surface or accent, with the three-bar settings icon for the
    text "__settings__"), labels (a 10 or 13 px font by the label's height) and rotary
    sliders in the theme. It keeps no data of its own: every colour it paints with is
    the palette's at paint time, except the colour ids applyColourScheme copied in.
    Message thread only.
*/
class TonvoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Applies the scheme saved in "colour_scheme" (0 when absent, clamped to 0..3)
        and pins the default typeface. */
    TonvoLookAndFeel();

    /** setThemeColours (scheme), then copies the palette into the 27 colour ids that
        the framework's own widgets read. */
    void applyColourScheme (int scheme);

    //==============================================================================
    /** A rounded rectangle inset by 1 px: surface (accent when on) unless the button
        has its own colour for its state, brighter when highlighted, darker when down;
        outlined in divider (accentBright when on). */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;

    /** Three bars for the text "__settings__" (textDim, text when highlighted, darker
        when down); the base drawing for every other text. */
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;

    /** The default typeface, plain, 13 px for a label more than 20 px high, else 10 px;
        the label's own font is not used. */
    juce::Font getLabelFont (juce::Label& label) override;

    /** A surface track arc, an accent value arc, a panel thumb circle and an
        accentBright pointer. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

} // namespace tonvo::ui
