/*
 * Feeds readers, references or audio into a processor rig and checks what the spectrum view makes
 * of them, in its state and in its rendered pixels. The timer callback is called by hand, so a
 * change in the processor reaches the view at the next tick. At 480 x 340 the Bands plot spans x
 * 12 to 468 and y 54 to 290 in seven equal columns, and the FFT plot x 12 to 440 and y 22 to 312;
 * the helpers and expected values are built on these numbers. Expected colours come from the
 * current theme, so it must match the one the image was rendered in.
 */
#include "editor/SpectrumPopdown.h"
#include "ui/ThemeColours.h"

#include "tests/editor/LiveViewRig.h"
#include "tests/editor/TextPixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tonvo::ui;

using tonvo::editor::BandFindingMark;
using tonvo::editor::SpectrumPopdown;

using namespace tonvo::test;

namespace
{
    using Shares = std::array<float, tonvo::analyzer::NamedBands::numBands>;

    // Each set adds up to 1. The two differ only in the lowest two bands: the kick is strongest in
    // band 0, the bass in band 1.
    const Shares kickShares { 0.6f, 0.2f, 0.1f, 0.05f, 0.03f, 0.01f, 0.01f };
    const Shares bassShares { 0.3f, 0.5f, 0.1f, 0.05f, 0.03f, 0.01f, 0.01f };

    /** The view at 480 x 340 on a rig's processor, ticked by hand. */
    struct View
    {
        // Declared first because the view is built on this rig's processor and uses its
        // look-and-feel: the rig has to be built before the view and destroyed after it.
        LiveViewRig rig;
        SpectrumPopdown view { rig.processor };

        explicit View (int width = 480, int height = 340)
        {
            view.setLookAndFeel (&rig.lookAndFeel);
            view.setSize (width, height);
        }

        ~View() { view.setLookAndFeel (nullptr); }

        juce::Image tick (SpectrumPopdown::View shown = SpectrumPopdown::View::bands)
        {
            // Takes in the processor's current state before the view is chosen and painted. The
            // choice goes through the button's own handler, and a plain tick() therefore switches
            // back to Bands after an FFT picture.
            view.timerCallback();
            (shown == SpectrumPopdown::View::bands ? view.bandsButton : view.fftButton).onClick();
            return renderComponent (view);
        }

        void setReferenceShown (int k, bool shown)
        {
            // The state is set without a notification and the handler then called once by hand, so
            // the view sees exactly one click with the new state already in place.
            view.referenceButtons[(size_t) k].setToggleState (shown, juce::dontSendNotification);
            view.referenceButtons[(size_t) k].onClick();
        }
    };

    juce::Colour over (juce::Colour below, juce::Colour fill)
    {
        return blendedOver (below, fill);
    }

    /** The FFT view's x of a frequency at 480 px. */
    float fftX (float hz)
    {
        // A logarithmic axis from 20 Hz at x 12 to 20 kHz at x 440, a ratio of 1000. For 1 kHz
        // that is 12 + 428 x ln 50 / ln 1000, about 254.4; for 187.5 Hz it is about 150.7.
        return 12.0f + 428.0f * std::log (hz / 20.0f) / std::log (1000.0f);
    }

    /** The mean x of the topmost pixels near a colour in the FFT plot: where a curve
        drawn in it peaks. Negative when there are none. */
    float peakX (const juce::Image& image, juce::Colour colour, int tolerance)
    {
        // Goes down row by row and stops at the first one with a match, so lower parts of the
        // curve have no say.
        for (int y = 22; y < 312; ++y)
        {
            // Averaging gives the middle of a flat peak: matches at x 253, 254 and 255 add up to
            // 762 and give 254.
            int count = 0, sum = 0;

            for (int x = 12; x < 440; ++x)
                if (isCloseTo (image.getPixelAt (x, y), colour, tolerance))
                {
                    ++count;
                    sum += x;
                }

            if (count > 0)
                return (float) sum / (float) count;
        }

        return -1.0f;
    }

    /** A reference curve's stroke over the plot's surface and its own wash. */
    juce::Colour referenceStroke (juce::uint32 argb)
    {
        const juce::Colour colour (argb);
        // Blended in painting order, the faint wash under the curve first and the stroke on top;
        // the other way round the colour would not match.
        return over (over (ThemeColours::surface, colour.withAlpha ((juce::uint8) 15)), colour.withAlpha ((juce::uint8) 166));
    }

    juce::Font legendFont() { return juce::Font (12.0f, juce::Font::plain); }

