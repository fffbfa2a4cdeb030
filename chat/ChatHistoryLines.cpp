/*
 * Turns the chat's conversations and dismissed topics into prefixed lines and rebuilds them in a
 * single pass. The writer gives each conversation a context line followed by its messages, so a
 * message line carries no key and belongs to the conversation opened before it. The reader
 * therefore depends on line order: it fills one open conversation and files it when the next
 * usable context line or the end arrives. Damaged numbers become 0 or a limit of int instead of
 * failing.
 */
#include "chat/ChatHistoryLines.h"

#include "platform/NumberText.h"

#include <limits>
#include <set>

using tonvo::prompts::ChatMessage;

namespace tonvo::chat
{

namespace
{
    const juce::String contextPrefix ("CTX|");
    const juce::String messagePrefix ("MSG|");
    const juce::String dismissedPrefix ("DIS|");

    void appendConversation (juce::StringArray& lines, ConversationKey key, int count,
                             const std::vector<ChatMessage>& messages)
    {
        // The count is written as given, not taken from the messages: mode 1, chip 2, count 5
        // gives "CTX|1|2|5".
        lines.add (contextPrefix + juce::String (key.mode) + "|" + juce::String (key.chip) + "|" + juce::String (count));

        for (const auto& message : messages)
            lines.add (messagePrefix + (message.isUser ? "U|" : "A|") + message.text.removeCharacters ("|"));
    }

    /** Every field between bars, empty ones kept. */
    juce::StringArray splitFields (const juce::String& line)
    {
        // The result has one field more than the line has bars: "CTX|1||" gives "CTX", "1" and two
        // empty fields.
        juce::StringArray fields;
        int start = 0;

        for (;;)
        {
            const int bar = line.indexOfChar (start, '|');

            if (bar < 0)
            {
                fields.add (line.substring (start));
                return fields;
            }

            fields.add (line.substring (start, bar));
            start = bar + 1;
        }
    }

    bool isDecimalInteger (const std::string& text)
    {
        const size_t first = (! text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;

        // Rejects empty text and a lone sign, so the caller may read text[0] once this check has
        // passed.
        if (first == text.size())
            return false;

        for (size_t i = first; i < text.size(); ++i)
            if (text[i] < '0' || text[i] > '9')
                return false;

        return true;
    }
}

int chatHistoryLineInteger (const juce::String& field)
{
    const auto text = field.toStdString();

    if (! isDecimalInteger (text))
        return 0;

    constexpr long long lowest = std::numeric_limits<int>::min();
    constexpr long long highest = std::numeric_limits<int>::max();

    // Digits beyond the 64-bit range still say which way the number points.
    const auto value = platform::NumberText::parseInteger (text[0] == '+' ? text.substr (1) : text);

    if (! value.has_value())
        return text[0] == '-' ? (int) lowest : (int) highest;

    // Clamped while still 64 bits wide, so the cast cannot wrap: "3000000000" reads as 2147483647.
    return (int) juce::jlimit (lowest, highest, *value);
}

juce::StringArray writeChatHistoryLines (const ConversationMap& saved, ConversationKey current, int currentCount,
                                         const std::vector<ChatMessage>& currentMessages,
                                         const juce::StringArray& dismissedTopics)
{
    juce::StringArray lines;

    // The saved entry under the current key is left out because the current messages are written
    // for that key below.
    for (const auto& [key, conversation] : saved)
        if (! (key == current))
            appendConversation (lines, key, conversation.messageCount, conversation.messages);

    appendConversation (lines, current, currentCount, currentMessages);

    for (const auto& topic : dismissedTopics)
        lines.add (dismissedPrefix + topic);

    return lines;
}

RestoredChatHistory readChatHistoryLines (const juce::StringArray& lines, const juce::StringArray& processorTopics)
{
    RestoredChatHistory restored;

    // Seen topics in a set: a damaged state may hold very many lines.
    std::set<juce::String> collected;
    // Lines and processor topics share this set, so a topic found in both is added once, at its
    // first position.
    const auto collect = [&] (const juce::String& topic)
    {
        if (topic.isNotEmpty() && collected.insert (topic).second)
            restored.dismissedTopics.add (topic);
    };

    bool open = false;
    ConversationKey openKey;
    ChatConversation openConversation;

    const auto storeOpen = [&]
    {
        if (open)
            restored.conversations[openKey] = std::move (openConversation);

        // Starts the next conversation empty, since a moved-from value has no guaranteed content.
        openConversation = {};
    };

    for (const auto& line : lines)
    {
        if (line.startsWith (contextPrefix))
        {
            // A line without its count leaves the open conversation open.
            const auto fields = splitFields (line);

            // The prefix counts as a field: "CTX|1|2" has three and is skipped, and messages after
            // it join the conversation already open.
            if (fields.size() <= 3)
                continue;

            // Must run before openKey changes, or the finished conversation would be filed under
            // the new key.
            storeOpen();
            openKey = { chatHistoryLineInteger (fields[1]), chatHistoryLineInteger (fields[2]) };
            openConversation.messageCount = chatHistoryLineInteger (fields[3]);
            open = true;
        }
        else if (line.startsWith (messagePrefix))
        {
            const int secondBar = line.indexOfChar (messagePrefix.length(), '|');

            if (! open || secondBar < 0)
                continue;

            // Any role but exactly "U" reads as an answer.
            const auto role = line.substring (messagePrefix.length(), secondBar);
            openConversation.messages.push_back ({ line.substring (secondBar + 1), role == "U" });
        }
        else if (line.startsWith (dismissedPrefix))
        {
            collect (line.substring (dismissedPrefix.length()));
        }
    }

    // No context line follows the last conversation, so it is filed here.
    storeOpen();

    for (const auto& topic : processorTopics)
        collect (topic);

    return restored;
}

} // namespace tonvo::chat
