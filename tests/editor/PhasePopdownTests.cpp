/*
 * Tests the phase view from audio to pixels: a signal goes through a real processor block by
 * block, the view's timer callback is called by hand after each block, and the view is then
 * rendered into an image. Colours and texts are compared at fixed coordinates of the 300 by 340
 * layout, and the point cloud is examined in the goniometer's own image. View ties processor,
 * look-and-feel and component together. Smoothing and the silence gate live in the view's state,
 * so the number and order of the played ticks decide what a render shows. Two cases call a handler
 * or the cloud drawing directly instead.
 */
#include "editor/PhasePopdown.h"
#include "ui/ThemeColours.h"

#include "tests/editor/LiveViewRig.h"
#include "tests/editor/TextPixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tonvo::ui;

using tonvo::editor::PhaseMeterState;
using tonvo::editor::PhasePopdown;

using namespace tonvo::test;

namespace
{
    /** The view on a processor driven block by block, one block per tick. */
    struct View
    {
        // Members are destroyed in reverse order, so the view goes first and the processor it was
        // built on goes last. Keep this order.
        ProcessorRig rig;
        TonvoLookAndFeel lookAndFeel;
        std::unique_ptr<PhasePopdown> view;

        explicit View (int scheme = 0, int width = 300, int height = 340)
        {
            // Applied before the view exists, so its constructor already runs under the chosen
            // colours.
            lookAndFeel.applyColourScheme (scheme);
            view = std::make_unique<PhasePopdown> (*rig.processor);
            view->setLookAndFeel (&lookAndFeel);
            view->setSize (width, height);
        }

        // Runs before the members are destroyed, so no component still refers to the look-and-feel
        // when that goes.
        ~View() { view->setLookAndFeel (nullptr); }

        /** `ticks` ticks, each after one block of the signal (left, right) at time t. */
        void play (int ticks, const std::function<std::pair<float, float> (double)>& signal)
        {
            for (int i = 0; i < ticks; ++i)
            {
                // The running sample count is passed for each block, which gives the signal a time
                // that goes on between blocks. The signal is evaluated separately for left and
                // right, so it has to depend on t alone: a function with a memory would advance
                // twice per sample.
                rig.run (1, rig.samplesProcessed, true, [&] (long sample, int channel)
                {
                    const auto [left, right] = signal ((double) sample / rig.sampleRate);
                    return channel == 0 ? left : right;
                });
                view->timerCallback();
            }
        }

        const PhaseMeterState& state() const { return view->getState(); }
    };

    // Equal channels leave no side: correlation 1 and width 0.
    std::pair<float, float> inPhase (double t)
    {
        const auto x = (float) (0.5 * std::sin (2.0 * M_PI * 440.0 * t));
        return { x, x };
    }

    // Opposite channels cancel in the mid, so the correlation is -1 and the width reaches its
    // limit of 2.
    std::pair<float, float> outOfPhase (double t)
    {
        const auto x = (float) (0.5 * std::sin (2.0 * M_PI * 440.0 * t));
        return { x, -x };
    }

    std::pair<float, float> silence (double)
    {
        return { 0.0f, 0.0f };
    }

    /** A pulse on the left on even samples and on the right on odd ones: a correlation
        of exactly 0, and as much side as mid (width 1). */
    std::pair<float, float> uncorrelated (double t)
    {
        // Turns the time back into a sample number, which presumes a rig at 48000 Hz. Rounding
        // matters: a product just below a whole number would be cut to the one before it, swapping
        // left and right.
        return std::llround (t * 48000.0) % 2 == 0 ? std::pair { 0.5f, 0.0f } : std::pair { 0.0f, 0.5f };
    }

    juce::Colour over (juce::Colour below, juce::Colour fill)
    {
        return blendedOver (below, fill);
    }

