#pragma once

#include "chat/ChatConversation.h"
#include "chat/client/OpenAIThread.h"
#include "chat/client/RequestHeaderPreparation.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace tonvo::test { struct RequestDispatcherTestAccess; }

namespace tonvo::chat
{

//==============================================================================
/** One request to the advice service: the conversation that asked, its number among
    the panel's requests (1 for the first), and whether it is an Analyze's (whose answer
    ends the wait that began when its capture ended). */
struct RequestTicket
{
    ConversationKey asker;
    std::uint64_t sequence = 0;
    bool analyze = false;
};

//==============================================================================
/**
    The chat panel's requests to the advice service and its busy state.

    It owns the request thread, so at most one request is in flight per panel, and none
    is dropped: work that would make a request while one is in flight (an Analyze whose
    capture ended, the Stems report) waits here (whenIdle) and runs once the outcome of
    the one in flight has been handled. (A send while one is in flight would replace it,
    and its outcome would never be delivered; the panel never does that.) Each request
    carries a ticket (the conversation that asked, its sequence number, whether it is an
    Analyze's); its completion runs on the message thread while its ticket is the one
    in flight, and which conversation its answer is filed in is decided by
    answerDestination, in this one place: the one that asked.

    The busy state says what the panel waits for: an answer (any request, or a local
    answer being made), and whether that work is an Analyze (from the capture's end to
    its answer). The panel reflects it in its buttons and animation.

    Threads: message thread only; the worker thread is the client's own and touches
    nothing here. Ownership: the completions are the panel's, each guarded by a safe
    pointer to it. The destructor stops the worker and waits for it (the client's
    time-out), and a delivery still queued then finds no thread and does nothing, so
    the panel declares this part after everything a completion touches.
*/
class RequestDispatcher
{
public:
    using Completion = OpenAIThread::Completion;

    /** A request thread named "TONVO-OpenAI", not yet running, reading the given
        settings (which must outlive it) and waiting as long as the timing says (the
        product: the client's own retry pause and time-out). */
    explicit RequestDispatcher (const AdviceClientSettings& settings, AdviceRequestTiming timing = {});

    //==============================================================================
    /** A request is outstanding (or a local answer is being made). */
    bool isAwaitingAnswer() const noexcept  { return awaitingAnswer; }
    /** The outstanding work is an Analyze: its capture ended, its answer is awaited. */
    bool isAnalysisPending() const noexcept { return analysisPending; }

    /** A request is about to go out. */
    void markAwaiting() noexcept            { awaitingAnswer = true; }
    /** A capture ended: its Analyze is being built and sent. */
    void markAnalysisAwaited() noexcept     { awaitingAnswer = analysisPending = true; }
    /** A question was answered here, without a request. */
    void clearAwaiting() noexcept           { awaitingAnswer = false; }
    /** Nothing is awaited any more. */
    void release() noexcept                 { awaitingAnswer = analysisPending = false; }
    /** One request (or a refusal made here) is over; an Analyze's also ends the wait
        for the Analyze. */
    void finish (bool analyze) noexcept;
    /** Anything is awaited: Send and Analyze stay disabled while this holds. */
    bool isBusy() const noexcept { return awaitingAnswer || analysisPending; }

    //==============================================================================
    /** Fills the thread's header values for a request about `chip` (-1: the chat's
        own channel); see prepareRequestHeaders. */
    void prepareHeaders (const ChatHeaderValues& chat, const RequestHeaderReadings& readings, int chip);
    /** The kind of the next request ("analyze", "followup", "stems", ...). */
    void setPendingKind (const juce::String& kind)   { requestThread.pendingKind = kind; }
    /** The model asked for with the user's own key. */
    void setPendingModel (const juce::String& model) { requestThread.pendingModel = model; }

    /** Sends the body for the asking conversation (an Analyze's when `analyze`). The
        completion is called on the message thread with its outcome while this request
        is the one in flight. Call it only while none is in flight (see whenIdle): a
        request in flight would be replaced and never answered. */
    void send (ConversationKey asker, const juce::String& body, Completion completion, bool analyze = false);

    /** Runs `work` (which may send) now when no request is in flight, else once the
        outcome of the one in flight has been delivered, after any work waiting before
        it. Work waiting when this part goes is dropped with it. */
    void whenIdle (std::function<void()> work);
    /** Work waits for the request in flight. */
    bool hasWaitingWork() const noexcept { return ! waiting.empty(); }

    /** The ticket of the request in flight; none once its outcome was delivered. */
    std::optional<RequestTicket> inFlight() const noexcept  { return outstanding; }
    /** The ticket whose completion runs right now; none outside a delivery. */
    std::optional<RequestTicket> answering() const noexcept { return delivering; }

    /** The conversation an answer is filed in, and the one its answer handling judges
        by: the one that asked (the ticket being delivered), whatever is on screen when
        the answer arrives; outside a delivery, the one on screen. */
    ConversationKey answerDestination (ConversationKey onScreen) const noexcept;

    /** The last successful answer's record id and what its reply announced; set just
        before its completion runs. */
    const juce::String& lastRecordId() const noexcept                { return requestThread.lastRecordId; }
    const ServiceAnnouncements& lastAnnouncements() const noexcept   { return requestThread.lastAnnouncements; }

    /** The request thread, read only (its pending values). */
    const OpenAIThread& thread() const noexcept                      { return requestThread; }

private:
    friend struct tonvo::test::RequestDispatcherTestAccess;

    void deliver (const RequestTicket& ticket, bool ok, const juce::String& text, const Completion& completion);
    void runWaitingWork();

    bool awaitingAnswer = false;
    bool analysisPending = false;
    std::uint64_t lastSequence = 0;
    std::optional<RequestTicket> outstanding;
    std::optional<RequestTicket> delivering;
    std::deque<std::function<void()>> waiting;

    // Last, so it goes first: its destructor stops and waits for the worker before the
    // tickets its deliveries read.
    OpenAIThread requestThread;
};

} // namespace tonvo::chat
