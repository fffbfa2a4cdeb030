/*
 * Runs the guided tour without a window: a small fixture sizes the overlay, puts it on a step and
 * lets the tests read its layout or render it to an image. Expected rectangles and pixels are
 * written out as numbers, so a change of margin, card size or colour shows up here. A step takes
 * effect when goToStep runs, which also places the card around the target the callback returns.
 * Clicks and timer ticks are called directly, so no message loop has to run and the animation
 * advances by an exact number of ticks.
 */
#include "editor/WalkthroughOverlay.h"
#include "ui/ThemeColours.h"
#include "ui/TonvoLookAndFeel.h"

#include "tests/editor/TextPixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using namespace tonvo::ui;

using tonvo::editor::WalkthroughOverlay;

using namespace tonvo::test;

namespace
{
    // The overlay is rendered over a transparent image, so a dimmed pixel keeps this colour's own
    // alpha, and a pixel left free by the spotlight has alpha 0.
    const juce::Colour dim (0xda05070c);

    /** The tour over a window of the given size, shown at step 0 as the editor starts it. */
    struct Tour
    {
        // Declared before the overlay so that it is destroyed after it; the component refers to it
        // without owning it.
        TonvoLookAndFeel lookAndFeel;
        WalkthroughOverlay tour;
        std::optional<juce::Rectangle<int>> target;

        // The size is set before the step is applied, because the card is placed relative to the
        // window. Assigning currentStep alone changes just the number; goToStep then applies it.
        Tour (int width, int height)
        {
            tour.setLookAndFeel (&lookAndFeel);
            tour.setSize (width, height);
            tour.setVisible (true);
            tour.currentStep = 0;
            tour.goToStep();
        }

        // Detaches the look-and-feel while both objects still exist, as JUCE expects before one is
        // destroyed.
        ~Tour() { tour.setLookAndFeel (nullptr); }

        /** Every step points at `area`. */
        void pointAt (juce::Rectangle<int> area)
        {
            // The step number is ignored, so the target stays the same when a test moves on. The
            // step is applied again afterwards because a new callback does not move the card by
            // itself.
            tour.getTargetBounds = [area] (int) { return area; };
            tour.goToStep();
        }

        // Jumps straight to a step without going through the buttons.
        void goTo (int step)
        {
            tour.currentStep = step;
            tour.goToStep();
        }
    };

    bool isDimmed (const juce::Image& image, int x, int y)
    {
        // A tolerance of 1 absorbs rounding: JUCE stores ARGB pixels premultiplied by alpha, so a
        // translucent colour may come back slightly changed.
        return isCloseTo (image.getPixelAt (x, y), dim, 1);
    }
}

//==============================================================================
TEST (WalkthroughOverlay, StepZeroDimsTheWholeWindowAndCentresItsCard)
{
    Tour t (1020, 680);

    // Centred without a target: (1020 - 430) / 2 = 295 and (680 - 212) / 2 = 234. The button
    // positions below are window coordinates and move with this card.
    EXPECT_EQ (t.tour.getCardBounds(), juce::Rectangle<int> (295, 234, 430, 212));
    EXPECT_FALSE (t.tour.backButton.isVisible());
    EXPECT_TRUE (t.tour.skipButton.isVisible());
    EXPECT_EQ (t.tour.nextButton.getBounds(), juce::Rectangle<int> (627, 406, 84, 28));
    // Back is laid out even while hidden, 6 px to the left of Next, so showing it later moves
    // nothing.
    EXPECT_EQ (t.tour.backButton.getBounds(), juce::Rectangle<int> (537, 406, 84, 28));
    EXPECT_EQ (t.tour.skipButton.getBounds(), juce::Rectangle<int> (307, 406, 88, 28));
    EXPECT_EQ (t.tour.nextButton.getButtonText(), "Next");
    EXPECT_EQ (t.tour.skipButton.getButtonText(), "Skip tour");
    EXPECT_EQ (t.tour.nextButton.findColour (juce::TextButton::buttonColourId), ThemeColours::accent);
    EXPECT_EQ (t.tour.skipButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0x00000000));

    const auto image = renderComponent (t.tour);
    writeArtefact (image, "tour-step-0");

    // The window's four corners, a point above the card and one just left of it, at x 290 against
    // the card's edge at 295.
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 1019, 0 }, { 0, 679 }, { 1019, 679 }, { 510, 200 }, { 290, 340 } })
        EXPECT_TRUE (isDimmed (image, x, y)) << x << ", " << y << ": " << image.getPixelAt (x, y).toDisplayString (true);

    EXPECT_EQ (argbAt (image, 510, 235), ThemeColours::accent.getARGB()) << "the strip along the card's top";
    EXPECT_EQ (argbAt (image, 510, 300), ThemeColours::panel.getARGB());

    // The text column is inset 16 px on both sides: 295 + 16 = 311 and 430 - 32 = 398.
    EXPECT_TRUE (showsText (image, { 311, 260, 398, 24 }, "Welcome to TONVO", juce::Font (17.0f, juce::Font::bold),
                            ThemeColours::text, ThemeColours::panel, juce::Justification::topLeft));
    // The step counter sits between Skip, which ends at x 395, and Back, which starts at 537, with
    // 8 px free on either side.
    EXPECT_TRUE (showsText (image, { 403, 411, 126, 18 }, "1 / 12", juce::Font (12.0f, juce::Font::plain),
                            ThemeColours::textDim, ThemeColours::panel, juce::Justification::centred));

    // The body fills lines of the card's text column.
    const auto body = boundsOfColour (image, { 295, 286, 430, 110 }, ThemeColours::textDim, 30);
    // Checked by extent rather than by exact pixels, so the line breaks may fall anywhere as long
    // as the text stays inside the column.
    EXPECT_GE (body.getX(), 311);
    EXPECT_LE (body.getRight(), 311 + 398);
    EXPECT_GT (body.getHeight(), 40) << "several lines";
}

