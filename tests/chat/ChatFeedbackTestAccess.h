#pragma once

#include "chat/ChatFeedback.h"

namespace tonvo::test
{

//==============================================================================
/** What tests change in the chat's feedback, and the product never does: a shorter
    connection time-out for its posts, so that no case waits for the product's. */
struct ChatFeedbackTestAccess
{
    static void setConnectionTimeout (chat::ChatFeedback& feedback, int ms) { feedback.connectionTimeoutMs = ms; }
    static int connectionTimeout (const chat::ChatFeedback& feedback)      { return feedback.connectionTimeoutMs; }
};

} // namespace tonvo::test
