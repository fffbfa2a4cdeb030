#include "chat/ChatProcessorAccess.h"

#include "processor/TonvoAudioProcessor.h"

namespace tonvo::chat
{

SavedChatLines TonvoChatProcessorAccess::readSavedChatLines() const
{
    const juce::ScopedLock held (processor.sessionLock);
    return { processor.chatHistory, processor.dismissedAdvice };
}

juce::StringArray TonvoChatProcessorAccess::readDismissedAdvice() const
{
    const juce::ScopedLock held (processor.sessionLock);
    return processor.dismissedAdvice;
}

void TonvoChatProcessorAccess::writeSavedChatLines (const SavedChatLines& lines)
{
    const juce::ScopedLock held (processor.sessionLock);
    processor.chatHistory = lines.chatHistory;
    processor.dismissedAdvice = lines.dismissedAdvice;
}

void TonvoChatProcessorAccess::setSkillLevel (const juce::String& level)
{
    const juce::ScopedLock held (processor.sessionLock);
    processor.skillLevel = level;
}

ChannelMeasurement TonvoChatProcessorAccess::getChannelMeasurement (int slot)
{
    return processor.getChannelMeasurement (slot);
}

} // namespace tonvo::chat
