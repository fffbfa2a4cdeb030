/*
 * Checks the logo that getLogoImage() returns under the current colour scheme: its size, clear
 * corners, brightness and exact pixels. The scheme is process-wide state, so the tests call
 * setThemeColours() before they ask for a logo. One test judges the artwork by its mean
 * brightness; the other runs a separate drawing program and compares the PNG files it writes with
 * the embedded images.
 */
#include "ui/ThemeColours.h"
#include "ui/ThemeSettings.h"

#include "tests/support/ComponentImages.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tonvo::ui;

using namespace tonvo::test;

namespace
{
    /** The mean brightness of the image's opaque pixels, 0 (black) to 1 (white). */
    double meanBrightnessOfArtwork (const juce::Image& image)
    {
        double sum = 0.0;
        int count = 0;

        // A step of 7 in both directions keeps the sampling quick: 3412 x 1637 pixels give 488 x
        // 234 = 114192 samples.
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7)
            {
                const auto pixel = image.getPixelAt (x, y);

                if (pixel.getAlpha() == 255)
                {
                    sum += pixel.getPerceivedBrightness();
                    ++count;
                }
            }

        // Without an opaque sample the result is -1, outside the range of a brightness, instead of
        // a division by zero.
        return count > 0 ? sum / count : -1.0;
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
            return false;

        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);

        // Rows are compared one at a time because a bitmap's line stride can be longer than its
        // pixels, and padding bytes carry no meaning.
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (first.getLinePointer (y), second.getLinePointer (y), (size_t) (a.getWidth() * first.pixelStride)) != 0)
                return false;

        return true;
    }
}

TEST (LogoImage, TheLightSchemeGetsTheDarkArtworkEveryOtherSchemeTheLightOne)
{
    ensureJuceInitialised();

    for (int scheme : { 0, 1, 2, 3 })
    {
        setThemeColours (scheme);
        const auto logo = getLogoImage();
        ASSERT_TRUE (logo.isValid()) << scheme;
        EXPECT_EQ (logo.getWidth(), 3412) << scheme;
        EXPECT_EQ (logo.getHeight(), 1637) << scheme;
        EXPECT_TRUE (logo.hasAlphaChannel());

        for (const auto corner : { juce::Point<int> (0, 0), { 3411, 0 }, { 0, 1636 }, { 3411, 1636 } })
            EXPECT_EQ (logo.getPixelAt (corner.x, corner.y).getAlpha(), 0) << scheme;

        const double brightness = meanBrightnessOfArtwork (logo);

        if (scheme == 2)
            EXPECT_LT (brightness, 0.35) << "dark artwork for a light background";
        else
            EXPECT_GT (brightness, 0.55) << "light artwork for the dark schemes, scheme " << scheme;

        // Decoded once: a second call gives the same pixel data.
        EXPECT_EQ (getLogoImage().getPixelData(), logo.getPixelData()) << scheme;
    }

    // The Light logo is held in its own juce::Image while the scheme changes, so the two artworks
    // can be compared directly.
    setThemeColours (2);
    const auto light = getLogoImage();
    setThemeColours (0);
    EXPECT_FALSE (samePixels (getLogoImage(), light));
}

TEST (LogoImage, TheEmbeddedImagesAreWhatOurDrawingProgramDraws)
{
    ensureJuceInitialised();
    const auto folder = juce::File (TestSandbox::caseFolder().string());
    const auto standard = folder.getChildFile ("standard.png");
    const auto light = folder.getChildFile ("light.png");

    // The asserts stop the test here when the program does not start, runs longer than 60 seconds
    // or reports an error, since the comparisons below need both files.
    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { TONVO_DRAW_LOGOS, standard.getFullPathName(), light.getFullPathName() }));
    ASSERT_TRUE (program.waitForProcessToFinish (60000));
    ASSERT_EQ (program.getExitCode(), 0u);

    setThemeColours (0);
    EXPECT_TRUE (samePixels (juce::ImageFileFormat::loadFrom (standard), getLogoImage()));
    setThemeColours (2);
    EXPECT_TRUE (samePixels (juce::ImageFileFormat::loadFrom (light), getLogoImage()));
}
