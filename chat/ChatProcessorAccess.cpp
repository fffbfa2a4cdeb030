/*
 * Forwards the chat's calls to the processor: saved lines, dismissed topics and skill level go
 * through its session, measurements to the processor directly. Nothing is cached here, so each
 * read asks again.
 */
#include "chat/ChatProcessorAccess.h"

#include "processor/TonvoAudioProcessor.h"

using tonvo::processor::ChannelMeasurement;

namespace tonvo::chat
{

SavedChatLines TonvoChatProcessorAccess::readSavedChatLines() const
{
    const auto conversation = processor.session().getConversation();
    // Both lists have the same type and are matched by position, so swapping them would still
    // compile.
    return { conversation.chatHistory, conversation.dismissedAdvice };
}

juce::StringArray TonvoChatProcessorAccess::readDismissedAdvice() const
{
    return processor.session().getDismissedAdvice();
}

void TonvoChatProcessorAccess::writeSavedChatLines (const SavedChatLines& lines)
{
    processor.session().setConversation ({ lines.chatHistory, lines.dismissedAdvice });
}

void TonvoChatProcessorAccess::addDismissedTopic (const juce::String& topic)
{
    processor.session().addDismissedAdvice (topic);
}

void TonvoChatProcessorAccess::setSkillLevel (const juce::String& level)
{
    processor.session().setSkillLevel (level);
}

ChannelMeasurement TonvoChatProcessorAccess::getChannelMeasurement (int slot)
{
    return processor.getChannelMeasurement (slot);
}

} // namespace tonvo::chat
