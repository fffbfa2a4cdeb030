#include "editor/AnalysisWindowHost.h"

#include "processor/TonvoAudioProcessor.h"

namespace tonvo::editor
{

namespace
{
    /** The window over `content` with the editor's look-and-feel, as it first shows:
        780 x 340 at (220, 180). Only at creation: a window shown again keeps the place
        and size the user left it at. */
    std::unique_ptr<AnalysisFloatingWindow> openAnalysisWindow (juce::Component& content, juce::LookAndFeel& lookAndFeel)
    {
        auto window = std::make_unique<AnalysisFloatingWindow>();

        // A top-level window inherits nothing from the editor: without this the views'
        // buttons would draw in the framework's default look.
        window->setLookAndFeel (&lookAndFeel);
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (&content, false);
        window->setResizable (true, false);
        window->setAlwaysOnTop (true);
        window->setSize (780, 340);
        window->setTopLeftPosition (220, 180);
        window->setVisible (true);
        return window;
    }
}

//==============================================================================
AnalysisWindowHost::AnalysisWindowHost (TonvoAudioProcessor& processor, std::function<void()> closeAction)
    : close (std::move (closeAction)), spectrum (processor), phase (processor)
{
    spectrum.onClose = [this] { close(); };
    phase.onClose = [this] { close(); };
}

AnalysisWindowHost::~AnalysisWindowHost() = default;

bool AnalysisWindowHost::isShowing() const
{
    return floating != nullptr && floating->isVisible();
}

void AnalysisWindowHost::show (juce::LookAndFeel& lookAndFeel)
{
    if (floating == nullptr)
    {
        // Built once; from now on only hidden and shown until the editor goes.
        auto view = std::make_unique<AnalysisCombinedView> (&spectrum, &phase);
        spectrum.setVisible (true);
        view->addAndMakeVisible (spectrum);
        phase.setVisible (true);
        view->addAndMakeVisible (phase);
        content = std::move (view);

        floating = openAnalysisWindow (*content, lookAndFeel);
        floating->onClose = [this] { close(); };
    }

    spectrum.setVisible (true);
    phase.setVisible (true);
    floating->setVisible (true);
}

void AnalysisWindowHost::hide()
{
    // Only hidden: the views go on ticking, so the window shows current readings when
    // it opens again.
    if (floating != nullptr)
        floating->setVisible (false);
}

} // namespace tonvo::editor
