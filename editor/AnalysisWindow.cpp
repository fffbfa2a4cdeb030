#include "editor/AnalysisWindow.h"

#include "editor/EditorTexts.h"
#include "editor/PhasePopdown.h"
#include "editor/SpectrumPopdown.h"
#include "editor/TonvoPluginEditor.h"

namespace texts = tonvo::editor::texts;
using tonvo::chat::ChatMode;

namespace tonvo::editor
{

namespace
{
    constexpr juce::uint32 windowBackground = 0xff10121a;
    constexpr int minimumPhaseWidth = 300;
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

} // namespace tonvo::editor

using tonvo::editor::EditorTab;

//==============================================================================
// The editor's side of the window: the Spectrum button, and the close that the button,
// the window's close box and either view's "x" share.

void TonvoPluginEditor::toggleAnalysisWindow()
{
    if (analysisHost.isShowing())
    {
        closeAnalysisWindow();
        return;
    }

    analysisHost.show (lookAndFeel);

    // A question asked while the window shows belongs to the spectrum conversation.
    chat.setMode (ChatMode::spectrum, -1);
}

void TonvoPluginEditor::closeAnalysisWindow()
{
    analysisHost.hide();

    // The chat takes the tab's mode back; a capture runs on whatever it shows. One
    // armed for a channel of the Stems tab brings that channel's conversation back,
    // where its answer lands.
    const bool channelCapture = (chat.capture().isActive() || chat.requests().isAnalysisPending())
                                && chat.armedMode() == ChatMode::stem && chat.armedChip() >= 0;

    switch (windowHeader.currentTab())
    {
        case EditorTab::stems:
            if (channelCapture)
                chat.setMode (ChatMode::stem, chat.armedChip());
            else
                chat.setMode (ChatMode::stemsOverview, -1);
            break;

        case EditorTab::fullMix:    chat.setMode (ChatMode::fullMix, -1); break;
        case EditorTab::mastering:
        default:                    chat.setMode (ChatMode::mastering, -1); break;
    }
}
