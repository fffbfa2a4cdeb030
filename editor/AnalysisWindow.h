#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tonvo::editor
{

class PhasePopdown;
class SpectrumPopdown;

//==============================================================================
/**
    The content of the analysis window: the editor's spectrum view on the left and its
    phase and stereo view on the right. A plain container: it owns neither view and
    paints nothing of its own, so the views outlive it and keep their timers, and
    taking it apart only lets go of them. Message thread only.
*/
class AnalysisCombinedView : public juce::Component
{
public:
    /** A container for the two views (not owned); the caller adds them. */
    AnalysisCombinedView (SpectrumPopdown* spectrum, PhasePopdown* phase);
    /** Takes the views out of the container without destroying them. */
    ~AnalysisCombinedView() override;

    /** The phase view a third of the width, never under 300 pixels (nor over the
        width); the spectrum view the rest at the left. */
    void resized() override;

    /** Where the views go for a container of the given size: { spectrum, phase }. */
    static std::pair<juce::Rectangle<int>, juce::Rectangle<int>> layoutFor (int width, int height);

    SpectrumPopdown* spectrumView = nullptr;
    PhasePopdown* phaseView = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisCombinedView)
};

//==============================================================================
/**
    The analysis window itself: a top-level desktop window of the plug-in's own (in a
    host never a child of the host's editor frame), always on top, with the system's
    title bar and only a close box. Its close box, or a window manager's close request,
    calls onClose; the window is never destroyed by it, only by its owner.
*/
class AnalysisFloatingWindow : public juce::DocumentWindow
{
public:
    /** On the desktop, with the title and background; the owner applies the rest. */
    AnalysisFloatingWindow();
    /** Lets go of onClose before the window goes. */
    ~AnalysisFloatingWindow() override;

    /** The close box or a close request: onClose when set, else the window hides. */
    void closeButtonPressed() override;

    /** Called for a close; may be empty. */
    std::function<void()> onClose;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisFloatingWindow)
};

} // namespace tonvo::editor
