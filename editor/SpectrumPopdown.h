#pragma once

#include "editor/SpectrumViewState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TonvoAudioProcessor;

namespace tonvo::editor
{

//==============================================================================
/**
    The live spectrum view of the analysis window, with two views chosen in its header:

    - Bands ("FREQUENCY MAP", the default): the seven named bands as columns, with a
      bar per live Reader channel, the master's marks and the references' dashed marks,
      each band marked for actionable masking, buildup or a hot level;
    - FFT ("FFT ANALYZER"): the master's display spectrum from 20 Hz to 20 kHz with the
      reference tracks' curves, each switchable with R1, R2, R3 (the Bands view marks
      every analysed reference whatever the buttons say).

    A 66 ms timer, running from construction to destruction, reads the processor
    (LiveViewReadings) into its SpectrumViewState and repaints; paint reads only that
    state, so it takes no lock. A silent master (sample peak at or below -65 dBFS)
    shows "No signal. Play audio through the master bus" in place of its curve.
    Message thread only.
*/
class SpectrumPopdown : public juce::Component,
                        public juce::Timer
{
public:
    enum class View : std::uint8_t
    {
        bands = 0,
        fft = 1
    };

    /** The Bands view, everything held at 0, the three reference buttons chosen on (lit
        once their references are there), the timer running. */
    explicit SpectrumPopdown (TonvoAudioProcessor& processor);
    /** Stops the timer. */
    ~SpectrumPopdown() override;

    /** "x" was clicked; may be empty (then the view hides itself). */
    std::function<void()> onClose;

    juce::TextButton closeButton;                     ///< "x"
    juce::TextButton bandsButton;                     ///< "Bands"
    juce::TextButton fftButton;                       ///< "FFT"
    std::array<juce::TextButton, 3> referenceButtons; ///< "R1".."R3", toggles, lit while their reference shows

    View view = View::bands;                          ///< the view shown
    std::array<bool, 3> referenceVisible { true, true, true }; ///< the user's choice per R button (on at first)

    const SpectrumViewState& getState() const noexcept   { return state; }

    //==============================================================================
    /** Reads the processor into the state and repaints. */
    void timerCallback() override;
    /** The header, then the chosen view. */
    void paint (juce::Graphics& g) override;
    /** The header buttons at the top right, the reference buttons from x 170. */
    void resized() override;

private:
    void styleButton (juce::TextButton& button);
    /** Each R button enabled while its slot has a reference curve, and lit while that
        curve shows. */
    void showReferenceButtons();
    void paintBands (juce::Graphics& g);
    void paintFft (juce::Graphics& g);

    TonvoAudioProcessor& processor;
    SpectrumViewState state;
    std::unique_ptr<SpectrumReadings> readings;   // one tick's copies, kept off the stack

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumPopdown)
};

} // namespace tonvo::editor
