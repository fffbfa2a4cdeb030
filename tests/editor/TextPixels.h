#pragma once

#include "tests/support/ComponentImages.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace tonvo::test
{

//==============================================================================
/** Whether the box of a picture shows exactly the text, as the framework draws it in
    that font, colour and justification over a plain background: the text is written
    here by hand, so a wrong word, place, size or colour shows as differing pixels. The
    box (or the part of it compared, when given) must hold nothing but the text on that
    background. */
inline testing::AssertionResult showsText (const juce::Image& actual, juce::Rectangle<int> box, const juce::String& text,
                                           const juce::Font& font, juce::Colour colour, juce::Colour background,
                                           juce::Justification justification = juce::Justification::centredLeft,
                                           int tolerance = 2, juce::Rectangle<int> compared = {})
{
    juce::Image expected (juce::Image::ARGB, actual.getWidth(), actual.getHeight(), true);
    {
        juce::Graphics g (expected);
        g.setColour (background);
        g.fillRect (box);
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, box, justification, false);
    }

    const auto area = (compared.isEmpty() ? box : compared).getIntersection (actual.getBounds());
    int differing = 0;
    juce::Point<int> first;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! isCloseTo (actual.getPixelAt (x, y), expected.getPixelAt (x, y), tolerance))
                if (differing++ == 0)
                    first = { x, y };

    if (countOtherThan (expected, area, background, 0) == 0)
        return testing::AssertionFailure() << "\"" << text << "\" draws nothing in " << box.toString();

    if (differing > 0)
        return testing::AssertionFailure() << differing << " pixels of " << box.toString() << " differ from \"" << text
                                           << "\", the first at " << first.toString() << ": "
                                           << actual.getPixelAt (first.x, first.y).toDisplayString (true) << " for "
                                           << expected.getPixelAt (first.x, first.y).toDisplayString (true);

    return testing::AssertionSuccess();
}

} // namespace tonvo::test
