#pragma once

#include "reader/ReaderStatus.h"

#include <juce_audio_processors/juce_audio_processors.h>

class ReaderAudioProcessor;

//==============================================================================
/**
    The Reader's plug-in window: a fixed 360 x 200 status card telling the user whether
    this channel reaches the main plug-in, on which slot, what it measures, and what to
    do when it does not. It has no controls and keeps no state: every paint reads the
    processor afresh, eight times a second. Message thread only.
*/
class ReaderAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                         public juce::Timer
{
public:
    /** The card's colours (ARGB). */
    struct Colours
    {
        static constexpr juce::uint32 background = 0xFF11131A;
        static constexpr juce::uint32 card       = 0xFF181B24;
        static constexpr juce::uint32 value      = 0xFFE6E8EF;
        static constexpr juce::uint32 label      = 0xFF8B90A0;
        static constexpr juce::uint32 accent     = 0xFFE8384F;
        static constexpr juce::uint32 good       = 0xFF3ECF8E;
    };

    /** The typeface of every text on the card. */
    static constexpr const char* typefaceName = "DejaVu Sans";

    /** The card for `processorToShow`, refreshed every 125 ms; names typefaceName as
        the default sans-serif typeface. */
    explicit ReaderAudioProcessorEditor (ReaderAudioProcessor& processorToShow);

    /** Stops the refresh. */
    ~ReaderAudioProcessorEditor() override;

    /** Draws the card from the processor's current state. */
    void paint (juce::Graphics& g) override;

    /** Repaints the whole window. */
    void timerCallback() override;

private:
    /** The card as the processor's state says now. */
    tonvo::reader::ReaderStatus currentStatus() const;

    /** Takes one 18 px row from the top of `area`: the label in its left 110 px, the
        value in the rest. */
    void drawStatusRow (juce::Graphics& g, juce::Rectangle<int>& area, const juce::String& label,
                        const juce::String& value, juce::Colour valueColour) const;

    ReaderAudioProcessor& reader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReaderAudioProcessorEditor)
};
