/*
 * Splits the chat in two: the live conversation is spread over the transcript and a few members,
 * and the rest sit in a map. Lookups of messages and capture flags test for the on-screen key
 * first, since its map entry can be missing or out of date. Switching copies the live state into
 * the map and loads another entry. Appending and switching end in a save, which passes the map and
 * the live state side by side; restoring runs the other way.
 */
#include "chat/ChatConversations.h"

#include "chat/ChatHistoryComponent.h"
#include "chat/ChatHistoryLines.h"
#include "chat/ChatProcessorAccess.h"
#include "chat/TranscriptText.h"

using tonvo::prompts::ChatMessage;

namespace tonvo::chat
{

ChatConversations::ChatConversations (ChatHistoryComponent& transcriptToUse, ChatProcessorAccess& processorToUse) noexcept
    : transcript (transcriptToUse), processor (processorToUse)
{
}

std::vector<ChatMessage> ChatConversations::messages() const
{
    return transcript.getMessages();
}

std::vector<ChatMessage> ChatConversations::messagesOf (ConversationKey key) const
{
    if (isOnScreen (key))
        return messages();

    const auto found = others.find (key);
    return found != others.end() ? found->second.messages : std::vector<ChatMessage>();
}

bool ChatConversations::hasCaptureOf (ConversationKey key) const
{
    if (isOnScreen (key))
        return currentHasCapture;

    const auto found = others.find (key);
    return found != others.end() && found->second.hasCapture;
}

void ChatConversations::markCaptured (ConversationKey key)
{
    // No save follows, because the flag is not part of the saved lines. For a key not yet in the
    // map, the subscript creates an empty conversation to carry it.
    if (isOnScreen (key))
        currentHasCapture = true;
    else
        others[key].hasCapture = true;
}

int ChatConversations::putAwayAnalyzeIndex (ConversationKey key) const
{
    const auto found = others.find (key);
    return found != others.end() ? found->second.lastAnalyzeMessageIndex : -1;
}

void ChatConversations::setPutAwayAnalyzeIndex (ConversationKey key, int index)
{
    if (! isOnScreen (key))
        others[key].lastAnalyzeMessageIndex = index;
}

bool ChatConversations::hasCaptureFor (ChatMode m) const
{
    // Only the mode is compared, so with a stem on chip 4 on screen, asking for stem mode answers
    // for chip 4 and not for the entry at -1.
    if (m == currentMode)
        return currentHasCapture;

    const auto found = others.find ({ static_cast<int> (m), -1 });
    return found != others.end() && found->second.hasCapture;
}

//==============================================================================
int ChatConversations::switchTo (ConversationKey key, int outgoingLastAnalyzeIndex)
{
    // Must run before the mode and chip change, since onScreen() is built from them.
    auto& putAwayNow = others[onScreen()];
    putAwayNow.messages = transcript.getMessages();
    putAwayNow.messageCount = currentCount;
    putAwayNow.hasCapture = currentHasCapture;
    putAwayNow.lastAnalyzeMessageIndex = outgoingLastAnalyzeIndex;

    save();

    // From here until the transcript is replaced, a save would file the outgoing messages under
    // the incoming key.
    currentMode = static_cast<ChatMode> (key.mode);
    currentChip = key.chip;

    if (currentMode == ChatMode::fullMix || currentMode == ChatMode::mastering)
        lastFullMixOrMastering = currentMode;

    currentStemChip = currentMode == ChatMode::stem ? key.chip : -1;
    currentCount = 0;

    int incomingLastAnalyzeIndex = -1;
    const auto found = others.find (key);

    if (found != others.end())
    {
        transcript.setMessages (found->second.messages);
        currentCount = found->second.messageCount;
        currentHasCapture = found->second.hasCapture;
        incomingLastAnalyzeIndex = found->second.lastAnalyzeMessageIndex;
    }
    else
    {
        // A new key gets no map entry yet; the next switch away from it creates one.
        transcript.setMessages ({});
        currentHasCapture = false;
    }

    save();
    return incomingLastAnalyzeIndex;
}

void ChatConversations::append (ConversationKey key, juce::String text, bool isUser)
{
    if (isOnScreen (key))
    {
        ++currentCount;
        transcript.addMessage (std::move (text), isUser);
    }
    else
    {
        // Stored as the transcript would store it, so it reads the same once it is back.
        auto& conversation = others[key];
        ++conversation.messageCount;
        conversation.messages.push_back ({ isUser ? std::move (text) : normaliseDashes (text), isUser });
    }

    save();
}

//==============================================================================
bool ChatConversations::restore()
{
    others.clear();

    const auto saved = processor.readSavedChatLines();
    auto restored = readChatHistoryLines (saved.chatHistory, saved.dismissedAdvice);
    others = std::move (restored.conversations);

    // The history goes back unchanged; only the merged topics differ. Later saves read the topics
    // from the processor, so they must be there first.
    processor.writeSavedChatLines ({ saved.chatHistory, restored.dismissedTopics });

    const auto found = others.find (onScreen());

    // The transcript and the count stay as they were in this case.
    if (found == others.end())
        return false;

    transcript.setMessages (found->second.messages);
    currentCount = found->second.messageCount;
    return true;
}

void ChatConversations::save()
{
    const auto topics = processor.readDismissedAdvice();
    const auto lines = writeChatHistoryLines (others, onScreen(), currentCount, transcript.getMessages(), topics);
    processor.writeSavedChatLines ({ lines, topics });
}

} // namespace tonvo::chat
