#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tonvo::editor
{

//==============================================================================
/** One step of the guided tour. */
struct WalkthroughStep
{
    juce::String title;  ///< the card's bold first line
    juce::String body;   ///< the explanation under it
};

//==============================================================================
/**
    The twelve-step guided tour, drawn over the whole editor window: each step dims the
    window, leaves a spotlight hole around the control it explains, and shows a card
    with a title, a body, a step counter and "Skip tour", "Back" and "Next" ("Done" on
    the last step). Steps 7 to 9 animate a small illustration of the spectrum view, the
    masking radar and the goniometer.

    It knows nothing of the editor: the editor answers getTargetBounds with the
    spotlight of each step, hears of step changes through onStepChanged and of the
    end through onFinished. Without getTargetBounds every step dims the whole window
    and centres its card. While it shows it takes every click over its area, so not
    even the control inside the hole can be clicked; its own buttons aside, a click
    does nothing.

    The editor adds it hidden over its whole area, sets currentStep to 0, shows it and
    calls goToStep. The 33 ms animation timer runs exactly while step 7, 8 or 9 shows
    and repaints only the card. Message thread only.
*/
class WalkthroughOverlay : public juce::Component,
                           public juce::Timer
{
public:
    /** The twelve steps and the three buttons; the timer stopped, the visibility left
        as it is. */
    WalkthroughOverlay();
    /** Stops the timer. */
    ~WalkthroughOverlay() override;

    //==============================================================================
    /** The spotlight of a step in this component's coordinates; may be empty (an
        empty rectangle: nothing to point at). */
    std::function<juce::Rectangle<int> (int step)> getTargetBounds;
    /** The tour ended by Skip or Done; may be empty. */
    std::function<void()> onFinished;
    /** A step is about to show (the editor may switch tabs and relayout); may be empty. */
    std::function<void (int step)> onStepChanged;

    std::vector<WalkthroughStep> steps;   ///< the twelve steps, in order
    int currentStep = 0;                  ///< the step shown
    juce::TextButton skipButton;          ///< "Skip tour", transparent with textDim text
    juce::TextButton backButton;          ///< "Back", hidden on step 0
    juce::TextButton nextButton;          ///< "Next", "Done" on the last step; accent with white text
    /** The illustrations' clock: grows by 1/30 per timer tick, never reset. */
    float animationPhase = 0.0f;

    //==============================================================================
    /** Shows currentStep: tells onStepChanged, runs the timer on steps 7 to 9 only,
        sets Back and Next for the step, lays out and repaints. */
    void goToStep();

    /** The card of the current step (its size by the step, its place by the step's
        target: centred, beside a tall target, else below or above it). */
    juce::Rectangle<int> getCardBounds() const;

    /** The spotlight hole of a target: the target grown by 6 on every side. */
    static juce::Rectangle<int> holeAround (juce::Rectangle<int> target);

    /** True while the animation timer runs. */
    bool isAnimating() const noexcept   { return isTimerRunning(); }

    /** A labelled meter of the illustrations: the label in the left 42 px, a surface
        track and a fill of the value's share of it, never narrower than 4 px. */
    static void paintMeterBar (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label, float value,
                               juce::Colour colour);

    /** One tick of the animation timer: the phase moves on and the card repaints. */
    void timerCallback() override;

    //==============================================================================
    /** Backdrop with the hole, card, title, body, illustration and counter. */
    void paint (juce::Graphics& g) override;
    /** The three buttons along the card's bottom. */
    void resized() override;

private:
    juce::Rectangle<int> currentTarget() const;
    void finish();

    void paintBandBarsIllustration (juce::Graphics& g, juce::Rectangle<int> area, int highlightA, int highlightB) const;
    void paintSpectrumIllustration (juce::Graphics& g, juce::Rectangle<int> area) const;
    void paintMaskingIllustration (juce::Graphics& g, juce::Rectangle<int> area) const;
    void paintPhaseIllustration (juce::Graphics& g, juce::Rectangle<int> area) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WalkthroughOverlay)
};

} // namespace tonvo::editor