    /** The topmost row of the FFT plot holding a pixel near a colour: where a curve drawn
        in it peaks. Negative when there is none. */
    int peakRow (const juce::Image& image, juce::Colour colour, int tolerance)
    {
        // Uses the same area as peakX(), but gives the height of the peak, so a curve's shift in
        // level can be measured.
        for (int y = 22; y < 312; ++y)
            for (int x = 12; x < 440; ++x)
                if (isCloseTo (image.getPixelAt (x, y), colour, tolerance))
                    return y;

        return -1;
    }

    /** The brightest row of the Bands plot at x: where the master's mark lies when no
        bar, finding or reference is drawn there. */
    int brightestRow (const juce::Image& image, int x)
    {
        // Starting below any possible brightness makes the first row count as a match, so a row is
        // found even in an evenly dark column.
        int row = -1;
        float most = -1.0f;

        // Starts under the finding tags, which occupy y 58 to 70, so that their text is not taken
        // for the mark. The strict comparison keeps the upper row when two are equally bright.
        for (int y = 71; y < 290; ++y)
            if (const auto brightness = image.getPixelAt (x, y).getPerceivedBrightness(); brightness > most)
            {
                most = brightness;
                row = y;
            }

        return row;
    }
}

//==============================================================================
TEST (SpectrumPopdown, TheBandsViewDrawsReadersMasterMarksAndReferences)
{
    View v;
    v.rig.publishReader (0, "Kick", kickShares);
    v.rig.publishReader (1, "Bass", bassShares);
    ASSERT_TRUE (v.rig.loadReference (0, "ref-1.wav", 60.0, 0.2, 1000.0, 0.3));

    EXPECT_EQ (v.view.view, SpectrumPopdown::View::bands) << "the view it starts in";
    EXPECT_EQ (v.view.closeButton.getBounds(), juce::Rectangle<int> (458, 2, 20, 14));
    // The buttons stand 4 px apart: Bands ends at 410, FFT runs from 414 to 454 and the close
    // button starts at 458. The reference buttons start every 30 px and are 26 wide, which leaves
    // the same gap.
    EXPECT_EQ (v.view.fftButton.getBounds(), juce::Rectangle<int> (414, 2, 40, 14));
    EXPECT_EQ (v.view.bandsButton.getBounds(), juce::Rectangle<int> (368, 2, 42, 14));

    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (v.view.referenceButtons[(size_t) k].getBounds(), juce::Rectangle<int> (170 + 30 * k, 2, 26, 14));

    const auto image = v.tick();
    EXPECT_TRUE (v.view.referenceButtons[0].getToggleState()) << "on, with its reference there";
    writeArtefact (image, "spectrum-bands-readers-reference");
    v.rig.lookAndFeel.applyColourScheme (2);
    writeArtefact (renderComponent (v.view), "spectrum-bands-readers-reference-light");
    // The image checked below was rendered before the switch to the light scheme, so the theme has
    // to be back in scheme 0 before the expected colours are read from it.
    v.rig.lookAndFeel.applyColourScheme (0);

    EXPECT_TRUE (showsText (image, { 8, 4, 150, 12 }, "FREQUENCY MAP", juce::Font (11.0f, juce::Font::plain),
                            ThemeColours::textDim, ThemeColours::panel));

    // The plot runs from y 54 to 290 (Air column, no bar there).
    const auto panel = ThemeColours::panel;
    // Columns are 456 / 7, about 65.1 px wide, so x 430 lies in column 6, which runs from about
    // 403 to 468. The tinted columns that are checked have even numbers, counted from 0.
    const auto evenColumn = over (panel, ThemeColours::text.withAlpha (0.04f));
    EXPECT_EQ (argbAt (image, 430, 53), panel.getARGB());
    EXPECT_TRUE (isCloseTo (image.getPixelAt (430, 54), evenColumn, 1));
    EXPECT_TRUE (isCloseTo (image.getPixelAt (430, 280), evenColumn, 1));
    EXPECT_EQ (argbAt (image, 430, 291), panel.getARGB());

    // The 50 % grid line.
    EXPECT_TRUE (isCloseTo (image.getPixelAt (430, 172), over (evenColumn, ThemeColours::text.withAlpha (0.08f)), 1));
    // Halfway up is 290 - 118 = 172. The row above has the plain column colour, so the line does
    // not spread upwards.
    EXPECT_TRUE (isCloseTo (image.getPixelAt (430, 171), evenColumn, 1));

    // Bars in the channels' colours at 204/255: Kick on the left of each column, Bass right.
    EXPECT_TRUE (isCloseTo (image.getPixelAt (25, 250), over (evenColumn, channelColours[0].withAlpha ((juce::uint8) 204)), 2));
    EXPECT_TRUE (isCloseTo (image.getPixelAt (55, 270), over (evenColumn, channelColours[1].withAlpha ((juce::uint8) 204)), 2));
    // The bass share of 0.3 makes a bar of 0.3 x 236 = 70.8 px with its top near y 219. So y 215
    // must be bare, while y 270 in the check before lies inside the bar.
    EXPECT_TRUE (isCloseTo (image.getPixelAt (55, 215), evenColumn, 1)) << "the Bass bar is 0.3 of the plot high";

    // Reference 1's mark over Sub: dashes of 6 px, gaps of 3, in ffd060.
    const float share = v.rig.referenceShares (0)[0];
    // These limits keep the mark's row between about 171 and 266, well inside the plot and below
    // the top of the Kick bar near y 148.
    ASSERT_GT (share, 0.1f);
    ASSERT_LT (share, 0.5f);
    // For a share of 0.3 this is 290 - 70.8 - 0.75 = 218.45, so row 218 is read.
    const int row = (int) std::lround (290.0f - 236.0f * share - 1.0f + 0.25f);

    for (int x = 12; x < 39; ++x)
    {
        // The pattern repeats every 9 px: x 12 to 17 is a dash, 18 to 20 a gap, and the 27 pixels
        // cover three rounds. The colour test is a loose one for yellow, because the mark lies
        // over whatever is drawn beneath it.
        const bool dash = (x - 12) % 9 < 6;
        const auto pixel = image.getPixelAt (x, row);
        EXPECT_EQ (pixel.getRed() > 150 && pixel.getGreen() > pixel.getBlue(), dash) << "x " << x << ": "
                                                                                      << pixel.toDisplayString (true);
    }

    // Legend: the Readers, the master, the reference.
    const auto legendText = ThemeColours::textDim.brighter (0.1f);
    EXPECT_TRUE (showsText (image, { 22, 318, 78, 14 }, "Kick", legendFont(), legendText, panel));
    EXPECT_TRUE (showsText (image, { 112, 318, 78, 14 }, "Bass", legendFont(), legendText, panel));
    EXPECT_TRUE (showsText (image, { 210, 318, 44, 14 }, "Master", legendFont(), legendText, panel));
    EXPECT_TRUE (showsText (image, { 270, 318, 34, 14 }, "Ref 1", legendFont(), legendText, panel));
    EXPECT_EQ (argbAt (image, 15, 324), channelColours[0].getARGB());
    EXPECT_EQ (argbAt (image, 105, 324), channelColours[1].getARGB());
    // The master's and the reference's samples are translucent, so they are compared after
    // blending with the panel, unlike the opaque channel samples before them.
    EXPECT_TRUE (isCloseTo (image.getPixelAt (198, 324), over (panel, ThemeColours::text.withAlpha ((juce::uint8) 140)), 1));
    EXPECT_TRUE (isCloseTo (image.getPixelAt (256, 324), over (panel, juce::Colour (0xccffd060)), 1));
    EXPECT_EQ (argbAt (image, 260, 324), panel.getARGB()) << "between the two dashes";
}