    /** The goniometer pixels other than its background, and the box around them. */
    juce::Rectangle<int> cloudBounds (const juce::Image& goniometer, int& count)
    {
        // The tolerance of 8 keeps faint remains of faded points out of the count. The same limit
        // is used for the box below, so the two agree on what belongs to the cloud.
        count = countOtherThan (goniometer, goniometer.getBounds(), ThemeColours::background, 8);
        juce::Rectangle<int> box;
        bool first = true;

        for (int y = 0; y < goniometer.getHeight(); ++y)
            for (int x = 0; x < goniometer.getWidth(); ++x)
                if (! isCloseTo (goniometer.getPixelAt (x, y), ThemeColours::background, 8))
                {
                    // One pixel is a box of size 1, so getRight() and getBottom() lie one past the
                    // last pixel: a cloud in columns 76 to 83 has a right edge of 84. Without a
                    // cloud the box stays empty.
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    box = first ? pixel : box.getUnion (pixel);
                    first = false;
                }

        return box;
    }

    /** The pixel of the cloud that stands out most from the background. */
    juce::Colour strongestCloudPixel (const juce::Image& goniometer)
    {
        juce::Colour strongest = ThemeColours::background;
        int most = 0;

        for (int y = 0; y < goniometer.getHeight(); ++y)
            for (int x = 0; x < goniometer.getWidth(); ++x)
            {
                const auto p = goniometer.getPixelAt (x, y);
                // The sum of the three channel differences, alpha left out. The first of equally
                // strong pixels is kept, and an image without a cloud gives back the background.
                const int distance = std::abs (p.getRed() - ThemeColours::background.getRed())
                                     + std::abs (p.getGreen() - ThemeColours::background.getGreen())
                                     + std::abs (p.getBlue() - ThemeColours::background.getBlue());

                if (distance > most)
                {
                    most = distance;
                    strongest = p;
                }
            }

        return strongest;
    }

    juce::Font font11() { return juce::Font (11.0f, juce::Font::plain); }
    juce::Font font12() { return juce::Font (12.0f, juce::Font::plain); }

    /** The verdict word in its box: compared inside the box's outline. */
    testing::AssertionResult showsVerdict (const juce::Image& image, const char* word, juce::Colour colour)
    {
        // The word stands on the panel tinted with its own colour at 38 of 255, about 15 percent,
        // so the text has to be compared against that blend. The compared area leaves out two rows
        // at the top and bottom of the 20-pixel box.
        return showsText (image, { 34, 272, 250, 20 }, word, font12(), colour,
                          over (ThemeColours::panel, colour.withAlpha ((juce::uint8) 38)), juce::Justification::centredLeft, 2,
                          { 34, 274, 250, 16 });
    }
}

