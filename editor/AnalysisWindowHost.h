#pragma once

#include "editor/AnalysisWindow.h"
#include "editor/PhasePopdown.h"
#include "editor/SpectrumPopdown.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class TonvoAudioProcessor;

namespace tonvo::editor
{

//==============================================================================
/**
    The analysis window's ownership: the live spectrum and phase views, which live as
    long as the plug-in window, and "TONVO - Analysis" with its content, built at the
    first opening and from then on only hidden and shown again.

    The views' "x" buttons and the window's close box run the close action given at
    construction (the plug-in window's close, which also gives the chat its tab's
    mode); this part only shows and hides, and never touches the chat.

    Threads and ownership: message thread only. Declared in the order views, content,
    window, so the window goes first, then the content (letting go of the views), then
    the views; the destructor waits for nothing. Hidden, the views keep their timers
    running, so the window shows current readings when it opens again.
*/
class AnalysisWindowHost
{
public:
    /** The two views on the processor, their "x" wired to `closeAction`. */
    AnalysisWindowHost (TonvoAudioProcessor& processor, std::function<void()> closeAction);
    ~AnalysisWindowHost();

    /** True while the window exists and is visible. */
    bool isShowing() const;
    /** Shows the window with the views, building it (780 x 340 at (220, 180), drawn with
        the look-and-feel) at the first opening; shown again it keeps the place and size
        the user left it at. */
    void show (juce::LookAndFeel& lookAndFeel);
    /** Hides the window, if there is one; the views stay as they are. */
    void hide();

    /** The spectrum view, shown only in the window. */
    SpectrumPopdown& spectrumView() noexcept                { return spectrum; }
    /** The phase and stereo view, shown only in the window. */
    PhasePopdown& phaseView() noexcept                      { return phase; }
    /** The window's content; null until the first opening. */
    AnalysisCombinedView* container() const noexcept        { return content.get(); }
    /** The window; null until the first opening. */
    AnalysisFloatingWindow* window() const noexcept         { return floating.get(); }

private:
    std::function<void()> close;
    SpectrumPopdown spectrum;
    PhasePopdown phase;
    std::unique_ptr<AnalysisCombinedView> content;
    std::unique_ptr<AnalysisFloatingWindow> floating;

    JUCE_DECLARE_NON_COPYABLE (AnalysisWindowHost)
};

} // namespace tonvo::editor