TEST (SpectrumPopdown, WithoutReadersTheMasterBusRecordMakesNoRowAndTheHintShows)
{
    View v;
    v.rig.playMaster (40, 440.0, 0.5);
    const auto bus = v.rig.processor.getChannelMeasurement (0);
    // Makes sure that the record which must not become a row is really there; otherwise an empty
    // row list would prove nothing.
    ASSERT_TRUE (bus.present);
    ASSERT_EQ (bus.channelName, "Master Bus");

    const auto image = v.tick();
    writeArtefact (image, "spectrum-bands-no-readers");
    EXPECT_TRUE (v.view.getState().rows.empty());
    EXPECT_TRUE (showsText (image, { 0, 316, 480, 14 }, "Place TONVO Reader on channel strips to see per-channel masking",
                            juce::Font (13.0f, juce::Font::plain), juce::Colour (0xff767983), ThemeColours::panel,
                            juce::Justification::centred, 2, { 1, 316, 478, 14 }));

    // Searches the whole Bands plot for the bar colour of each channel, so a bar in an unexpected
    // column would be found too.
    for (const auto& colour : channelColours)
        EXPECT_EQ (countColour (image, { 12, 54, 456, 236 }, colour.withAlpha ((juce::uint8) 204), 40), 0);

    // The master's loud Box band (440 Hz) is hot for the default thresholds.
    const auto& state = v.view.getState();
    EXPECT_FALSE (state.masterSilent);
    // The position of the largest share: index 2 is the Box band, into which the 440 Hz tone
    // falls.
    EXPECT_EQ (std::max_element (state.masterBandShares.begin(), state.masterBandShares.end()) - state.masterBandShares.begin(), 2);
    ASSERT_EQ (state.findingMark (2).kind, BandFindingMark::Kind::hot);
    const auto column = over (ThemeColours::panel, ThemeColours::text.withAlpha (0.04f));
    // Column 2 runs from about x 142 to 207, so this pixel shows the mark's translucent yellow
    // over the column tint.
    EXPECT_TRUE (isCloseTo (image.getPixelAt (160, 200), over (column, juce::Colour (0x22ffe050)), 1));
    // The background is sampled from the image beside the text, so the check does not depend on
    // how the tag's fill is blended.
    EXPECT_TRUE (showsText (image, { 150, 58, 45, 13 }, "hot", juce::Font (9.0f, juce::Font::plain), juce::Colour (0xffffe070),
                            image.getPixelAt (150, 64), juce::Justification::centred, 2, { 150, 58, 45, 12 }));
}