//==============================================================================
TEST (PhasePopdown, LaysOutGoniometerMetersAndVerdictAt300By340)
{
    // One tick is enough because the signal matches the starting values: smoothing moves the
    // correlation from 0 towards 0 and the width from 1 towards 1. Without that tick the view
    // would show no signal.
    View v;
    v.play (1, uncorrelated);
    const auto image = renderComponent (*v.view);
    const auto panel = ThemeColours::panel;

    EXPECT_EQ (v.view->closeButton.getBounds(), juce::Rectangle<int> (278, 2, 18, 14));
    EXPECT_TRUE (showsText (image, { 12, 4, 160, 14 }, "PHASE & STEREO", juce::Font (13.0f, juce::Font::plain),
                            ThemeColours::textDim, panel));

    // Goniometer (70, 22, 160, 160): its frame, panel outside.
    for (const auto& [x, y] : { std::pair { 70, 100 }, { 229, 100 }, { 150, 22 }, { 150, 181 } })
        EXPECT_EQ (argbAt (image, x, y), ThemeColours::divider.getARGB()) << x << ", " << y;

    // The columns just outside the frame, which covers x 70 to 229.
    EXPECT_EQ (argbAt (image, 69, 100), panel.getARGB());
    EXPECT_EQ (argbAt (image, 230, 100), panel.getARGB());

    // Correlation track (12, 210, 224, 14) with its zero mark at x 124; at 0 the fill
    // (red, at 0.8) runs to x 122.
    EXPECT_EQ (argbAt (image, 12, 217), ThemeColours::divider.getARGB());
    EXPECT_EQ (argbAt (image, 235, 217), ThemeColours::divider.getARGB());
    // The mark is halfway along the track: 12 + 224 / 2 = 124.
    EXPECT_EQ (argbAt (image, 124, 217), 0xff2a2d3au);
    EXPECT_EQ (argbAt (image, 125, 217), ThemeColours::surface.getARGB());
    // A correlation of exactly 0 is still in the red band, since orange starts above it. The
    // translucent fill is compared with a tolerance of 1 for rounding in the blend.
    EXPECT_TRUE (isCloseTo (image.getPixelAt (60, 217), over (ThemeColours::surface, juce::Colour (0xffcc3030).withAlpha (0.8f)), 1));
    EXPECT_TRUE (isCloseTo (image.getPixelAt (122, 217), over (ThemeColours::surface, juce::Colour (0xffcc3030).withAlpha (0.8f)), 1));
    EXPECT_EQ (argbAt (image, 123, 217), ThemeColours::surface.getARGB());
    EXPECT_TRUE (showsText (image, { 240, 210, 46, 14 }, "+0.00", font12(), juce::Colours::white, panel));
    EXPECT_TRUE (showsText (image, { 12, 196, 276, 12 }, "PHASE CORRELATION", font11(), ThemeColours::textDim, panel));

    // Width track at y 248, ticks at x 79 and 180 over a green fill of width 1.
    const auto tick = ThemeColours::border.brighter (0.6f);
    // The second tick stands at width 1.5 on a scale from 0 to 2: 12 + 0.75 * 224 = 180. Both have
    // their exact colour, also where the fill lies beneath.
    EXPECT_EQ (argbAt (image, 79, 255), tick.getARGB());
    EXPECT_EQ (argbAt (image, 180, 255), tick.getARGB());
    EXPECT_EQ (argbAt (image, 181, 255), ThemeColours::surface.getARGB());
    // The alpha 0xcc is 204 of 255, the same 0.8 as in the correlation bar.
    EXPECT_TRUE (isCloseTo (image.getPixelAt (60, 255), over (ThemeColours::surface, juce::Colour (0xcc3fb058)), 1));
    EXPECT_TRUE (showsText (image, { 240, 248, 46, 14 }, "1.00", font12(), juce::Colours::white, panel));
    EXPECT_TRUE (showsText (image, { 12, 234, 276, 12 }, "STEREO WIDTH", font11(), ThemeColours::textDim, panel));

    // Verdict (12, 272, 276, 20) and the hint under it.
    const juce::Colour problem (0xffcc6030);
    EXPECT_TRUE (isCloseTo (image.getPixelAt (200, 282), over (panel, problem.withAlpha ((juce::uint8) 38)), 1));
    // The box covers rows 272 to 291, so 270 and 294 must be plain panel.
    EXPECT_EQ (argbAt (image, 200, 270), panel.getARGB());
    EXPECT_EQ (argbAt (image, 200, 294), panel.getARGB());
    EXPECT_TRUE (isCloseTo (image.getPixelAt (24, 282), problem, 2)) << "the dot";
    EXPECT_TRUE (showsVerdict (image, "PHASE PROBLEM", problem));
    EXPECT_TRUE (showsText (image, { 12, 300, 276, 12 }, "Width looks good", font11(), ThemeColours::textDim, panel));

    // A window 180 wide: a 140-pixel goniometer at x 20.
    v.view->setSize (180, 340);
    const auto narrow = renderComponent (*v.view);
    // The square keeps its top at 22 and is as high as it is wide, so its last column is 20 + 139
    // = 159 and its last row 22 + 139 = 161.
    EXPECT_EQ (argbAt (narrow, 20, 100), ThemeColours::divider.getARGB());
    EXPECT_EQ (argbAt (narrow, 159, 100), ThemeColours::divider.getARGB());
    EXPECT_EQ (argbAt (narrow, 19, 100), panel.getARGB());
    EXPECT_EQ (argbAt (narrow, 90, 161), ThemeColours::divider.getARGB()) << "140 high";
}

