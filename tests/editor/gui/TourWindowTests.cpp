#include "editor/WalkthroughOverlay.h"
#include "ui/ThemeColours.h"
#include "ui/TonvoLookAndFeel.h"

#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using tonvo::editor::WalkthroughOverlay;

using namespace tonvo::test;

namespace
{
    constexpr juce::uint32 windowColour = 0xff808080;

    /** A plug-in window stand-in: a known fill, a button the tour points at, and the
        tour over everything, as the editor adds it. */
    struct EditorStandIn : juce::Component
    {
        TonvoLookAndFeel lookAndFeel;
        juce::TextButton pointedAt { "Stems" };
        WalkthroughOverlay tour;
        int clicksOnPointedAt = 0;
        int finished = 0;
        std::vector<int> steps;

        EditorStandIn()
        {
            setLookAndFeel (&lookAndFeel);
            addAndMakeVisible (pointedAt);
            pointedAt.onClick = [this] { ++clicksOnPointedAt; };

            // The same bounds are returned for each step, so the hole stays over the button
            // throughout. They are valid in the overlay's own coordinates because resized() puts
            // the overlay at the origin.
            tour.getTargetBounds = [this] (int) { return pointedAt.getBounds(); };
            tour.onStepChanged = [this] (int step) { steps.push_back (step); };
            tour.onFinished = [this] { ++finished; };
            // Added last so that it lies in front of the button, and added hidden so that nothing
            // is covered until startTour().
            addChildComponent (tour);
        }

        // The look and feel is a member, destroyed before the juce::Component base, so the base
        // must let go of it here first.
        ~EditorStandIn() override { setLookAndFeel (nullptr); }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (windowColour)); }

        void resized() override
        {
            pointedAt.setBounds (100, 100, 80, 40);
            tour.setBounds (getLocalBounds());
        }

        void startTour()
        {
            tour.currentStep = 0;
            tour.setVisible (true);
            tour.goToStep();
        }
    };
}

TEST (TourWindow, TheSpotlightShowsTheControlButNothingBeneathTakesAClick)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";

    EditorStandIn editor;
    TestWindow window (editor, { 40, 40, 1020, 680 });
    editor.startTour();

    const auto shown = window.capture();
    writeArtefact (shown, "tour-window-step-0");

    // The control shows undimmed through the hole, the window around it dimmed.
    EXPECT_EQ (shown.getPixelAt (140, 120), renderComponent (editor.pointedAt).getPixelAt (40, 20))
        << "the button as it paints itself";
    // Alpha 0xda is 218 of 255, so the grey of 128 ends near red 23, green 25, blue 29; the
    // tolerance of 1 absorbs rounding.
    const auto dimmed = blendedOver (juce::Colour (windowColour), juce::Colour (0xda05070c));
    EXPECT_TRUE (isCloseTo (shown.getPixelAt (20, 20), dimmed, 1)) << shown.getPixelAt (20, 20).toDisplayString (true);
    // The button's top edge is at y = 100 and its centre at x = 140, so this pixel lies six above
    // the control.
    EXPECT_TRUE (isCloseTo (shown.getPixelAt (140, 94), ThemeColours::accent, 1)) << "the outline";

    // A click on the control inside the hole reaches nothing.
    window.click ({ 140, 120 });
    // A swallowed click gives no condition to wait for. Without this pause the count could be zero
    // merely because the click had not arrived yet.
    pumpMessages (30);
    EXPECT_EQ (editor.clicksOnPointedAt, 0);
    EXPECT_TRUE (editor.tour.isVisible());
    EXPECT_EQ (editor.tour.currentStep, 0);

    // Next, Back and Skip by click; the card stays below the target.
    const auto clickButton = [&] (juce::TextButton& button) { window.click (button.getBounds().getCentre()); };

    clickButton (editor.tour.nextButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.tour.currentStep == 1; })) << "Next";
    ASSERT_TRUE (editor.tour.backButton.isVisible());
    writeArtefact (window.capture(), "tour-window-step-1");

    clickButton (editor.tour.nextButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.tour.currentStep == 2; })) << "Next again";

    clickButton (editor.tour.backButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.tour.currentStep == 1; })) << "Back";

    clickButton (editor.tour.skipButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! editor.tour.isVisible(); })) << "Skip";
    EXPECT_EQ (editor.finished, 1);
    // Start, Next, Next and Back each record a step; Skip ends the tour without adding one.
    EXPECT_EQ (editor.steps, (std::vector<int> { 0, 1, 2, 1 }));

    // Gone: the control takes clicks again.
    EXPECT_EQ (argbAt (window.capture(), 20, 20), windowColour);
    window.click ({ 140, 120 });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor.clicksOnPointedAt == 1; }));
}
