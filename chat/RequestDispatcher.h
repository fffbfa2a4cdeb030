#pragma once

#include "chat/ChatConversation.h"
#include "chat/client/OpenAIThread.h"
#include "chat/client/RequestHeaderPreparation.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace tonvo::test { struct RequestDispatcherTestAccess; }

namespace tonvo::chat
{

//==============================================================================
/** One request to the advice service: the conversation that asked and its number
    among the panel's requests (1 for the first). */
struct RequestTicket
{
    ConversationKey asker;
    std::uint64_t sequence = 0;
};

//==============================================================================
/**
    The chat panel's requests to the advice service and its busy state.

    It owns the request thread, so at most one request is in flight per panel: a new
    one replaces the one in flight, whose outcome is then never delivered. Each request
    carries a ticket (the conversation that asked and its sequence number); its
    completion runs on the message thread while its ticket is the one in flight, and
    which conversation its answer is filed in is decided by answerDestination, in this
    one place.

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

    //==============================================================================
    /** Fills the thread's header values for a request about `chip` (-1: the chat's
        own channel); see prepareRequestHeaders. */
    void prepareHeaders (const ChatHeaderValues& chat, const RequestHeaderReadings& readings, int chip);
    /** The kind of the next request ("analyze", "followup", "stems", ...). */
    void setPendingKind (const juce::String& kind)   { requestThread.pendingKind = kind; }
    /** The model asked for with the user's own key. */
    void setPendingModel (const juce::String& model) { requestThread.pendingModel = model; }

    /** Sends the body for the asking conversation, replacing a request in flight. The
        completion is called on the message thread with its outcome while this request
        is the one in flight. */
    void send (ConversationKey asker, const juce::String& body, Completion completion);

    /** The ticket of the request in flight; none once its outcome was delivered. */
    std::optional<RequestTicket> inFlight() const noexcept  { return outstanding; }
    /** The ticket whose completion runs right now; none outside a delivery. */
    std::optional<RequestTicket> answering() const noexcept { return delivering; }

    /** The conversation an answer is filed in, and the one its answer handling judges
        by: the one on screen when the answer arrives. (The answer's ticket says which
        conversation asked.) */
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

    bool awaitingAnswer = false;
    bool analysisPending = false;
    std::uint64_t lastSequence = 0;
    std::optional<RequestTicket> outstanding;
    std::optional<RequestTicket> delivering;

    // Last, so it goes first: its destructor stops and waits for the worker before the
    // tickets its deliveries read.
    OpenAIThread requestThread;
};

} // namespace tonvo::chat