TEST (PhasePopdown, InPhaseAndOutOfPhaseThroughTheProcessor)
{
    for (const auto& [scheme, name] : { std::pair { 0, "dark" }, std::pair { 2, "light" } })
    {
        SCOPED_TRACE (name);

        {
            View v (scheme);
            // Enough ticks for the smoothed values to arrive at exactly 1 and 0, which the
            // equality checks below rely on.
            v.play (400, inPhase);
            const auto image = renderComponent (*v.view);
            writeArtefact (image, juce::String ("phase-in-phase-") + name);

            EXPECT_EQ (v.state().smoothedCorrelation, 1.0f);
            EXPECT_EQ (v.state().smoothedWidth, 0.0f);
            // Counted inside the outline. A fill of even one column would show here, although the
            // text would still say 0.00.
            EXPECT_EQ (countColour (image, { 13, 249, 222, 12 }, over (ThemeColours::surface, juce::Colour (0xcc4a8fe7)), 8), 0)
                << "width 0: an empty blue fill";
            EXPECT_EQ (argbAt (image, 14, 255), ThemeColours::surface.getARGB());
            EXPECT_TRUE (showsVerdict (image, "IN PHASE", juce::Colour (0xff3fb058)));
            EXPECT_TRUE (showsText (image, { 12, 300, 276, 12 }, "Narrow - consider widening", font11(), ThemeColours::textDim,
                                    ThemeColours::panel));
            EXPECT_TRUE (showsText (image, { 240, 210, 46, 14 }, "+1.00", font12(), juce::Colours::white, ThemeColours::panel));
            EXPECT_TRUE (showsText (image, { 240, 248, 46, 14 }, "0.00", font12(), juce::Colours::white, ThemeColours::panel));

            // A green cloud on the vertical axis (x 80 of the image).
            int count = 0;
            // The image is 160 wide, so the axis is at 80, and the cloud may reach 4 pixels to
            // either side of it.
            const auto cloud = cloudBounds (v.view->getGoniometer(), count);
            EXPECT_GT (count, 20);
            EXPECT_GE (cloud.getX(), 76);
            EXPECT_LE (cloud.getRight(), 84);
            EXPECT_GT (cloud.getHeight(), 60) << "spread along the axis";
            // The strongest pixel is used because older points have faded towards the background,
            // where their hue is hard to tell.
            const auto green = strongestCloudPixel (v.view->getGoniometer());
            EXPECT_GT (green.getGreen(), green.getRed() + 20) << green.toDisplayString (true);
        }

        {
            // A second view, so the out-of-phase signal starts from fresh smoothing and an empty
            // goniometer.
            View v (scheme);
            v.play (400, outOfPhase);
            const auto image = renderComponent (*v.view);
            writeArtefact (image, juce::String ("phase-out-of-phase-") + name);

            EXPECT_EQ (v.state().smoothedCorrelation, -1.0f);
            EXPECT_EQ (v.state().smoothedWidth, 2.0f);
            const auto orange = over (ThemeColours::surface, juce::Colour (0xcce87c3a));
            // Columns 13 and 234 are the first and last inside the outline at 12 and 235, so the
            // fill spans the whole track.
            EXPECT_TRUE (isCloseTo (image.getPixelAt (13, 255), orange, 1)) << "a full width meter";
            EXPECT_TRUE (isCloseTo (image.getPixelAt (234, 255), orange, 1));
            EXPECT_TRUE (showsVerdict (image, "OUT OF PHASE", juce::Colour (0xffcc3030)));
            EXPECT_TRUE (showsText (image, { 12, 300, 276, 12 }, "Very wide - check mono compatibility", font11(),
                                    ThemeColours::textDim, ThemeColours::panel));
            EXPECT_TRUE (showsText (image, { 240, 210, 46, 14 }, "-1.00", font12(), juce::Colours::white, ThemeColours::panel));
            EXPECT_TRUE (showsText (image, { 240, 248, 46, 14 }, "2.00", font12(), juce::Colours::white, ThemeColours::panel));

            // A red cloud on the horizontal axis (y 80 of the image).
            int count = 0;
            const auto cloud = cloudBounds (v.view->getGoniometer(), count);
            EXPECT_GT (count, 20);
            // The same 4-pixel band as before, turned by 90 degrees: with no mid the points have
            // no height.
            EXPECT_GE (cloud.getY(), 76);
            EXPECT_LE (cloud.getBottom(), 84);
            EXPECT_GT (cloud.getWidth(), 60);
            const auto red = strongestCloudPixel (v.view->getGoniometer());
            EXPECT_GT (red.getRed(), red.getGreen() + 20) << red.toDisplayString (true);
        }
    }
}

