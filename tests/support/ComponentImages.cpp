/*
 * Paints a component into an image in memory and measures the pixels of such images. The counts
 * and the bounding box first cut their rectangle to the image, then visit its pixels one by one
 * and let isCloseTo() decide each match, so a tolerance means the same in all of them.
 */
#include "tests/support/ComponentImages.h"

#include "tests/support/PluginTestHost.h"

#include <cstdlib>

namespace tonvo::test
{

juce::Image renderComponent (juce::Component& component)
{
    ensureJuceInitialised();

    // At least 1 x 1, so that a component without a size still gives a valid image.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    // False keeps the component's own alpha in the picture.
    component.paintEntireComponent (g, false);
    return image;
}

juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

bool isCloseTo (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // Each channel is judged alone, and the limit itself passes: at tolerance 6, a red of 244
    // matches 250 and 243 does not.
    return std::abs ((int) actual.getAlpha() - (int) expected.getAlpha()) <= tolerance
        && std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
        && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
        && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance;
}

int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    const auto inside = area.getIntersection (image.getBounds());
    int count = 0;

    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            count += isCloseTo (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;

    return count;
}

int countOtherThan (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    const auto inside = area.getIntersection (image.getBounds());
    // Whatever does not match is the rest of the cut rectangle: 30 matches in 10 x 10 pixels leave
    // 70, and a rectangle outside the image gives 0.
    return inside.getWidth() * inside.getHeight() - countColour (image, inside, colour, tolerance);
}

juce::Rectangle<int> boundsOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                                     int tolerance)
{
    const auto inside = area.getIntersection (image.getBounds());
    juce::Rectangle<int> found;
    bool any = false;

    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            if (isCloseTo (image.getPixelAt (x, y), colour, tolerance))
            {
                // A box of one pixel, so the right and bottom edges lie one past the last match:
                // matches at x 2 and 5 give a width of 4.
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                found = any ? found.getUnion (pixel) : pixel;
                any = true;
            }

    return found;
}

juce::Colour blendedOver (juce::Colour below, juce::Colour fill)
{
    // Blending works on premultiplied pixels, while the Colour built at the end takes plain
    // channels, hence the unpremultiply between.
    auto pixel = below.getPixelARGB();
    pixel.blend (fill.getPixelARGB());
    pixel.unpremultiply();
    return juce::Colour (pixel.getRed(), pixel.getGreen(), pixel.getBlue(), pixel.getAlpha());
}

} // namespace tonvo::test
