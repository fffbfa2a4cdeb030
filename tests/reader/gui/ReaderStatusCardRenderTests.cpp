#include "reader/plugin/ReaderAudioProcessorEditor.h"

#include "tests/reader/support/ReaderProcessorRig.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

namespace
{
    /** The card drawn into an image, as the host's window would show it. */
    juce::Image render (ReaderAudioProcessor& reader)
    {
        const std::unique_ptr<juce::AudioProcessorEditor> editor (reader.createEditor());
        EXPECT_EQ (editor->getWidth(), 360);
        EXPECT_EQ (editor->getHeight(), 200);

        juce::Image image (juce::Image::ARGB, 360, 200, true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
        return image;
    }

    /** True when a pixel is the colour (text edges blend into the card; a glyph's
        inside is the colour itself, give or take rounding). */
    bool isColour (juce::Colour pixel, juce::uint32 argb)
    {
        const juce::Colour colour (argb);
        return std::abs (pixel.getRed() - colour.getRed()) <= 6
            && std::abs (pixel.getGreen() - colour.getGreen()) <= 6
            && std::abs (pixel.getBlue() - colour.getBlue()) <= 6;
    }

    /** Pixels of the colour in a rectangle of the image. */
    int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += isColour (image.getPixelAt (x, y), argb);

        return count;
    }

    // Hand-written from the card's layout: content from (26, 24), title 22 px + 6,
    // status 18 px + 8, four 18 px rows with 110 px of label.
    const juce::Rectangle<int> titleRow  { 26, 24, 308, 22 };
    const juce::Rectangle<int> statusRow { 26, 52, 308, 18 };
    const juce::Rectangle<int> labels    { 26, 78, 110, 72 };
    const juce::Rectangle<int> values    { 136, 78, 198, 72 };

    constexpr juce::uint32 background = 0xFF11131A;
    constexpr juce::uint32 card       = 0xFF181B24;
    constexpr juce::uint32 valueText  = 0xFFE6E8EF;
    constexpr juce::uint32 labelText  = 0xFF8B90A0;
    constexpr juce::uint32 red        = 0xFFE8384F;
    constexpr juce::uint32 green      = 0xFF3ECF8E;
}

TEST (ReaderStatusCard, AConnectedReaderIsDrawnInTheCardsColours)
{
    tonvo::test::ReaderProcessorRig rig;
    auto& reader = rig.makeReader();
    ASSERT_EQ (reader.getSlot(), 0);
    reader.prepareToPlay (48000.0, 512);
    rig.play (1); // connected once the host runs its audio

    const auto image = render (reader);

    EXPECT_EQ (image.getPixelAt (3, 3).getARGB(), background);
    EXPECT_EQ (image.getPixelAt (356, 196).getARGB(), background);
    EXPECT_EQ (image.getPixelAt (14, 100).getARGB(), card);
    EXPECT_EQ (image.getPixelAt (340, 30).getARGB(), card);
    EXPECT_EQ (image.getPixelAt (11, 11).getARGB(), background) << "the card's corners are rounded";

    EXPECT_GT (countColour (image, titleRow, red), 10) << "TONVO READER";
    EXPECT_GT (countColour (image, statusRow, green), 10) << "Connected";
    EXPECT_EQ (countColour (image, statusRow, red), 0);
    EXPECT_GT (countColour (image, labels, labelText), 10);
    EXPECT_GT (countColour (image, values, valueText), 10);
    EXPECT_EQ (countColour (image, values, red), 0);
}

TEST (ReaderStatusCard, AReaderWithoutTheBlockIsDrawnInRed)
{
    tonvo::test::ensureJuceInitialised();

    // A name no shared-memory object can have: the block is never mapped.
    ReaderAudioProcessor reader ("/TONVO_no/such_block");
    ASSERT_FALSE (reader.getSharedBlock().isMapped());

    const auto image = render (reader);

    EXPECT_GT (countColour (image, statusRow, red), 10) << "Not connected";
    EXPECT_EQ (countColour (image, { 0, 0, 360, 200 }, green), 0);
    EXPECT_GT (countColour (image, values, red), 10) << "Shared memory unavailable";
}

TEST (ReaderStatusCard, DrawsInThePinnedTypeface)
{
    tonvo::test::ensureJuceInitialised();

    // Another face first, so that only the card can bring DejaVu Sans back.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("DejaVu Serif");
    ASSERT_EQ (juce::Font (12.0f).getTypefacePtr()->getName(), "DejaVu Serif");

    ReaderAudioProcessor reader ("/TONVO_no/such_block");
    const std::unique_ptr<juce::AudioProcessorEditor> editor (reader.createEditor());

    EXPECT_EQ (juce::Font (12.0f).getTypefacePtr()->getName(), "DejaVu Sans");
    EXPECT_EQ (juce::Font (16.0f, juce::Font::bold).getTypefacePtr()->getStyle(), "Bold");
}