TEST (PhasePopdown, NoSignalFromThe45thSilentTickUntilTheFirstLouderOne)
{
    for (const auto& [scheme, name] : { std::pair { 0, "dark" }, std::pair { 2, "light" } })
    {
        SCOPED_TRACE (name);
        View v (scheme);
        // Signal first: it leaves a cloud that can be cleared later, and makes the view keep its
        // reading during the short silence that follows.
        v.play (60, inPhase);

        // "No signal" over the cleared goniometer: compared around the crosshair and
        // between the L and R labels.
        const auto showsNoSignal = [&] (const juce::Image& image) -> testing::AssertionResult
        {
            for (const auto& quarter : { juce::Rectangle<int> (84, 94, 65, 7), juce::Rectangle<int> (151, 94, 65, 7),
                                         juce::Rectangle<int> (84, 103, 65, 7), juce::Rectangle<int> (151, 103, 65, 7) })
            {
                auto result = showsText (image, { 70, 94, 160, 16 }, "No signal", font11(), ThemeColours::border,
                                         ThemeColours::background, juce::Justification::centred, 2, quarter);
                if (! result)
                    return result;
            }

            return testing::AssertionSuccess();
        };

        // One tick short of the gate: the old reading has to stay on screen.
        v.play (44, silence);
        auto image = renderComponent (*v.view);
        EXPECT_FALSE (v.state().noSignal);
        EXPECT_FALSE (showsNoSignal (image));
        EXPECT_FALSE (showsVerdict (image, "NO SIGNAL", ThemeColours::border));

        // The 45th silent tick changes the goniometer, the verdict, the hint and both values
        // together.
        v.play (1, silence);
        image = renderComponent (*v.view);
        writeArtefact (image, juce::String ("phase-no-signal-") + name);
        EXPECT_TRUE (v.state().noSignal);
        EXPECT_TRUE (showsNoSignal (image)) << "\"No signal\" in the goniometer";
        EXPECT_TRUE (showsVerdict (image, "NO SIGNAL", ThemeColours::border));
        EXPECT_TRUE (showsText (image, { 12, 300, 276, 12 }, "Play audio for a reading", font11(), ThemeColours::textDim,
                                ThemeColours::panel));
        EXPECT_TRUE (showsText (image, { 240, 210, 46, 14 }, "-", font12(), juce::Colours::white, ThemeColours::panel));
        EXPECT_TRUE (showsText (image, { 240, 248, 46, 14 }, "-", font12(), juce::Colours::white, ThemeColours::panel));

        // Counted in the goniometer's own image rather than in the render, where the label is
        // painted over it.
        int count = 0;
        cloudBounds (v.view->getGoniometer(), count);
        EXPECT_EQ (count, 0) << "cleared";

        // A single louder tick reopens the gate; there is no waiting as there is on the way down.
        v.play (1, inPhase);
        image = renderComponent (*v.view);
        EXPECT_FALSE (v.state().noSignal);
        EXPECT_FALSE (showsNoSignal (image));
        cloudBounds (v.view->getGoniometer(), count);
        EXPECT_GT (count, 0) << "drawing again";
    }
}

TEST (PhasePopdown, ASilentMasterIsNoSignalFromTheStartNotAPhaseProblem)
{
    for (const auto& [scheme, name] : { std::pair { 0, "dark" }, { 1, "high-contrast" }, { 2, "light" }, { 3, "color-blind" } })
    {
        SCOPED_TRACE (name);
        View v (scheme);

        // Before any tick, and on every silent tick up to and past the gate's 45th.
        for (int tick = 0; tick <= 50; ++tick)
        {
            if (tick > 0)
                v.play (1, silence);

            const auto image = renderComponent (*v.view);
            // ASSERT ends the case at the first wrong tick instead of repeating the failure for
            // the rest.
            ASSERT_TRUE (showsVerdict (image, "NO SIGNAL", ThemeColours::border)) << "tick " << tick;
            ASSERT_TRUE (showsText (image, { 12, 300, 276, 12 }, "Play audio for a reading", font11(), ThemeColours::textDim,
                                    ThemeColours::panel))
                << "tick " << tick;
            ASSERT_TRUE (showsText (image, { 240, 210, 46, 14 }, "-", font12(), juce::Colours::white, ThemeColours::panel))
                << "no correlation without signal; tick " << tick;

            if (tick == 1)
                writeArtefact (image, juce::String ("phase-silent-from-the-start-") + name);
        }

        // The first tick with signal gives a reading.
        v.play (1, inPhase);
        const auto image = renderComponent (*v.view);
        // The verdict word is not checked further: after one tick the correlation has moved just a
        // tenth of the way towards 1.
        EXPECT_FALSE (showsVerdict (image, "NO SIGNAL", ThemeColours::border));
        EXPECT_FALSE (v.state().showsNoSignal());
    }
}