TEST (WalkthroughOverlay, TheSpotlightLeavesTheTargetUndimmedInsideAnAccentOutline)
{
    Tour t (1020, 680);
    t.pointAt ({ 100, 100, 50, 40 });
    // The hole is the target grown by 6 px on each side: 100 - 6 = 94, 50 + 12 = 62 and 40 + 12 =
    // 52.
    EXPECT_EQ (WalkthroughOverlay::holeAround ({ 100, 100, 50, 40 }), juce::Rectangle<int> (94, 94, 62, 52));

    auto image = renderComponent (t.tour);
    writeArtefact (image, "tour-spotlight");
    EXPECT_EQ (image.getPixelAt (125, 120).getAlpha(), 0) << "the hole is clear";
    EXPECT_EQ (image.getPixelAt (100, 100).getAlpha(), 0);
    EXPECT_TRUE (isCloseTo (image.getPixelAt (125, 94), ThemeColours::accent, 1)) << "the outline along the hole's top";
    EXPECT_TRUE (isCloseTo (image.getPixelAt (94, 120), ThemeColours::accent, 1)) << "and its left side";

    // The first four points lie 3 px outside the hole, far enough to miss the outline. The hole
    // ends at x 156 and y 146, hence 159 and 149.
    for (const auto& [x, y] : { std::pair { 125, 91 }, { 91, 120 }, { 159, 120 }, { 125, 149 }, { 20, 20 } })
        EXPECT_TRUE (isDimmed (image, x, y)) << x << ", " << y;

    // A hole that reaches past the top edge: nothing above it is dimmed, the bands
    // beside it still are.
    t.pointAt ({ 200, 2, 100, 40 });
    image = renderComponent (t.tour);
    EXPECT_EQ (image.getPixelAt (250, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (250, 30).getAlpha(), 0);
    // The hole is now (194, -4, 112, 52). These two points are level with the window's top edge,
    // left and right of it, where dimming must not stop just because there is no strip above.
    EXPECT_TRUE (isDimmed (image, 150, 0));
    EXPECT_TRUE (isDimmed (image, 350, 0));
    // The hole ends at y 48 and the card starts 12 px below the target, at 54, so y 50 falls in
    // the narrow dimmed gap between them.
    EXPECT_TRUE (isDimmed (image, 250, 50)) << "below the hole, above the card";
}

TEST (WalkthroughOverlay, TheCardGoesBesideATallTargetAndBelowOrAboveAnyOther)
{
    struct Case
    {
        juce::Rectangle<int> target;
        juce::Point<int> card;
        const char* why;
    };

    // A card keeps 12 px from its target. Beside a tall one it is centred on its height: x = 340 +
    // 12 = 352, y = 104 + 270 - 106 = 268. Otherwise it is centred on the width, 450 - 215 = 235,
    // and goes below, or above when there is no room: 640 - 12 - 212 = 416. The result is then
    // kept inside the window, 16 px from the sides and 12 px from top and bottom, so the last tall
    // case stops at 680 - 212 - 12 = 456.
    const Case cases[] = {
        { { 0, 104, 340, 540 }, { 352, 268 }, "tall: on its right" },
        { { 700, 104, 320, 540 }, { 258, 268 }, "tall, no room on the right: on its left" },
        { { 400, 640, 100, 30 }, { 235, 416 }, "near the bottom: above" },
        { { 400, 100, 100, 30 }, { 235, 142 }, "below" },
        { { 0, 100, 20, 20 }, { 16, 132 }, "near the left edge: 16 px in" },
        { { 1000, 100, 20, 20 }, { 574, 132 }, "near the right edge: 16 px in" },
        { { 0, -300, 340, 600 }, { 352, 12 }, "tall above the window: 12 px down" },
        { { 0, 500, 340, 600 }, { 352, 456 }, "tall below the window: 12 px up" },
        { { 400, 100, 0, 30 }, { 295, 234 }, "no width: centred" },
        { { 400, 100, 30, -5 }, { 295, 234 }, "no height: centred" },
    };

    Tour t (1020, 680);
    // Step 3 has the plain 212 px card that the expected positions are worked out from; an
    // illustrated step would shift them.
    t.goTo (3);

    for (const auto& c : cases)
    {
        t.pointAt (c.target);
        EXPECT_EQ (t.tour.getCardBounds().getPosition(), c.card) << c.why;
        EXPECT_EQ (t.tour.getCardBounds().getWidth(), 430);
    }

    // The loop ended on an empty target, so the tall one is set again first. The comma operator
    // guarantees that this happens before the tour is rendered.
    writeArtefact (renderComponent ((t.pointAt ({ 0, 104, 340, 540 }), t.tour)), "tour-step-3-tall-target");

    // No callback at all: centred, whole window dimmed.
    t.tour.getTargetBounds = nullptr;
    t.tour.goToStep();
    EXPECT_EQ (t.tour.getCardBounds(), juce::Rectangle<int> (295, 234, 430, 212));
    // A target in an earlier test left this very spot clear, so it would reveal a hole that was
    // still being cut.
    EXPECT_TRUE (isDimmed (renderComponent (t.tour), 125, 120));

    // A narrow window: the card keeps 20 px from each side.
    Tour narrow (400, 680);
    // The width shrinks to 400 - 40 = 360, while the height stays at 212.
    EXPECT_EQ (narrow.tour.getCardBounds(), juce::Rectangle<int> (20, 234, 360, 212));
}

TEST (WalkthroughOverlay, IllustratedStepsHaveTallerCards)
{
    // Steps 7 to 9 want 356 px but leave 24 px of the window free, so a height of 300 gives 276.
    // The card never drops below 212: a 200 px window would allow 176 and still gets 212. The
    // other steps have 212 whatever the window's height.
    const std::tuple<int, int, int> cases[] = {
        // window height, step, card height
        { 400, 7, 356 }, { 400, 8, 356 }, { 400, 9, 356 }, { 300, 7, 276 }, { 300, 9, 276 }, { 200, 8, 212 },
        { 400, 6, 212 }, { 400, 10, 212 }, { 1000, 0, 212 }, { 300, 11, 212 },
    };

    for (const auto& [height, step, cardHeight] : cases)
    {
        Tour t (1020, height);
        t.goTo (step);
        EXPECT_EQ (t.tour.getCardBounds().getHeight(), cardHeight) << "window " << height << ", step " << step;
    }
}

TEST (WalkthroughOverlay, StepsRunForwardAndBackAndEveryEndCountsAsFinished)
{
    Tour t (1020, 680);
    std::vector<int> changes;
    int finished = 0;
    // Attached after the fixture has already shown step 0, so the record starts with the first
    // click.
    t.tour.onStepChanged = [&] (int step) { changes.push_back (step); };
    t.tour.onFinished = [&] { ++finished; };

    // Eleven clicks lead from step 0 to the last step, 11. The animation has to start on entering
    // step 7 and stop on leaving step 9.
    for (int step = 1; step < 12; ++step)
    {
        t.tour.nextButton.onClick();
        EXPECT_EQ (t.tour.currentStep, step);
        EXPECT_TRUE (t.tour.backButton.isVisible());
        EXPECT_EQ (t.tour.isAnimating(), step >= 7 && step <= 9) << step;
    }

    EXPECT_EQ (changes, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    EXPECT_EQ (t.tour.nextButton.getButtonText(), "Done");
    EXPECT_TRUE (showsText (renderComponent (t.tour), { 403, 411, 126, 18 }, "12 / 12", juce::Font (12.0f, juce::Font::plain),
                            ThemeColours::textDim, ThemeColours::panel, juce::Justification::centred));
    // Reaching the last step is not the end; the tour finishes when its button, now labelled Done,
    // is clicked.
    EXPECT_EQ (finished, 0);

    t.tour.backButton.onClick();
    EXPECT_EQ (t.tour.currentStep, 10);
    EXPECT_EQ (t.tour.nextButton.getButtonText(), "Next");
    // The first click returns from step 10 to 11 and the second one is Done. It reports the end
    // once and leaves currentStep at 11 rather than running past the list.
    t.tour.nextButton.onClick();
    t.tour.nextButton.onClick();
    EXPECT_FALSE (t.tour.isVisible()) << "Done hides the tour";
    EXPECT_EQ (finished, 1);
    EXPECT_EQ (t.tour.currentStep, 11);

    // Back on the first step does nothing.
    t.goTo (0);
    // Cleared after the jump, so that what remains can come from the Back click alone.
    changes.clear();
    t.tour.backButton.onClick();
    EXPECT_EQ (t.tour.currentStep, 0);
    EXPECT_TRUE (changes.empty());

    // Skip from any step, the animated ones too.
    for (int step : { 0, 5, 8, 11 })
    {
        // The previous ending hid the tour, so it has to be shown again before each skip. The
        // counter is reset as well, so each ending is counted by itself.
        t.tour.setVisible (true);
        t.goTo (step);
        finished = 0;
        t.tour.skipButton.onClick();
        EXPECT_FALSE (t.tour.isVisible()) << step;
        // On step 8 the timer is running when Skip is clicked, and a hidden tour must not keep it
        // going.
        EXPECT_FALSE (t.tour.isAnimating()) << step;
        EXPECT_EQ (finished, 1) << step;
    }

    // Without callbacks the tour runs the same.
    t.tour.onFinished = nullptr;
    t.tour.onStepChanged = nullptr;
    t.tour.setVisible (true);
    t.goTo (11);
    t.tour.nextButton.onClick();
    EXPECT_FALSE (t.tour.isVisible());
}

TEST (WalkthroughOverlay, TheTwelveStepsSayWhatTheTourSays)
{
    // Titles and bodies in step order. The tour's wording is repeated here in full, so a change of
    // text has to be made in both places.
    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "Welcome to TONVO",
          "TONVO gives you genre-aware mixing and mastering advice right inside your DAW. This quick tour takes about a "
          "minute, and you can replay it anytime with the ? button at the top." },
        { "Pick your genre",
          "Start here. Your genre sets the targets TONVO compares your track against, so Tech House is judged "
          "differently from Lo-Fi. Choose the closest match before you analyze." },
        { "Three ways to look at your track",
          "TONVO has three modes. Stems looks at one channel, Full Mix looks at how your channels work together, and "
          "Mastering looks at your final master bus." },
        { "Stems and the Reader",
          "Place the TONVO Reader on each channel you want analyzed. It has no controls; it just streams that channel "
          "to TONVO. You know it is connected when the channel shows up in this Stems list. Click a channel for advice "
          "on just that sound." },
        { "How to analyze",
          "Gain-stage first: keep every channel peaking under -6 dB; that is TONVO's calibrated sweet spot. Then press "
          "Analyze and play in your DAW. For Stems and Full Mix, play the loudest, busiest part of your track, from the "
          "same spot each time for consistency." },
        { "Text or visuals",
          "Two ways to read your results. TEXT is the full written advice. VISUAL shows your measurements as bars "
          "against the genre targets: green sits in range, red needs your attention. Switch anytime. Both views come "
          "from the same analysis." },
        { "Reference tracks",
          "Drop up to three tracks you want to sound closer to. TONVO steers its advice toward that target sound. "
          "References are a guide, not an exact copy." },
        { "Spectrum: two views of your sound",
          "The Spectrum button opens a live analysis window. Bands shows your energy across seven frequency zones; FFT "
          "shows the full curve. Your reference tracks appear as dashed lines you can toggle with R1, R2, R3." },
        { "Masking radar",
          "In the Bands view TONVO watches where your channels compete for the same frequencies. Each band gets a "
          "severity rating, from natural overlap to severe masking, with a concrete fix hint. Ask TONVO about anything "
          "you see there." },
        { "Phase and stereo image",
          "Beside the spectrum sits the goniometer: your stereo field drawn live, with phase correlation and width "
          "meters below it. If your mix has mono problems, you see them here before your listeners hear them." },
        { "Your setup",
          "In the menu you set your proficiency level (beginner explains everything, expert gives just the fix) plus "
          "language and theme. The ? button next to it replays this tour." },
        { "You're ready",
          "A good first run: pick your genre, place Readers on the channels you care about, then analyze your loudest "
          "section. One thing to remember: TONVO tells you what is technically off. How far you follow it is your call. "
          "In range is correct; where you land in it is your sound." },
    };

    // Never sized or shown: the texts are there from construction and do not depend on a step
    // being applied.
    const WalkthroughOverlay tour;
    // Has to hold before the loop, which uses the expected list's length to index the tour's
    // steps.
    ASSERT_EQ (tour.steps.size(), expected.size());

    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (tour.steps[i].title, expected[i].first) << "step " << i;
        EXPECT_EQ (tour.steps[i].body, expected[i].second) << "step " << i;
    }
}

