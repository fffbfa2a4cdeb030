#pragma once

#include <juce_core/juce_core.h>

/** One message of a conversation as it enters and leaves the transcript: its text and
    whether the user wrote it (else the assistant answered it). */
struct ChatMessage
{
    juce::String text;
    bool isUser = false;

    bool operator== (const ChatMessage& other) const { return text == other.text && isUser == other.isUser; }
};