TEST (SpectrumPopdown, TheMasterMarksFollowTheStandalonesMasterAndStayFlatForAStoppedHost)
{
    // The standalone app is handed a play head that never reports playing; a VST3 host
    // whose play head reports stopped stops the measurement. Both hear a kick-like
    // 60 Hz tone with some 3 kHz above it.
    struct Case
    {
        const char* name;
        juce::AudioProcessor::WrapperType wrapper;
        bool marksMove;
    };

    for (const auto& c : { Case { "standalone", juce::AudioProcessor::wrapperType_Standalone, true },
                           Case { "stopped-vst3-host", juce::AudioProcessor::wrapperType_VST3, false } })
    {
        SCOPED_TRACE (c.name);
        // The View helper brings its own rig, so this case builds the parts itself to be able to
        // choose the wrapper type, the one thing that differs between the two rounds.
        ProcessorRig rig (48000.0, 512, true, c.wrapper);
        rig.run (120, 96000, false, [] (long i, int)
        {
            // The index runs over samples, so dividing by the rig's 48000 gives seconds.
            const double t = (double) i / 48000.0;
            return (float) (0.5 * std::sin (2.0 * M_PI * 60.0 * t) + 0.1 * std::sin (2.0 * M_PI * 3000.0 * t));
        });

        TonvoLookAndFeel lookAndFeel;
        SpectrumPopdown view (*rig.processor);
        view.setLookAndFeel (&lookAndFeel);
        view.setSize (480, 340);
        view.timerCallback();
        writeArtefact (renderComponent (view), juce::String ("spectrum-bands-master-") + c.name);
        // Must come before the end of the round, when the view and the look-and-feel are
        // destroyed. The state read below stays in the view and does not depend on it.
        view.setLookAndFeel (nullptr);

        // The master plays loud enough for the view's gate either way: only the take
        // the marks are drawn from differs.
        const auto& state = view.getState();
        EXPECT_FALSE (state.masterSilent);

        if (c.marksMove)
        {
            EXPECT_EQ (std::max_element (state.masterBandShares.begin(), state.masterBandShares.end())
                           - state.masterBandShares.begin(), 0) << "Sub, at full height";
            EXPECT_GT (state.masterBandShares[0], 0.9f);
            EXPECT_GT (state.masterBandShares[4], 0.0f) << "Presence";
        }
        else
        {
            // An exact match with a value-initialised array: for the stopped host each of the
            // seven shares is zero, not merely small.
            EXPECT_EQ (state.masterBandShares, Shares {});
        }
    }
}

