#include "chat/RequestDispatcher.h"

#include <utility>

namespace tonvo::chat
{

RequestDispatcher::RequestDispatcher (const AdviceClientSettings& settings, AdviceRequestTiming timing)
    : requestThread (settings, timing)
{
}

void RequestDispatcher::prepareHeaders (const ChatHeaderValues& chat, const RequestHeaderReadings& readings, int chip)
{
    prepareRequestHeaders (requestThread, chat, readings, chip);
}

void RequestDispatcher::send (ConversationKey asker, const juce::String& body, Completion completion)
{
    const RequestTicket ticket { asker, ++lastSequence };
    outstanding = ticket;

    // The thread is ours and a delivery never outlives it, so the delivery may hold
    // this part itself.
    requestThread.startRequest (body, [this, ticket, done = std::move (completion)] (bool ok, const juce::String& text)
    {
        deliver (ticket, ok, text, done);
    });
}

void RequestDispatcher::deliver (const RequestTicket& ticket, bool ok, const juce::String& text,
                                 const Completion& completion)
{
    // Only the request in flight is answered: a replaced one never is.
    if (! outstanding || outstanding->sequence != ticket.sequence)
        return;

    outstanding.reset();
    delivering = ticket;

    if (completion)
        completion (ok, text);

    delivering.reset();
}

ConversationKey RequestDispatcher::answerDestination (ConversationKey onScreen) const noexcept
{
    return onScreen;
}

} // namespace tonvo::chat
