/*
 * Checks what TonvoLookAndFeel does to text, colours and drawn controls. Constructing one sets the
 * default typeface and adopts the saved scheme; applyColourScheme() then switches the palette and
 * the colour ids together. The drawing tests render a button or a rotary slider into an image and
 * probe chosen pixels, exactly where a shape covers the pixel fully and with a tolerance where
 * edges blend. The current scheme, the stored settings and JUCE's default font are shared by the
 * process, so the tests set the ones they depend on first.
 */
#include "processor/state/SettingsKeys.h"
#include "processor/SettingsStore.h"
#include "ui/DefaultTypeface.h"
#include "ui/ThemeColours.h"
#include "ui/TonvoLookAndFeel.h"

#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using tonvo::processor::SettingsStore;
using namespace tonvo::test;

namespace
{
    /** A button of the look-and-feel, 80 x 30, in one state, rendered on transparency. */
    struct ButtonPicture
    {
        juce::String text;
        juce::Button::ButtonState state = juce::Button::buttonNormal;
        bool on = false;
        // Colours set on the button itself, as 0xAARRGGBB. Left empty, the button has no colour of
        // its own and the look-and-feel's applies.
        std::optional<juce::uint32> ownOffColour, ownOnColour;

        juce::Image render (TonvoLookAndFeel& lookAndFeel) const
        {
            juce::TextButton button (text);
            button.setLookAndFeel (&lookAndFeel);
            button.setSize (80, 30);
            button.setToggleState (on, juce::dontSendNotification);

            if (ownOffColour)
                button.setColour (juce::TextButton::buttonColourId, juce::Colour (*ownOffColour));

            if (ownOnColour)
                button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (*ownOnColour));

            // The state is forced on the button, so hover and press can be drawn without a window
            // or a pointer.
            button.setState (state);
            auto image = renderComponent (button);
            button.setLookAndFeel (nullptr);
            return image;
        }
    };

    /** The colour of a pixel without its alpha (an edge pixel over transparency keeps
        the outline's colour at partial alpha). */
    juce::uint32 rgbOf (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).withAlpha ((juce::uint8) 0xff).getARGB();
    }

    // The default slack of 2 takes up the rounding that comes from storing a half-transparent
    // pixel premultiplied and dividing its alpha out again.
    bool isNear (juce::uint32 actual, juce::uint32 expected, int tolerance = 2)
    {
        return isCloseTo (juce::Colour (actual), juce::Colour (expected), tolerance);
    }
}

TEST (TonvoLookAndFeel, PinsTheTypefaceThatTextMeasuresWith)
{
    ensureJuceInitialised();

    // Another face first, so that only the look-and-feel can bring DejaVu Sans back.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("DejaVu Serif");
    ASSERT_EQ (juce::Font (14.0f).getTypefacePtr()->getName(), "DejaVu Serif");

    // Construction is the whole action under test. The fonts below are not tied to this object, so
    // they can find DejaVu Sans only through the process-wide default.
    TonvoLookAndFeel lookAndFeel;

    const juce::Font plain (14.0f, juce::Font::plain);
    EXPECT_EQ (plain.getTypefacePtr()->getName(), "DejaVu Sans");
    EXPECT_EQ (plain.getTypefacePtr()->getStyle(), "Regular");

    const juce::Font bold (14.0f, juce::Font::bold);
    EXPECT_EQ (bold.getTypefacePtr()->getName(), "DejaVu Sans");
    EXPECT_EQ (bold.getTypefacePtr()->getStyle(), "Bold");

    // The same widths as the font file itself gives.
    juce::MemoryBlock fontFile;
    ASSERT_TRUE (juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").loadFileAsData (fontFile));
    const auto fromFile = juce::Typeface::createSystemTypefaceFor (fontFile.getData(), fontFile.getSize());
    const auto reference = juce::Font (fromFile).withHeight (14.0f);

    // The widths must match exactly: a substitute face, even one reporting the same name, would
    // give itself away by different advances.
    EXPECT_EQ (plain.getStringWidthFloat ("TONVO"), reference.getStringWidthFloat ("TONVO"));
    EXPECT_EQ (plain.getStringWidthFloat ("Run an analysis"), reference.getStringWidthFloat ("Run an analysis"));
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (14.0f))->getName(), "DejaVu Sans")
        << "the look-and-feel's own default face as well";
}

