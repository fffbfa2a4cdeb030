/*
 * Checks how a combined view divides its width between a spectrum view and a phase view, and that
 * destroying it leaves both usable. Each test builds a rig, then a container whose views are
 * constructed from the rig's processor, so the rig comes first and is destroyed last. Resizing the
 * combined view places both children, and the outcome is compared with fixed numbers and with the
 * static layout function.
 */
#include "editor/AnalysisWindow.h"
#include "editor/PhasePopdown.h"
#include "editor/SpectrumPopdown.h"

#include "tests/editor/LiveViewRig.h"

#include <gtest/gtest.h>

using tonvo::editor::AnalysisCombinedView;
using tonvo::editor::PhasePopdown;
using tonvo::editor::SpectrumPopdown;

using namespace tonvo::test;
using Bounds = juce::Rectangle<int>;

namespace
{
    /** The two views of one processor in a container, as the editor puts them there. */
    struct Container
    {
        explicit Container (LiveViewRig& rig) : spectrum (rig.processor), phase (rig.processor)
        {
            view = std::make_unique<AnalysisCombinedView> (&spectrum, &phase);
            view->addAndMakeVisible (spectrum);
            view->addAndMakeVisible (phase);
        }

        SpectrumPopdown spectrum;
        PhasePopdown phase;
        // Holds plain pointers to the two views above, so it is declared after them and is
        // destroyed before them.
        std::unique_ptr<AnalysisCombinedView> view;
    };
}

TEST (AnalysisCombinedView, ThePhaseViewTakesAThirdButNeverLessThan300PixelsNorMoreThanTheWidth)
{
    LiveViewRig rig;
    Container container (rig);

    struct Case
    {
        int width;
        int phaseWidth;
    };

    // Widths of 300 and less leave the spectrum view nothing; from 900 on a third
    // (truncated) goes to the phase view.
    const Case cases[] {
        { 0, 0 },     { 120, 120 }, { 300, 300 }, { 301, 300 }, { 780, 300 }, { 899, 300 },
        { 900, 300 }, { 903, 301 }, { 960, 320 }, { 1200, 400 }, { 1202, 400 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // The resize itself lays out the children. At 1202 a third is 400, which leaves the
        // spectrum view 802; at 301 a third is only 100, so the phase view is raised to 300 and
        // one pixel remains.
        container.view->setSize (c.width, 340);
        EXPECT_EQ (container.phase.getBounds(), Bounds (c.width - c.phaseWidth, 0, c.phaseWidth, 340));
        EXPECT_EQ (container.spectrum.getBounds(), Bounds (0, 0, c.width - c.phaseWidth, 340));

        const auto [spectrum, phase] = AnalysisCombinedView::layoutFor (c.width, 340);
        EXPECT_EQ (spectrum, container.spectrum.getBounds());
        EXPECT_EQ (phase, container.phase.getBounds());
    }

    container.view->setSize (780, 0);
    // A height of zero must not disturb the horizontal split: 780 - 300 still puts the phase view
    // at 480.
    EXPECT_EQ (container.phase.getBounds(), Bounds (480, 0, 300, 0));
}

TEST (AnalysisCombinedView, DestroyingItLetsGoOfTheViewsWhichKeepTicking)
{
    LiveViewRig rig;
    Container container (rig);
    container.view->setSize (780, 340);
    ASSERT_EQ (container.spectrum.getParentComponent(), container.view.get());

    container.view.reset();

    EXPECT_EQ (container.spectrum.getParentComponent(), nullptr);
    EXPECT_EQ (container.phase.getParentComponent(), nullptr);
    EXPECT_TRUE (container.spectrum.isTimerRunning());
    EXPECT_TRUE (container.phase.isTimerRunning());
    EXPECT_EQ (container.phase.getBounds(), Bounds (480, 0, 300, 340));

    // Still whole: a tick reads the processor and paints.
    container.spectrum.timerCallback();
    container.phase.timerCallback();
    EXPECT_TRUE (container.spectrum.getState().masterSilent);
}