TEST (SpectrumPopdown, AnActionableMaskingFindingStacksItsSegmentsAndTag)
{
    TwoReadersRig pump;
    pump.play (40);
    TonvoLookAndFeel lookAndFeel;
    SpectrumPopdown view (pump.processor);
    view.setLookAndFeel (&lookAndFeel);
    view.setSize (480, 340);
    view.timerCallback();

    const auto& state = view.getState();
    // The finding is a precondition: the segment count, colour and tag checked below are taken
    // from its mark.
    ASSERT_TRUE (state.bandMaskingActionable[0]) << "the kick masks the bass in Sub";
    EXPECT_EQ (state.rows.size(), 2u);
    EXPECT_EQ (state.bandMaskingSlots[0], (std::vector<std::int32_t> { 3, 5 }));
    const auto mark = state.findingMark (0);
    ASSERT_EQ (mark.kind, BandFindingMark::Kind::masking);

    const auto image = renderComponent (view);
    writeArtefact (image, "spectrum-bands-masking");

    // Down column x 40: the top line at bottom - n x 59, then n segments of 57 px.
    const juce::Colour c (mark.colour);
    const auto column = over (ThemeColours::panel, ThemeColours::text.withAlpha (0.04f));
    const auto segment = over (column, c.withAlpha (0.22f));
    // A segment takes 59 px, 57 of fill and 2 of gap. Four segments come to 236 px, the full plot,
    // and put the top line at y 54; two would put it at y 172.
    const int top = 290 - mark.segments * 59;
    EXPECT_TRUE (isCloseTo (image.getPixelAt (40, top), over (column, c.withAlpha (0.85f)), 2))
        << image.getPixelAt (40, top).toDisplayString (true);

    int segments = 0;
    bool inSegment = false;

    // Starts below the top line so that its stronger colour is not read as part of a segment.
    for (int y = top + 2; y < 289; ++y)
    {
        // The tag's rows count as filled, because its fill and letters would otherwise split the
        // top segment into several. This matters only with four segments: three start at y 113,
        // below the tag.
        const bool here = isCloseTo (image.getPixelAt (40, y), segment, 2)
                          || (y >= 57 && y < 70);   // the tag covers the top segment there
        // Counts only the step from gap to fill, so a run of matching rows adds one segment
        // however long it is.
        segments += here && ! inSegment ? 1 : 0;
        inSegment = here;
    }

    EXPECT_EQ (segments, mark.segments);

    // The tag: "masking" in the colour brightened, over the tag's dark fill.
    const auto tagBackground = image.getPixelAt (16, 64);
    EXPECT_TRUE (showsText (image, { 16, 58, 53, 13 }, "masking", juce::Font (9.0f, juce::Font::plain), c.brighter (0.35f),
                            tagBackground, juce::Justification::centred, 2, { 18, 58, 49, 12 }));
    // The look-and-feel is a local of this case, so the view has to let go of it before both are
    // destroyed.
    view.setLookAndFeel (nullptr);
}

TEST (SpectrumPopdown, TheFftViewsGridLabelsAndSilentMaster)
{
    View v;
    const auto image = v.tick (SpectrumPopdown::View::fft);
    writeArtefact (image, "spectrum-fft-silent");

    EXPECT_TRUE (showsText (image, { 8, 4, 150, 12 }, "FFT ANALYZER", juce::Font (11.0f, juce::Font::plain),
                            ThemeColours::textDim, ThemeColours::panel));

    const auto surface = ThemeColours::surface;
    // The rounded place of 1 kHz on the logarithmic axis. The two neighbours are checked as bare
    // surface, so the line is a single pixel wide.
    EXPECT_TRUE (isCloseTo (image.getPixelAt (254, 60), over (surface, ThemeColours::divider.withAlpha (0.5f)), 1))
        << "the 1 kHz line";
    EXPECT_EQ (argbAt (image, 253, 60), surface.getARGB());
    EXPECT_EQ (argbAt (image, 255, 60), surface.getARGB());
    // The plot shows 72 dB in 290 px, and -48 dB halfway down at y 167 puts -12 dB at the top. For
    // -42 dB that gives 22 + 30 x 290 / 72 = 142.8, so row 142, where the line is drawn fainter.
    EXPECT_TRUE (isCloseTo (image.getPixelAt (30, 167), over (surface, ThemeColours::divider.withAlpha (0.7f)), 1))
        << "the -48 dB line";
    EXPECT_EQ (argbAt (image, 30, 166), surface.getARGB());
    EXPECT_TRUE (isCloseTo (image.getPixelAt (30, 142), over (surface, ThemeColours::divider.withAlpha (0.35f)), 1))
        << "the -42 dB line";

    const juce::Font labelFont (10.0f, juce::Font::plain);
    // The box is 28 px wide and starts at 240, so its middle is x 254, right under the 1 kHz line.
    EXPECT_TRUE (showsText (image, { 240, 315, 28, 11 }, "1K", labelFont, ThemeColours::textDim, ThemeColours::panel,
                            juce::Justification::centred));
    EXPECT_TRUE (showsText (image, { 444, 136, 34, 11 }, "-42", labelFont, ThemeColours::textDim, ThemeColours::panel));
    EXPECT_TRUE (showsText (image, { 444, 40, 34, 11 }, "-18", labelFont, ThemeColours::textDim, ThemeColours::panel));

    // Silent: the message in place of the curve.
    EXPECT_TRUE (v.view.getState().masterSilent);
    // Counts pixels near the message's colour and asks only for a fair number, so the wording is
    // not checked here.
    EXPECT_GT (countColour (image, { 60, 158, 360, 18 }, ThemeColours::border.brighter (0.5f), 30), 40);
    EXPECT_EQ (countColour (image, { 12, 22, 428, 290 }, ThemeColours::info, 40), 0) << "no master curve";
}