TEST (TonvoLookAndFeel, AdoptsTheSavedSchemeClamped)
{
    // Each pair holds the stored value and the scheme expected from it. Values are clamped to 0 to
    // 3, so 7 becomes 3 and -2 becomes 0; a void var stands for a missing key, which gives 0.
    const std::pair<juce::var, int> cases[] = {
        { juce::var(), 0 }, { 2, 2 }, { 7, 3 }, { -2, 0 }, { 3, 3 }, { 1, 1 },
    };

    for (const auto& [stored, scheme] : cases)
    {
        if (stored.isVoid())
            SettingsStore::remove (tonvo::processor::settings::colourScheme);
        else
            ASSERT_TRUE (SettingsStore::write (tonvo::processor::settings::colourScheme, stored));

        // Back to Dark before each construction, so that a scheme left by the case before cannot
        // pass for the one the constructor reads.
        setThemeColours (0);
        const TonvoLookAndFeel lookAndFeel;
        EXPECT_EQ (currentColourScheme, scheme) << stored.toString();
    }

    // The Color-blind accent, from "colour_scheme" 7.
    ASSERT_TRUE (SettingsStore::write (tonvo::processor::settings::colourScheme, 7));
    const TonvoLookAndFeel colourBlind;
    // The clamped scheme must reach both places that hold colours: the global palette that drawing
    // code reads and the colour id that JUCE's own components look up.
    EXPECT_EQ (ThemeColours::accent.getARGB(), 0xff1e60c0u);
    EXPECT_EQ (colourBlind.findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xff1e60c0u);
}

TEST (TonvoLookAndFeel, CopiesThePaletteIntoTheFrameworksColourIds)
{
    TonvoLookAndFeel lookAndFeel;
    // One call has two effects: it makes Light the current palette, which the next line checks,
    // and copies the palette's entries into the colour ids, which the table checks.
    lookAndFeel.applyColourScheme (2);
    EXPECT_EQ (currentColourScheme, 2);

    // Light, whose entries all differ from the base look-and-feel's.
    const std::pair<int, juce::uint32> ids[] = {
        { juce::ResizableWindow::backgroundColourId, 0xffffffff },
        { juce::Slider::rotarySliderFillColourId, 0xffbb0020 },
        { juce::Slider::rotarySliderOutlineColourId, 0xffe4e4e4 },
        { juce::Slider::thumbColourId, 0xffdd0030 },
        { juce::Slider::trackColourId, 0xffbb0020 },
        { juce::Slider::backgroundColourId, 0xffe4e4e4 },
        { juce::Label::textColourId, 0xff000000 },
        { juce::TextButton::buttonColourId, 0xffe4e4e4 },
        { juce::TextButton::buttonOnColourId, 0xffbb0020 },
        { juce::TextButton::textColourOffId, 0xff333333 },
        { juce::TextButton::textColourOnId, 0xff000000 },
        { juce::TextEditor::backgroundColourId, 0xffe4e4e4 },
        { juce::TextEditor::textColourId, 0xff000000 },
        { juce::TextEditor::outlineColourId, 0xffaaaaaa },
        { juce::TextEditor::focusedOutlineColourId, 0xffbb0020 },
        { juce::ScrollBar::thumbColourId, 0xff888888 },
        { juce::ComboBox::backgroundColourId, 0xffe4e4e4 },
        { juce::ComboBox::textColourId, 0xff000000 },
        { juce::ComboBox::outlineColourId, 0xffaaaaaa },
        { juce::PopupMenu::backgroundColourId, 0xfff0f0f0 },
        { juce::PopupMenu::textColourId, 0xff000000 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffbb0020 },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
        { juce::PopupMenu::headerTextColourId, 0xff333333 },
        { juce::ToggleButton::textColourId, 0xff333333 },
        { juce::ToggleButton::tickColourId, 0xffdd0030 },
        { juce::ToggleButton::tickDisabledColourId, 0xff888888 },
    };

    for (const auto& [id, argb] : ids)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb) << "colour id 0x" << std::hex << id;

    // High Contrast keeps the menu's highlighted text white too.
    lookAndFeel.applyColourScheme (1);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xffffffffu);
    // This id follows textDim, which is 0xffcccccc in High Contrast. Seeing it here, after
    // 0xff333333 in Light, shows that a second call on the same object replaces the earlier
    // colours.
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::textColourOffId).getARGB(), 0xffccccccu);
}

TEST (TonvoLookAndFeel, LabelFontsFollowTheLabelsHeight)
{
    TonvoLookAndFeel lookAndFeel;
    juce::Label label;
    // Large and bold on purpose: neither the size nor the weight may show up in the font that
    // getLabelFont() returns.
    label.setFont (juce::Font (30.0f, juce::Font::bold));

    // The font height is a step, not a scale. 20 and 21 pin the place where it changes from 10 to
    // 13, while 10 and 200 show that it stays flat on either side.
    const std::pair<int, float> heights[] = { { 10, 10.0f }, { 20, 10.0f }, { 21, 13.0f }, { 200, 13.0f } };

    for (const auto& [labelHeight, fontHeight] : heights)
    {
        label.setSize (100, labelHeight);
        const auto font = lookAndFeel.getLabelFont (label);
        EXPECT_EQ (font.getHeight(), fontHeight) << labelHeight;
        EXPECT_FALSE (font.isBold()) << "the label's own font is not used";
        EXPECT_EQ (font.getTypefacePtr()->getName(), "DejaVu Sans");
    }
}

