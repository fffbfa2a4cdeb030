#pragma once

#include "tests/support/PluginTestHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tonvo::test
{

//==============================================================================
// Pictures of components, drawn headless by the framework's own renderer, and the
// pixel checks the GUI suites make on them and on captures of real windows.

/** The component with its children painted into an ARGB image of its size (cleared to
    transparent first), as its window would show it. Starts JUCE when needed. */
juce::Image renderComponent (juce::Component& component);

/** The pixel as 0xAARRGGBB (unpremultiplied). */
juce::uint32 argbAt (const juce::Image& image, int x, int y);

/** True when every channel of the two colours, alpha included, differs by at most
    `tolerance`. */
bool isCloseTo (juce::Colour actual, juce::Colour expected, int tolerance);

/** Pixels in the rectangle (cut to the image) whose colour is within `tolerance` of
    `colour` in every channel: the inside of text and shapes is the colour itself,
    their anti-aliased edges blend and fall out. */
int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6);

/** The pixels in the rectangle that are not within `tolerance` of `colour`. */
int countOtherThan (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6);

/** The bounding box of the pixels within `tolerance` of `colour` in the rectangle;
    empty when there are none. */
juce::Rectangle<int> boundsOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                                     int tolerance = 6);

/** What the framework's renderer makes of a fill in `fill` (translucent) over an
    opaque pixel of `below`: its own premultiplied blend. A full-coverage fill may be
    one step off (it goes through the coverage path), so compare with tolerance 1. */
juce::Colour blendedOver (juce::Colour below, juce::Colour fill);

} // namespace tonvo::test