TEST (SpectrumPopdown, AReferenceButtonIsLitOnlyWhileItsReferenceIsThere)
{
    View v;
    ASSERT_TRUE (v.rig.loadReference (0, "ref-1.wav", 60.0, 0.2));

    // The fill beside each button's text, in the look-and-feel's colours.
    const auto fillOf = [] (const juce::Image& image, int k)
    { return image.getPixelAt (170 + 30 * k + 3, 9); };
    // Reads the theme when it is called, so the same check follows the scheme set in each round of
    // the loop. It is not the plain opposite of the dark check: a fill of some third colour fails
    // both.
    const auto lit = [&] (const juce::Image& image, int k)
    { return isCloseTo (fillOf (image, k), ThemeColours::accent, 2); };
    const auto dark = [&] (const juce::Image& image, int k)
    { return isCloseTo (fillOf (image, k), ThemeColours::surface, 2); };

    for (const int scheme : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (scheme);
        // Applied before the tick, so that the image and the expected colours belong to the same
        // scheme.
        v.rig.lookAndFeel.applyColourScheme (scheme);
        const auto image = v.tick();
        writeArtefact (image.getClippedImage ({ 0, 0, 480, 20 }), "spectrum-reference-buttons-one-loaded-" + juce::String (scheme));

        EXPECT_TRUE (lit (image, 0)) << fillOf (image, 0).toDisplayString (true);
        EXPECT_TRUE (dark (image, 1) && dark (image, 2)) << "no reference in slots 2 and 3";
        EXPECT_TRUE (v.view.referenceButtons[0].isEnabled());
        EXPECT_FALSE (v.view.referenceButtons[1].isEnabled() || v.view.referenceButtons[2].isEnabled());
        EXPECT_FALSE (v.view.referenceButtons[1].getToggleState() || v.view.referenceButtons[2].getToggleState());
    }

    v.rig.lookAndFeel.applyColourScheme (0);

    // A second reference lights R2; switched off by the user it stays off, through a
    // clear and a new load in its slot.
    ASSERT_TRUE (v.rig.loadReference (1, "ref-2.wav", 6000.0, 0.2));
    EXPECT_TRUE (lit (v.tick(), 1));
    v.setReferenceShown (1, false);
    EXPECT_TRUE (dark (v.tick(), 1));
    v.rig.processor.clearReference (1);
    // The button follows the processor only at a tick, so one is needed after the clear before its
    // enabled state is read.
    v.tick();
    EXPECT_FALSE (v.view.referenceButtons[1].isEnabled());
    ASSERT_TRUE (v.rig.loadReference (1, "ref-2b.wav", 6000.0, 0.2));
    EXPECT_TRUE (dark (v.tick(), 1)) << "the user's choice holds";
    EXPECT_TRUE (v.view.referenceButtons[1].isEnabled());

    // Cleared while shown: unlit at once; loaded again, lit again.
    v.rig.processor.clearReference (0);
    // This slot was never switched off by hand, so clearing it must not count as the user's
    // choice: the load that follows lights the button again without a click.
    EXPECT_TRUE (dark (v.tick(), 0));
    ASSERT_TRUE (v.rig.loadReference (0, "ref-1b.wav", 60.0, 0.2));
    EXPECT_TRUE (lit (v.tick(), 0));
}

TEST (SpectrumPopdown, ASineThroughTheProcessorPeaksAtItsFrequency)
{
    View v;
    v.rig.playMaster (40, 1000.0, 0.5);
    const auto image = v.tick (SpectrumPopdown::View::fft);
    writeArtefact (image, "spectrum-fft-1khz");

    EXPECT_FALSE (v.view.getState().masterSilent);
    EXPECT_EQ (countColour (image, { 60, 158, 360, 18 }, ThemeColours::border.brighter (0.5f), 10), 0) << "no message";
    // The axis puts 1 kHz at about 254.4, so one pixel of tolerance covers rounding and the width
    // of the peak.
    EXPECT_NEAR (peakX (image, ThemeColours::info, 60), 254.0f, 1.0f);

    // The held curve decays once the master goes silent, and the message takes its place.
    v.rig.playMaster (8, 0.0, 0.0);
    // A single tick after the silent audio has to be enough to take the curve away.
    const auto silent = v.tick (SpectrumPopdown::View::fft);
    EXPECT_EQ (countColour (silent, { 12, 22, 428, 290 }, ThemeColours::info, 40), 0);
}

