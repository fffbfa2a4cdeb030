#pragma once

#include "chat/ChatMessage.h"
#include "chat/client/ChatMode.h"

#include <map>
#include <vector>

namespace tonvo::chat
{

//==============================================================================
/** Which conversation: a chat mode (a ChatMode value) and a Reader channel slot
    (0..31, -1 for none). Keys order by mode, then by channel, both as signed numbers. */
struct ConversationKey
{
    int mode = static_cast<int> (ChatMode::stemsOverview);
    int chip = -1;

    bool operator< (const ConversationKey& other) const noexcept
    {
        return mode != other.mode ? mode < other.mode : chip < other.chip;
    }

    bool operator== (const ConversationKey& other) const noexcept { return mode == other.mode && chip == other.chip; }
};

/** One conversation put away while another is on screen. Only the messages and the
    count are saved with the project; the other two start at their defaults again
    after a reload. */
struct ChatConversation
{
    std::vector<prompts::ChatMessage> messages; ///< oldest first
    int messageCount = 0;                ///< the panel's message counter when it was put away
    bool hasCapture = false;             ///< an Analyze of this conversation reached its request
    int lastAnalyzeMessageIndex = -1;    ///< transcript size when its first Analyze request was built
};

/** The conversations not on screen, by key. */
using ConversationMap = std::map<ConversationKey, ChatConversation>;

} // namespace tonvo::chat
