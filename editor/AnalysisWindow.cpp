#include "editor/AnalysisWindow.h"

#include "editor/EditorTexts.h"
#include "editor/PhasePopdown.h"
#include "editor/SpectrumPopdown.h"
#include "editor/TonvoPluginEditor.h"

namespace texts = tonvo::editor::texts;
using tonvo::chat::ChatMode;

namespace
{
    constexpr juce::uint32 windowBackground = 0xff10121a;
    constexpr int minimumPhaseWidth = 300;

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
AnalysisCombinedView::AnalysisCombinedView (SpectrumPopdown* spectrum, PhasePopdown* phase)
    : spectrumView (spectrum), phaseView (phase)
{
}

AnalysisCombinedView::~AnalysisCombinedView()
{
    // The editor owns the views; they must survive the container.
    removeAllChildren();
}

std::pair<juce::Rectangle<int>, juce::Rectangle<int>> AnalysisCombinedView::layoutFor (int width, int height)
{
    const int w = juce::jmax (0, width);
    const int h = juce::jmax (0, height);
    const int phaseW = juce::jmin (juce::jmax (minimumPhaseWidth, w / 3), w);
    return { { 0, 0, w - phaseW, h }, { w - phaseW, 0, phaseW, h } };
}

void AnalysisCombinedView::resized()
{
    const auto [spectrumBounds, phaseBounds] = layoutFor (getWidth(), getHeight());

    if (phaseView != nullptr)
        phaseView->setBounds (phaseBounds);

    if (spectrumView != nullptr)
        spectrumView->setBounds (spectrumBounds);
}

//==============================================================================
AnalysisFloatingWindow::AnalysisFloatingWindow()
    : juce::DocumentWindow (texts::analysisWindowTitle, juce::Colour (windowBackground),
                            juce::DocumentWindow::closeButton, true)
{
}

AnalysisFloatingWindow::~AnalysisFloatingWindow()
{
    onClose = nullptr;
}

void AnalysisFloatingWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
    else
        setVisible (false);
}

//==============================================================================
// The editor's side of the window: the Spectrum button, and the close that the button,
// the window's close box and either view's "x" share.

void TonvoPluginEditor::toggleAnalysisWindow()
{
    if (analysisWindow == nullptr)
    {
        // Built once; from now on only hidden and shown until the editor goes.
        auto view = std::make_unique<AnalysisCombinedView> (&spectrumView, &phaseView);
        spectrumView.setVisible (true);
        view->addAndMakeVisible (spectrumView);
        phaseView.setVisible (true);
        view->addAndMakeVisible (phaseView);
        analysisView = std::move (view);

        analysisWindow = openAnalysisWindow (*analysisView, lookAndFeel);
        analysisWindow->onClose = [this] { closeAnalysisWindow(); };
    }
    else if (analysisWindow->isVisible())
    {
        closeAnalysisWindow();
        return;
    }

    spectrumView.setVisible (true);
    phaseView.setVisible (true);
    analysisWindow->setVisible (true);

    // A question asked while the window shows belongs to the spectrum conversation.
    chat.setMode (ChatMode::spectrum, -1);
}

void TonvoPluginEditor::closeAnalysisWindow()
{
    // Only hidden: the views go on ticking, so the window shows current readings when
    // it opens again.
    if (analysisWindow != nullptr)
        analysisWindow->setVisible (false);

    switch (windowHeader.currentTab())
    {
        case EditorTab::stems:      chat.setMode (ChatMode::stemsOverview, -1); break;
        case EditorTab::fullMix:    chat.setMode (ChatMode::fullMix, -1); break;
        case EditorTab::mastering:
        default:                    chat.setMode (ChatMode::mastering, -1); break;
    }
}
