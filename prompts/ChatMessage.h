#pragma once

#include <juce_core/juce_core.h>

namespace tonvo::prompts
{

/** One message of a conversation as it enters and leaves the transcript: its text and
    whether the user wrote it (else the assistant answered it). The prompt builders read
    the transcript as these, so the type lives with them and the chat uses it too. */
struct ChatMessage
{
    juce::String text;
    bool isUser = false;

    bool operator== (const ChatMessage& other) const { return text == other.text && isUser == other.isUser; }
};

} // namespace tonvo::prompts
