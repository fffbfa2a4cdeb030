#pragma once

#include "chat/ChatConversation.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tonvo::chat
{

class ChatHistoryComponent;
class ChatProcessorAccess;

//==============================================================================
/**
    The chat's conversations: one per chat mode and Reader channel, which one is on
    screen, and their saved lines in the processor.

    The conversation on screen lives in the transcript (its messages) and here (its
    key, its message count and whether an Analyze of it reached its request); the
    others are kept in a map by key. Every message and every switch rewrites all of
    them into the processor as plain lines, so that a project saved at any moment holds
    the whole chat, and a panel made later (the editor reopened, the project reloaded)
    gets them back. The index at which a conversation's first Analyze request was built
    travels with it; while it is on screen the prompt record holds it, so a switch takes
    the outgoing value and hands back the incoming one.

    Threads: message thread only. Ownership: the transcript and the processor seam are
    the panel's and outlive this; nothing else writes the transcript's messages or the
    saved lines.
*/
class ChatConversations
{
public:
    ChatConversations (ChatHistoryComponent& transcriptToUse, ChatProcessorAccess& processorToUse) noexcept;

    //==============================================================================
    /** The conversation on screen. */
    ConversationKey onScreen() const noexcept            { return { static_cast<int> (currentMode), currentChip }; }
    bool isOnScreen (ConversationKey key) const noexcept { return key == onScreen(); }
    ChatMode mode() const noexcept                       { return currentMode; }
    int chip() const noexcept                            { return currentChip; }
    /** The chip while a stem conversation is on screen, else -1. */
    int stemChip() const noexcept                        { return currentStemChip; }
    /** The last of Full Mix and Mastering that was entered (Full Mix at first). */
    ChatMode lastFullMixOrMasteringMode() const noexcept { return lastFullMixOrMastering; }

    /** Messages added to the conversation on screen (as its saved count says). */
    int messageCount() const noexcept                    { return currentCount; }
    /** The on-screen conversation's messages, oldest first. */
    std::vector<prompts::ChatMessage> messages() const;
    /** The messages of the key's conversation, on screen or put away (none when it was
        never used). */
    std::vector<prompts::ChatMessage> messagesOf (ConversationKey key) const;

    /** An Analyze of the conversation on screen reached its request. */
    bool hasCapture() const noexcept                     { return currentHasCapture; }
    /** The same for a mode's conversation without a channel (the one on screen when it
        is that mode's). */
    bool hasCaptureFor (ChatMode m) const;
    void markCaptured() noexcept                         { currentHasCapture = true; }
    /** The same for the key's conversation, on screen or put away. */
    bool hasCaptureOf (ConversationKey key) const;
    void markCaptured (ConversationKey key);

    /** The first-Analyze index of a conversation put away (-1 before one); the one on
        screen keeps its own in the prompt record. */
    int putAwayAnalyzeIndex (ConversationKey key) const;
    void setPutAwayAnalyzeIndex (ConversationKey key, int index);

    /** The conversations not on screen (the one on screen may hold a stale copy). */
    const ConversationMap& putAway() const noexcept      { return others; }

    //==============================================================================
    /** Puts the conversation on screen away (with its first Analyze's index), saves,
        and brings the key's back, or an empty one: its messages into the transcript,
        its count and capture flag, and saves again. Returns the incoming first-Analyze
        index, -1 for a conversation never analysed. Call it for another key only. */
    int switchTo (ConversationKey key, int outgoingLastAnalyzeIndex);

    /** Appends a message to the key's conversation and saves: into the transcript when
        it is on screen, else into the conversation put away. */
    void append (ConversationKey key, juce::String text, bool isUser);

    /** Reads every conversation from the processor's lines (and merges the dismissed
        topics there), then shows the key on screen's when there is one: true then. */
    bool restore();

    /** Writes every conversation and the dismissed topics into the processor. */
    void save();

private:
    ChatHistoryComponent& transcript;
    ChatProcessorAccess& processor;

    ConversationMap others;
    ChatMode currentMode = ChatMode::stemsOverview;
    int currentChip = -1;
    int currentStemChip = -1;
    ChatMode lastFullMixOrMastering = ChatMode::fullMix;
    int currentCount = 0;
    bool currentHasCapture = false;
};

} // namespace tonvo::chat
