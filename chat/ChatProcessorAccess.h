#pragma once

#include "processor/state/AnalysisRecords.h"

#include <juce_core/juce_core.h>

class TonvoAudioProcessor;

namespace tonvo::chat
{

//==============================================================================
/** The processor's two saved lists of the chat: the conversation lines and the
    advice topics the user dismissed. */
struct SavedChatLines
{
    juce::StringArray chatHistory;
    juce::StringArray dismissedAdvice;
};

//==============================================================================
/**
    What the chat panel reads and writes of the main processor, and nothing more, so
    that the panel follows the processor through this one seam. Every call takes the
    lock its data needs for the copy only and returns a copy. Message thread.
*/
class ChatProcessorAccess
{
public:
    virtual ~ChatProcessorAccess() = default;

    /** Both saved lists, copied together. */
    virtual SavedChatLines readSavedChatLines() const = 0;
    /** The dismissed topics alone. */
    virtual juce::StringArray readDismissedAdvice() const = 0;
    /** Replaces both saved lists together. */
    virtual void writeSavedChatLines (const SavedChatLines& lines) = 0;
    /** Adds a dismissed topic unless it is there already, in one step. */
    virtual void addDismissedTopic (const juce::String& topic) = 0;

    /** Sets the proficiency level the processor's analyses are made for. */
    virtual void setSkillLevel (const juce::String& level) = 0;

    /** The record of Reader slot 0..31 (the master bus channel for slot 0 without a
        Reader once it was measured; a default record otherwise). */
    virtual processor::ChannelMeasurement getChannelMeasurement (int slot) = 0;
};

//==============================================================================
/** The seam over the real main processor, which must outlive it. */
class TonvoChatProcessorAccess final : public ChatProcessorAccess
{
public:
    explicit TonvoChatProcessorAccess (TonvoAudioProcessor& processorToUse) noexcept : processor (processorToUse) {}

    SavedChatLines readSavedChatLines() const override;
    juce::StringArray readDismissedAdvice() const override;
    void writeSavedChatLines (const SavedChatLines& lines) override;
    void addDismissedTopic (const juce::String& topic) override;
    void setSkillLevel (const juce::String& level) override;
    processor::ChannelMeasurement getChannelMeasurement (int slot) override;

private:
    TonvoAudioProcessor& processor;
};

} // namespace tonvo::chat