TEST (WalkthroughOverlay, TheAnimationRunsOnlyOnItsStepsAndContinuesWhereItWas)
{
    Tour t (1020, 680);
    EXPECT_FALSE (t.tour.isAnimating()) << "not before the illustrated steps";

    t.goTo (9);
    ASSERT_TRUE (t.tour.isAnimating());
    // An interval of 33 ms is roughly 30 ticks a second, which matches the phase advancing by 1/30
    // per tick.
    EXPECT_EQ (t.tour.getTimerInterval(), 33);

    for (int i = 0; i < 6; ++i)
        t.tour.timerCallback();

    // Six ticks from a phase of zero give 0.2. The comparison allows a few units of float rounding
    // because the phase is built up by repeated addition.
    EXPECT_FLOAT_EQ (t.tour.animationPhase, 6.0f / 30.0f);

    for (int step : { 8, 7 })
    {
        t.tour.backButton.onClick();
        EXPECT_EQ (t.tour.currentStep, step);
        EXPECT_TRUE (t.tour.isAnimating());
    }

    // Leaving the illustrated steps backwards has to stop the timer just as leaving them forwards
    // does.
    t.tour.backButton.onClick();
    EXPECT_EQ (t.tour.currentStep, 6);
    EXPECT_FALSE (t.tour.isAnimating()) << "step 6 has no illustration";

    t.tour.nextButton.onClick();
    EXPECT_TRUE (t.tour.isAnimating());
    // Stopping the timer keeps the phase, so the drawing resumes at 0.2 and the next tick takes it
    // to 7/30 instead of 1/30.
    EXPECT_FLOAT_EQ (t.tour.animationPhase, 6.0f / 30.0f) << "not reset";
    t.tour.timerCallback();
    EXPECT_FLOAT_EQ (t.tour.animationPhase, 7.0f / 30.0f);
}

