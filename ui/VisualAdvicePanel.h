#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace tonvo::ui
{

//==============================================================================
/** How a card's value or a bar reads against its target: the colour it is drawn in. */
enum class VisualAdviceStatus : std::int32_t
{
    inRange = 0,   ///< green 0xff3fb058, whatever the scheme
    watch = 1,     ///< orange 0xffe07b00, whatever the scheme
    actHere = 2,   ///< the scheme's accent
    neutral = 3    ///< the scheme's textDim, as is any other value
};

/** The colour of a status, read from the palette now; a value outside the four paints
    like neutral. */
juce::Colour visualAdviceStatusColour (VisualAdviceStatus status);

/** One metric tile of the visual view. */
struct VisualAdviceCard
{
    juce::String title;   ///< small caption ("INTEGRATED LUFS")
    juce::String line1;   ///< the value in large type, in the status colour
    juce::String line2;   ///< the target or explanation line
    VisualAdviceStatus status = VisualAdviceStatus::neutral;
};

/** One row of the visual view's chart: a horizontal bar with the measured value's
    marker, an optional target band and a verdict text, in axis units. */
struct VisualAdviceBar
{
    juce::String label;      ///< row name, right-aligned left of the bar ("Sub")
    juce::String sublabel;   ///< smaller second line under the label, may be empty ("20-80 Hz")
    juce::String text;       ///< verdict text right of the bar
    float targetLow = 0.0f;  ///< lower end of the target band
    float targetHigh = 0.0f; ///< upper end of the target band
    float value = 0.0f;      ///< the measured value
    float axisMin = 0.0f;    ///< value at the bar's left end
    float axisMax = 1.0f;    ///< value at the bar's right end
    bool hasTarget = false;  ///< draw the target band
    VisualAdviceStatus status = VisualAdviceStatus::neutral;  ///< colour of the marker and the text
};

//==============================================================================
/**
    The chat's visual advice view: a title, a grid of metric cards, a titled chart of
    horizontal bars against genre targets with a colour legend, and a footer, or one
    centred placeholder message when there is nothing to show.

    It knows nothing of measurements: it paints exactly what setContent or clear gave
    it. Its 700 ms timer runs for its whole life, visible or not, and only calls onTick
    (the chat's refresh rides on it). RESET and AVG/PEAK share one place at the top
    right and start hidden; the chat shows at most one of them, relabels AVG/PEAK and
    writes the peak flag directly. The panel takes no clicks itself; its buttons do.
    Message thread only.
*/
class VisualAdvicePanel : public juce::Component,
                          public juce::Timer
{
public:
    /** Called on every timer tick; may be empty. */
    std::function<void()> onTick;
    /** Called when RESET is clicked; may be empty. */
    std::function<void()> onReset;
    /** Called after AVG/PEAK is clicked, with the new peak flag; may be empty. */
    std::function<void (bool peak)> onModeChanged;

    /** The message shown before any content. */
    static constexpr const char* initialPlaceholder = "Run an analysis and the visual view fills in here.";

    /** The placeholder state, both buttons hidden, the timer running at 700 ms. */
    VisualAdvicePanel();

    /** Stops the timer. */
    ~VisualAdvicePanel() override;

    /** Replaces the whole content (the lists are taken over), empties the placeholder
        and repaints. */
    void setContent (juce::String newTitle, std::vector<VisualAdviceCard> newCards, juce::String newSectionTitle,
                     std::vector<VisualAdviceBar> newBars, juce::String newFooter);

    /** Empties the content, shows `message` in its place and repaints. */
    void clear (juce::String message);

    const juce::String& getTitle() const noexcept                  { return title; }
    const juce::String& getSectionTitle() const noexcept           { return sectionTitle; }
    const juce::String& getFooter() const noexcept                 { return footer; }
    const juce::String& getPlaceholder() const noexcept            { return placeholder; }
    const std::vector<VisualAdviceCard>& getCards() const noexcept { return cards; }
    const std::vector<VisualAdviceBar>& getBars() const noexcept   { return bars; }

    //==============================================================================
    /** The placeholder, or title, cards, chart with legend and footer. */
    void paint (juce::Graphics& g) override;
    /** Both buttons at (width - 70, 6), 58 x 18. */
    void resized() override;
    /** Calls onTick. */
    void timerCallback() override;

    //==============================================================================
    juce::TextButton resetButton { "RESET" };  ///< text "RESET" on accentDeep
    juce::TextButton modeButton { "AVG" };     ///< "AVG" or "PEAK", following peak
    bool peak = false;                         ///< the AVG/PEAK state

private:
    void paintContent (juce::Graphics& g) const;

    juce::String title, sectionTitle, footer;
    juce::String placeholder { initialPlaceholder };
    std::vector<VisualAdviceCard> cards;
    std::vector<VisualAdviceBar> bars;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VisualAdvicePanel)
};

} // namespace tonvo::ui