TEST (TonvoLookAndFeel, ButtonsInTheirStates)
{
    TonvoLookAndFeel lookAndFeel;
    lookAndFeel.applyColourScheme (0);

    struct Case
    {
        const char* what;
        ButtonPicture picture;
        // The fill expected away from the outline, and the outline's own colour with its alpha
        // taken out.
        juce::uint32 inside, edge;
    };

    // The fill at rest is 0xff14161f; under the pointer it lightens to 0xff32343c, and when
    // pressed it lies between the two at 0xff292b32. Switching the button on changes the outline
    // as well as the fill. A colour set on the button replaces the fill of its own toggle state
    // alone: the off colour 0xff204060 has no effect on a button that is on, and the outline keeps
    // the palette's colour in both.
    const Case cases[] = {
        { "off", { {}, juce::Button::buttonNormal }, 0xff14161f, 0xff1e2130 },
        { "highlighted", { {}, juce::Button::buttonOver }, 0xff32343c, 0xff1e2130 },
        { "highlighted and down", { {}, juce::Button::buttonDown }, 0xff292b32, 0xff1e2130 },
        { "on", { {}, juce::Button::buttonNormal, true }, 0xffc01e36, 0xffd92a3f },
        { "own colour, off", { {}, juce::Button::buttonNormal, false, 0xff204060 }, 0xff204060, 0xff1e2130 },
        { "own colour for the other state, on", { {}, juce::Button::buttonNormal, true, 0xff204060 }, 0xffc01e36, 0xffd92a3f },
        { "own on colour, on", { {}, juce::Button::buttonNormal, true, {}, 0xff605040 }, 0xff605040, 0xffd92a3f },
    };

    for (const auto& c : cases)
    {
        const auto image = c.picture.render (lookAndFeel);
        writeArtefact (image, juce::String ("look-and-feel-button-") + c.what);

        // Two points, the centre and one nearer the lower left, show that the fill is flat. The
        // button has no text, so no glyph can cover them and the match can be exact.
        EXPECT_EQ (argbAt (image, 40, 15), c.inside) << c.what;
        EXPECT_EQ (argbAt (image, 10, 20), c.inside) << c.what;

        // The 1 px outline sits on the inset rectangle's edge: half of it over
        // transparency, in its own colour.
        EXPECT_TRUE (isNear (rgbOf (image, 40, 0), c.edge)) << c.what << juce::String::toHexString ((int) argbAt (image, 40, 0));
        EXPECT_TRUE (isNear (rgbOf (image, 0, 15), c.edge)) << c.what;
        EXPECT_TRUE (isNear (rgbOf (image, 79, 15), c.edge)) << c.what;
        EXPECT_TRUE (isNear (rgbOf (image, 40, 29), c.edge)) << c.what;

        // Rounded by 4: the corner of the rectangle stays (nearly) untouched.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << c.what;
        EXPECT_LT (image.getPixelAt (1, 1).getAlpha(), 100) << c.what;
        // Four pixels in from the left edge, halfway down, the outline and the rounding are past
        // and the fill must be fully opaque.
        EXPECT_EQ (image.getPixelAt (4, 15).getAlpha(), 255) << c.what;
    }
}

