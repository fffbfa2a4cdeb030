#pragma once

#include "editor/PhaseMeterState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TonvoAudioProcessor;

namespace tonvo::editor
{

//==============================================================================
/**
    The phase and stereo view of the analysis window: a goniometer of the master bus
    (a 160 x 160 image into which a cloud of points is drawn every 50 ms and slowly
    faded, scaled into place), live points over it, the phase correlation and stereo
    width meters, a verdict and a hint.

    It follows the master mid and side RMS, the correlation and the sample peak that
    the processor publishes on every block; see PhaseMeterState for the smoothing and
    the silence gate. The timer runs from construction to destruction, visible or not.
    Message thread only.
*/
class PhasePopdown : public juce::Component,
                     public juce::Timer
{
public:
    /** An empty (background-filled) goniometer, the "x" button, the 50 ms timer running. */
    explicit PhasePopdown (TonvoAudioProcessor& processor);
    /** Stops the timer. */
    ~PhasePopdown() override;

    /** "x" was clicked; may be empty (then the view hides itself). */
    std::function<void()> onClose;

    juce::TextButton closeButton;  ///< "x", surface with textDim text

    /** Fills the goniometer with background and lets go of the held spread. */
    void clearGoniometer();
    /** One frame of the cloud into the goniometer: the earlier frames fade, 14 points
        spread by side and mid in the correlation's hue, and the held spread's marks. */
    void drawGoniometerCloud (float correlation, float mid, float side);

    const PhaseMeterState& getState() const noexcept   { return state; }
    const juce::Image& getGoniometer() const noexcept  { return goniometer; }

    //==============================================================================
    /** Reads the meters, smooths them, draws or clears the goniometer, repaints. */
    void timerCallback() override;
    /** Title, goniometer with live points, meters, verdict and hint. */
    void paint (juce::Graphics& g) override;
    /** The "x" at the top right. */
    void resized() override;

private:
    TonvoAudioProcessor& processor;
    juce::Image goniometer;
    juce::Random random;
    PhaseMeterState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhasePopdown)
};

} // namespace tonvo::editor