TEST (SpectrumPopdown, AReferenceCurveIsShownAtTheMastersLoudness)
{
    View v;
    ASSERT_TRUE (v.rig.loadReference (0, "quiet.wav", 187.5, 0.05));
    // The colour of the first reference's curve in the FFT view; its mark in the Bands view uses a
    // different one.
    const auto stroke = referenceStroke (0xffe8b84a);

    // A silent master has no loudness to match: the curve at its own level.
    const int ownPeak = peakRow (v.tick (SpectrumPopdown::View::fft), stroke, 20);

    // A master 20 dB louder at 1 kHz lifts the curve by the loudness difference, 290 px
    // of plot for 72 dB.
    v.rig.playMaster (200, 1000.0, 0.5);
    const auto image = v.tick (SpectrumPopdown::View::fft);
    writeArtefact (image, "spectrum-fft-reference-at-master-loudness");
    // The expected lift is the difference between the two measured loudness values, not the
    // difference between the peaks.
    const float gainDb = v.view.getState().masterIntegratedLufs - v.view.getState().referenceLoudness[0];
    ASSERT_GT (v.view.getState().referenceLoudness[0], -69.0f);
    // At 290 / 72, about 4.03 px for a decibel, more than 10 dB means a shift of over 40 px, far
    // beyond the tolerance of the last check.
    ASSERT_GT (gainDb, 10.0f);
    // A peak pushed to the plot's upper edge could not show its full lift, so the expected row has
    // to stay clear of y 22.
    ASSERT_GT (ownPeak - gainDb * 290.0f / 72.0f, 26.0f) << "the lifted peak stays below the plot's top";
    // Rows count downwards, so a lifted curve has the smaller row and the difference is positive:
    // 15 dB would give about 60 px.
    EXPECT_NEAR ((float) (ownPeak - peakRow (image, stroke, 20)), gainDb * 290.0f / 72.0f, 1.5f);
}

TEST (SpectrumPopdown, TheMasterMarksStandAtTheSquareRootOfTheirShareOfTheStrongest)
{
    View v;

    // A strong 1 kHz (Mid) and a weaker 6.5 kHz (Harsh) through the master.
    auto& rig = v.rig.link.rig;
    // Goes on from the sample position the rig has reached, and the tone takes its time from the
    // rig's own sample rate.
    rig.run (60, rig.samplesProcessed, true, [&rig] (long i, int)
    {
        const double t = (double) i / rig.sampleRate;
        return (float) (0.5 * std::sin (2.0 * M_PI * 1000.0 * t) + 0.25 * std::sin (2.0 * M_PI * 6500.0 * t));
    });
    const auto image = v.tick();
    writeArtefact (image, "spectrum-bands-master-marks");

    const auto& shares = v.view.getState().masterBandShares;
    const float strongest = *std::max_element (shares.begin(), shares.end());
    const float harsh = shares[5];
    ASSERT_GT (harsh, 0.05f);
    // Stays low because brightestRow() needs a column without a finding drawn in it.
    ASSERT_LT (harsh, 0.35f) << "no hot mark in the Harsh column";
    // Keeps the square root well apart from a plain ratio: a ratio of 0.25 puts the mark at half
    // height, y 171, where a linear scale would put it at 230.
    ASSERT_LT (harsh / strongest, 0.5f);

    // Harsh is column 5 of 65.1 px from x 12: the mark fills 2 px from bottom - 236 m - 1.
    const float expected = 290.0f - 236.0f * std::sqrt (harsh / strongest) - 1.0f;
    // Reads x 370, the middle of column 5, which runs from about 338 to 403. The tolerance covers
    // both rows of the 2 px mark.
    EXPECT_NEAR ((float) brightestRow (image, 12 + (int) (5.5f * 456.0f / 7.0f)), expected, 1.5f);
}

