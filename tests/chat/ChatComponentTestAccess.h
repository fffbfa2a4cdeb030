#pragma once

#include "chat/ChatComponent.h"
#include "tests/chat/EvidencePathTestAccess.h"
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
    static chat::EvidencePath& evidence (ChatComponent& chat)              { return chat.evidencePath; }

    /** The prompt record, to plant what earlier answers and captures would have left. */
    static prompts::ChatPromptState& promptState (ChatComponent& chat)     { return chat.answers.promptState(); }

    /** The outstanding evidence request's binding, as a sent request leaves it. */
    static ResponseBinding& binding (ChatComponent& chat)
    {
        return EvidencePathTestAccess::binding (chat.evidencePath);
    }

    /** The request thread, as a delivery leaves it. */
    static chat::OpenAIThread& requestThread (ChatComponent& chat)
    {
        return RequestDispatcherTestAccess::thread (chat.dispatcher);
    }
};

} // namespace tonvo::test