TEST (PhasePopdown, TheCloseButtonCallsItsHandlerOrHidesTheView)
{
    View v;
    v.view->setVisible (true);
    int closes = 0;
    v.view->onClose = [&] { ++closes; };
    // Called directly, so the effect is there on return without a mouse event or message loop.
    v.view->closeButton.onClick();
    EXPECT_EQ (closes, 1);
    // With a handler set, the view leaves hiding to it and stays visible.
    EXPECT_TRUE (v.view->isVisible());

    v.view->onClose = nullptr;
    v.view->closeButton.onClick();
    EXPECT_FALSE (v.view->isVisible());
}

TEST (PhasePopdown, EveryFrameFadesTheEarlierOnesUnderTheBackgroundAt33Of255)
{
    View v;

    // A point planted in the image's corner, where no cloud reaches: a handle to the
    // view's own pixels.
    auto goniometer = v.view->getGoniometer();
    // A juce::Image shares its pixels when copied, so writing through this handle changes what the
    // view draws on.
    goniometer.setPixelAt (2, 2, juce::Colours::white);
    const auto wash = ThemeColours::background.withAlpha ((juce::uint8) 33);
    // The expected colour goes through the same 8-bit blend frame by frame, so its rounding adds
    // up as in the view. Each frame keeps 222 / 255 of the difference, which leaves roughly a
    // fifth after twelve.
    auto expected = juce::Colours::white;

    for (int frame = 1; frame <= 12; ++frame)
    {
        v.view->drawGoniometerCloud (1.0f, 0.5f, 0.0f); // mono: the cloud stays on the vertical axis
        expected = over (expected, wash);
        // An exact comparison: a fade of 32 or 34, or a second wash in one frame, would drift away
        // from the expected value.
        EXPECT_EQ (argbAt (v.view->getGoniometer(), 2, 2), expected.getARGB()) << "frame " << frame;
    }
}

TEST (PhasePopdown, TheCrosshairIsThePanelBrightenedBy015)
{
    View v;
    const auto image = renderComponent (*v.view);

    // The two 0.6 px lines alone over the goniometer's background, where neither the
    // live points nor a label reach: (150, 26) to (150, 178) and (74, 102) to (226, 102).
    juce::Image expected (juce::Image::ARGB, 300, 340, true);
    {
        // The inner scope ends the Graphics before the pixels are read. The lines cross at the
        // goniometer's centre, (70 + 80, 22 + 80), and stop 4 pixels short of its edges.
        juce::Graphics g (expected);
        g.fillAll (ThemeColours::background);
        g.setColour (ThemeColours::panel.brighter (0.15f));
        g.drawLine (150.0f, 26.0f, 150.0f, 178.0f, 0.6f);
        g.drawLine (74.0f, 102.0f, 226.0f, 102.0f, 0.6f);
    }

    // A 0.6-pixel line centred on x 150 covers 0.3 of column 149 and 0.3 of column 150, which is
    // why both are sampled. The horizontal line does the same with rows 101 and 102.
    for (const auto& [x, y] : { std::pair { 149, 40 }, { 150, 40 }, { 150, 160 }, { 90, 101 }, { 90, 102 }, { 210, 102 } })
    {
        // Guards the comparison below: a sample point beside the lines would match on bare
        // background and prove nothing.
        EXPECT_NE (argbAt (expected, x, y), ThemeColours::background.getARGB()) << x << ", " << y << ": on a line";
        EXPECT_EQ (argbAt (image, x, y), argbAt (expected, x, y)) << x << ", " << y;
    }
}