TEST (SpectrumPopdown, ReferenceButtonsSwitchOnlyTheFftCurves)
{
    View v;
    ASSERT_TRUE (v.rig.loadReference (0, "low.wav", 187.5, 0.5));
    ASSERT_TRUE (v.rig.loadReference (1, "high.wav", 6000.0, 0.5));

    auto fft = v.tick (SpectrumPopdown::View::fft);
    writeArtefact (fft, "spectrum-fft-references");
    const auto firstStroke = referenceStroke (0xffe8b84a), secondStroke = referenceStroke (0xff4ec96b);
    // The two tones lie far apart on the axis, near x 151 and x 365, and the curves differ in
    // colour, so neither peak can be mistaken for the other.
    EXPECT_NEAR (peakX (fft, firstStroke, 20), fftX (187.5f), 2.0f);
    EXPECT_NEAR (peakX (fft, secondStroke, 20), fftX (6000.0f), 2.0f);

    v.setReferenceShown (1, false);
    EXPECT_FALSE (v.view.referenceVisible[1]);
    // Rendered without a tick, so the button has to take effect by itself and not at the next
    // timer callback.
    fft = renderComponent (v.view);
    // A negative result is peakX()'s way of saying that no pixel of that colour was found.
    EXPECT_LT (peakX (fft, secondStroke, 20), 0.0f) << "R2 off: no second curve";
    EXPECT_NEAR (peakX (fft, firstStroke, 20), fftX (187.5f), 2.0f);

    // The Bands view marks reference 2 whatever the buttons say (6 kHz: Harsh, near
    // the top of the plot).
    const auto bands = v.tick (SpectrumPopdown::View::bands);
    writeArtefact (bands, "spectrum-bands-references");
    // The searched box lies in the Harsh column across the plot's top edge at y 54, where the mark
    // of a share close to 1 stands.
    EXPECT_GT (countColour (bands, { 340, 50, 60, 8 }, over (ThemeColours::panel, juce::Colour (0xbf60d0ff)), 40), 6);
    EXPECT_TRUE (showsText (bands, { 0, 316, 480, 14 }, "Place TONVO Reader on channel strips to see per-channel masking",
                            juce::Font (13.0f, juce::Font::plain), ThemeColours::border.brighter (0.6f), ThemeColours::panel,
                            juce::Justification::centred, 2, { 1, 316, 478, 14 }))
        << "without Readers no legend, references or not";

    v.setReferenceShown (1, true);
    EXPECT_NEAR (peakX (v.tick (SpectrumPopdown::View::fft), secondStroke, 20), fftX (6000.0f), 2.0f);
}

TEST (SpectrumPopdown, AReplacedReferenceShowsTheNewFilesCurveOnceAnalysed)
{
    View v;
    const auto firstStroke = referenceStroke (0xffe8b84a);
    ASSERT_TRUE (v.rig.loadReference (0, "first.wav", 187.5, 0.5));
    EXPECT_NEAR (peakX (v.tick (SpectrumPopdown::View::fft), firstStroke, 20), fftX (187.5f), 2.0f);

    // "Replace file...": the old curve goes at once, the new one comes with its analysis.
    ASSERT_TRUE (v.rig.loadReference (0, "second.wav", 3000.0, 0.5, 0.0, 0.0, false));
    EXPECT_LT (peakX (v.tick (SpectrumPopdown::View::fft), firstStroke, 20), 0.0f);
    ASSERT_TRUE (v.rig.processor.analyzeReference (0).isNotEmpty());
    const auto replaced = v.tick (SpectrumPopdown::View::fft);
    writeArtefact (replaced, "spectrum-fft-replaced-reference");
    EXPECT_NEAR (peakX (replaced, firstStroke, 20), fftX (3000.0f), 2.0f);

    // The same file loaded again is copied again too.
    ASSERT_TRUE (v.rig.processor.loadReferenceFile (0, v.rig.processor.sources().getReferenceDisplay (0).filePath));
    // Loading the same path again has to drop the curve as well, so an unchanged file name must
    // not keep the old one on show.
    EXPECT_LT (peakX (v.tick (SpectrumPopdown::View::fft), firstStroke, 20), 0.0f);
    ASSERT_TRUE (v.rig.processor.analyzeReference (0).isNotEmpty());
    EXPECT_NEAR (peakX (v.tick (SpectrumPopdown::View::fft), firstStroke, 20), fftX (3000.0f), 2.0f);

    // Cleared: no curve.
    v.rig.processor.clearReference (0);
    EXPECT_LT (peakX (v.tick (SpectrumPopdown::View::fft), firstStroke, 20), 0.0f);
}

TEST (SpectrumPopdown, TheCloseButtonCallsItsHandlerOrHidesTheView)
{
    View v;
    v.view.setVisible (true);
    int closes = 0;
    v.view.onClose = [&] { ++closes; };
    // With a handler set, the button leaves the view visible; the settings panel, by contrast,
    // hides itself before it calls its handler.
    v.view.closeButton.onClick();
    EXPECT_EQ (closes, 1);
    EXPECT_TRUE (v.view.isVisible()) << "the handler decides";

    v.view.onClose = nullptr;
    // Without a handler the view hides itself, so the button still has an effect when nobody
    // listens.
    v.view.closeButton.onClick();
    EXPECT_FALSE (v.view.isVisible());
}
