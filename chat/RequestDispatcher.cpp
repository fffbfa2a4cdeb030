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

void RequestDispatcher::finish (bool analyze) noexcept
{
    awaitingAnswer = false;

    if (analyze)
        analysisPending = false;
}

void RequestDispatcher::send (ConversationKey asker, const juce::String& body, Completion completion, bool analyze)
{
    const RequestTicket ticket { asker, ++lastSequence, analyze };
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
    runWaitingWork();
}

void RequestDispatcher::whenIdle (std::function<void()> work)
{
    if (! outstanding && waiting.empty())
    {
        work();
        return;
    }

    waiting.push_back (std::move (work));

    if (! outstanding)
        runWaitingWork();
}

void RequestDispatcher::runWaitingWork()
{
    // Each piece may send (then the rest waits for that request) or finish here.
    while (! outstanding && ! waiting.empty())
    {
        auto work = std::move (waiting.front());
        waiting.pop_front();
        work();
    }
}

ConversationKey RequestDispatcher::answerDestination (ConversationKey onScreen) const noexcept
{
    // Every answer, refusal and error belongs to the conversation that asked.
    return delivering ? delivering->asker : onScreen;
}

} // namespace tonvo::chat
