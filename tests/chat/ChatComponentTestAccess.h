#pragma once

#include "chat/ChatComponent.h"
#include "tests/chat/RequestDispatcherTestAccess.h"
#include "tests/chat/capture/AnalyzeCaptureTestAccess.h"

namespace tonvo::test
{

//==============================================================================
/** What tests reach inside the chat panel for, and the product never does: the parts
    whose state a case plants as a flow would have left it. */
struct ChatComponentTestAccess
{
    static chat::AnalyzeCapture& capture (ChatComponent& chat)             { return chat.analyzeCapture; }
    static chat::ChatConversations& conversations (ChatComponent& chat)    { return chat.chatConversations; }
    static chat::RequestDispatcher& requests (ChatComponent& chat)         { return chat.dispatcher; }

    /** The request thread, as a delivery leaves it. */
    static chat::OpenAIThread& requestThread (ChatComponent& chat)
    {
        return RequestDispatcherTestAccess::thread (chat.dispatcher);
    }
};

} // namespace tonvo::test
