#pragma once

#include "chat/ChatFeedback.h"
#include "chat/client/AdviceClientSettings.h"

namespace tonvo::test
{

//==============================================================================
/** What tests change in the chat's feedback, and the product never does: a shorter
    connection time-out for its posts, so that no case waits for the product's, and
    settings of their own for the posts to read the address from (which must outlive
    every post started with them). */
struct ChatFeedbackTestAccess
{
    static void setConnectionTimeout (chat::ChatFeedback& feedback, int ms) { feedback.connectionTimeoutMs = ms; }
    static int connectionTimeout (const chat::ChatFeedback& feedback)      { return feedback.connectionTimeoutMs; }

    static void readSettingsFrom (chat::ChatFeedback& feedback, const chat::AdviceClientSettings& settings)
    {
        feedback.settings = &settings;
    }
};

} // namespace tonvo::test
