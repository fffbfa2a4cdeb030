#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace tonvo::test
{

//==============================================================================
// Legibility measured on pictures: the contrast ratio of the web's accessibility
// guidelines (1 for equal colours, 21 for black on white), from the pixels a window
// shows, so that a text is judged by what it looks like, whatever colours the code
// meant to use. 3:1 is the guidelines' floor for large text and for the parts of
// controls a user has to see.

/** The relative luminance of a colour (its alpha ignored), 0..1. */
inline double relativeLuminance (juce::Colour colour)
{
    const auto linear = [] (juce::uint8 channel)
    {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };

    return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) + 0.0722 * linear (colour.getBlue());
}

/** The contrast ratio of two colours, 1..21. */
inline double contrastRatio (juce::Colour a, juce::Colour b)
{
    const double la = relativeLuminance (a), lb = relativeLuminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** The highest contrast a pixel of the area has against `background`: that of a
    text's own colour where its glyphs are solid (their edges blend towards the
    background and count less). 1 when the area shows nothing but the background. */
inline double textContrast (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    double best = 1.0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::max (best, contrastRatio (image.getPixelAt (x, y), background));

    return best;
}

} // namespace tonvo::test