TEST (WalkthroughOverlay, IllustrationsDrawInTheirBoxAndThePhaseCloudRepeatsExactly)
{
    Tour t (1020, 680);
    const char* names[] = { "tour-step-7-spectrum", "tour-step-8-masking", "tour-step-9-phase" };

    for (int step : { 7, 8, 9 })
    {
        t.goTo (step);
        const auto card = t.tour.getCardBounds();
        // The taller card is centred too: (680 - 356) / 2 = 162. The fixed boxes below hold for
        // this position, so a mismatch ends the test at once.
        ASSERT_EQ (card, juce::Rectangle<int> (295, 162, 430, 356));
        const auto image = renderComponent (t.tour);
        writeArtefact (image, names[step - 7]);

        // The box (311, 320, 398, 150): inset, the illustration in (321, 328, 378, 134).
        EXPECT_EQ (argbAt (image, 314, 323), ThemeColours::inset.getARGB()) << step;
        EXPECT_GT (countOtherThan (image, { 321, 328, 378, 134 }, ThemeColours::inset, 6), 1000) << step;
    }

    // Step 7's bars are signal, step 8 pulses two of them in bad..warn.
    t.goTo (7);
    // Gives the check on step 8 its meaning: without the pulse the colour does not occur in this
    // area at all.
    EXPECT_EQ (countColour (renderComponent (t.tour), { 321, 344, 378, 118 }, ThemeColours::bad, 4), 0);
    t.goTo (8);
    // Four times 3π/8 is 3π/2, where the sine is -1 and the blend is at its pure end. Setting the
    // phase by hand avoids ticking until it comes close.
    t.tour.animationPhase = 3.0f * juce::MathConstants<float>::pi / 8.0f;   // sin (4 phase) = -1: bad itself
    // The searched strip is 108 px wide, two sevenths of the illustration's 378, and covers the
    // two pulsing bars at its left end.
    EXPECT_GT (countColour (renderComponent (t.tour), { 321, 344, 108, 118 }, ThemeColours::bad, 4), 500);

    // Step 9: the same phase paints the same pixels, a tick moves the cloud.
    t.goTo (9);
    t.tour.animationPhase = 1.5f;
    const auto first = renderComponent (t.tour);
    // Rendered again without a tick in between. A cloud drawn from a random source that carries on
    // between paints would differ here and flicker on each repaint.
    const auto second = renderComponent (t.tour);
    const juce::Rectangle<int> illustration (321, 328, 378, 134);
    int differing = 0;

    for (int y = illustration.getY(); y < illustration.getBottom(); ++y)
        for (int x = illustration.getX(); x < illustration.getRight(); ++x)
            differing += first.getPixelAt (x, y) != second.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0);

    // One tick moves the phase from 1.5 to about 1.533. The counter goes on from the 0 checked
    // above, so what it holds afterwards comes from this tick.
    t.tour.timerCallback();
    const auto moved = renderComponent (t.tour);

    for (int y = illustration.getY(); y < illustration.getBottom(); ++y)
        for (int x = illustration.getX(); x < illustration.getRight(); ++x)
            differing += first.getPixelAt (x, y) != moved.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (differing, 50) << "the cloud and the meters move with the phase";
}

