#pragma once

#include "chat/RequestDispatcher.h"

namespace tonvo::test
{

//==============================================================================
/** What tests plant in the chat's requests, and the product never does: the values a
    delivery leaves on the request thread (record id, announcements) without one. */
struct RequestDispatcherTestAccess
{
    static chat::OpenAIThread& thread (chat::RequestDispatcher& dispatcher) { return dispatcher.requestThread; }
};

} // namespace tonvo::test