TEST (TonvoLookAndFeel, TheSettingsButtonDrawsThreeBarsAndNoText)
{
    TonvoLookAndFeel lookAndFeel;
    lookAndFeel.applyColourScheme (0);

    for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver })
    {
        const bool highlighted = state == juce::Button::buttonOver;
        // The text "__settings__" is what selects this drawing. The button is otherwise an
        // ordinary one in the given state, so its fill follows the same highlight rule as above.
        const auto image = ButtonPicture { "__settings__", state }.render (lookAndFeel);
        writeArtefact (image, highlighted ? "look-and-feel-settings-highlighted" : "look-and-feel-settings");

        const auto bars = highlighted ? ThemeColours::text : ThemeColours::textDim;
        const auto fill = highlighted ? juce::Colour (0xff32343cu) : ThemeColours::surface;

        // Bars 12 x 1.5 from x 34, their tops at 10.75, 14.25 and 17.75: rows 11 and
        // 18 hold the outer bars' full-coverage pixels, rows 14 and 15 share the middle
        // one. Their rounded ends blend.
        for (const int row : { 11, 18 })
            EXPECT_EQ (countColour (image, { 35, row, 10, 1 }, bars, 2), 10) << "row " << row << (highlighted ? " highlighted" : "");

        // The middle bar runs from 14.25 to 15.75 and so covers three quarters of row 14 and of
        // row 15. That is why the expected colour is the bar's, mixed a quarter of the way towards
        // the fill.
        for (const int row : { 14, 15 })
        {
            // All 12 columns must differ from the fill, rounded ends included; the exact mix is
            // asked of the ten columns between the ends.
            EXPECT_EQ (countOtherThan (image, { 34, row, 12, 1 }, fill, 0), 12) << "row " << row;
            EXPECT_EQ (countColour (image, { 35, row, 10, 1 }, bars.interpolatedWith (fill, 0.25f), 3), 10) << "row " << row;
        }

        // These rows lie wholly clear of the bars. The first bar ends at 12.25 and the last starts
        // at 17.75, so rows 12 and 17 are partly covered and are left out.
        for (const int row : { 9, 13, 16, 20 })
            EXPECT_EQ (countColour (image, { 34, row, 12, 1 }, fill, 0), 12) << "gap row " << row;

        // Nothing else is drawn inside the button: no text beside or between the bars.
        const auto barArea = juce::Rectangle<int> (34, 10, 12, 10);
        // Three pixels are taken off every side to keep the outline and the rounded corners out of
        // the count. Subtracting the bars leaves a few rectangles around them, each of which must
        // be plain fill.
        juce::RectangleList<int> outside (juce::Rectangle<int> (3, 3, 74, 24));
        outside.subtract (barArea);

        for (const auto& area : outside)
            EXPECT_EQ (countOtherThan (image, area, fill, 0), 0) << (highlighted ? "highlighted" : "normal");

        // The bar colour of the opposite state must not appear anywhere in the picture, which
        // catches a mix-up of text and textDim.
        EXPECT_EQ (countColour (image, { 0, 0, 80, 30 }, highlighted ? ThemeColours::textDim : ThemeColours::text, 8), 0);
    }
}

TEST (TonvoLookAndFeel, RotarySliderArcsThumbAndPointer)
{
    TonvoLookAndFeel lookAndFeel;
    lookAndFeel.applyColourScheme (0);

    // Without a text box the dial has the whole 100 x 100 area, on which the coordinates below
    // rely.
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);
    // Angles run clockwise from 12 o'clock. 1.2 pi is 216 degrees and 2.8 pi is 144 degrees one
    // turn later, a sweep of 288 degrees with its middle at 2 pi, so the value 0.5 points straight
    // up.
    const float start = juce::MathConstants<float>::pi * 1.2f;
    const float end = juce::MathConstants<float>::pi * 2.8f;
    slider.setRotaryParameters (start, end, true);
    slider.setSize (100, 100);

    const auto image = renderComponent (slider);
    slider.setLookAndFeel (nullptr);
    writeArtefact (image, "look-and-feel-rotary-slider");

    // r = 50 - 4 = 46 about (50, 50); points on the arc at an angle from 12 o'clock.
    const auto onArc = [] (float angle, float radius)
    {
        // The cosine is subtracted because y grows downwards in the image.
        return juce::Point<float> (50.0f + radius * std::sin (angle), 50.0f - radius * std::cos (angle)).roundToInt();
    };

    // With the value at 0.5, a quarter of the sweep lies on the filled part and three quarters on
    // the bare track. The angles are 1.6 pi and 2.4 pi, which round to the pixels (6, 36) and (94,
    // 36), mirror images about the centre line.
    const auto valueSide = onArc (start + 0.25f * (end - start), 46.0f);
    const auto trackSide = onArc (start + 0.75f * (end - start), 46.0f);
    EXPECT_TRUE (isNear (argbAt (image, valueSide.x, valueSide.y), ThemeColours::accent.getARGB(), 6));
    EXPECT_TRUE (isNear (argbAt (image, trackSide.x, trackSide.y), ThemeColours::surface.getARGB(), 6));

    // The thumb (radius 32.2) in panel, the pointer from the centre straight up at 0.5.
    EXPECT_EQ (argbAt (image, 65, 60), ThemeColours::panel.getARGB());
    // The slack of 30 leaves room for a pointer pixel that is blended with the thumb beneath it.
    EXPECT_TRUE (isNear (argbAt (image, 50, 35), ThemeColours::accentBright.getARGB(), 30));
    EXPECT_EQ (countColour (image, { 48, 56, 5, 20 }, ThemeColours::accentBright, 30), 0) << "no pointer below the centre";
}