TEST (WalkthroughOverlay, AMeterBarShowsAtLeastAFourPixelFill)
{
    const juce::Colour fill (0xffff0000);
    // The track is 100 px long, so a value maps to that many hundredths: 0.05 fills 5 px. Below
    // 0.04 the fill stays at 4 px, so even 0 leaves a visible mark, and 2.0 is cut off at the full
    // 100.
    const std::pair<float, int> cases[] = { { 0.0f, 4 }, { 0.03f, 4 }, { 0.05f, 5 }, { 0.5f, 50 }, { 1.0f, 100 }, { 2.0f, 100 } };

    for (const auto& [value, width] : cases)
    {
        juce::Image image (juce::Image::ARGB, 142, 10, true);
        {
            // Lives in its own scope so that the drawing context is gone before the pixels are
            // read.
            juce::Graphics g (image);
            WalkthroughOverlay::paintMeterBar (g, { 0, 0, 142, 10 }, "CORR", value, fill);
        }

        // The track runs from x 42, 100 px long, y 2..8; its middle row shows the fill,
        // measured by how much of each pixel it covers over the surface track.
        float covered = 0.0f;

        // A pixel counts as 1 when fully red, 0 when it shows the bare track and a fraction when
        // an edge is blended. Adding them up measures the width without having to decide which
        // edge pixels belong to the fill.
        for (int x = 42; x < 142; ++x)
            covered += (float) (image.getPixelAt (x, 5).getRed() - ThemeColours::surface.getRed())
                       / (float) (fill.getRed() - ThemeColours::surface.getRed());

        // The 0.6 px of slack leaves room for blended ends, yet still tells a 4 px fill from a 5
        // px one.
        EXPECT_NEAR (covered, (float) width, 0.6f) << value;

        // The image starts out transparent, so in the 42 px left of the track any pixel with some
        // alpha was drawn by the label.
        int labelPixels = 0;

        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 42; ++x)
                labelPixels += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        EXPECT_GT (labelPixels, 20) << "the label";
    }
}
