#pragma once

#include "chat/client/HttpTransfer.h"
#include "chat/client/RequestHeaders.h"
#include "chat/client/ServiceAnnouncements.h"
#include "platform/Interruption.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>

namespace tonvo::chat
{

class AdviceClientSettings;

/** How long the request thread waits; the product uses the defaults, tests shorter ones. */
struct AdviceRequestTiming
{
    int retryPauseMs = 2000;            ///< between a failed connection and its retry
    int connectionTimeoutMs = 90000;    ///< for connecting, and for one attempt as a whole:
                                        ///< connection, body and reply together
};

//==============================================================================
/**
    Sends one request body at a time to the advice service and hands the answer, or a
    fixed failure message, back on the message thread. The chat owns one, so at most
    one request per chat panel is in flight.

    The worker reads the service's address anew, adds the headers, checks the body is
    JSON, posts it, reads the reply within its limits and posts the outcome to the
    message thread. No redirect is followed: the headers carry the user's own key,
    which goes to the configured origin and nowhere else.

    The service is never asked twice: the one retry is made only when no byte of the
    first request went out (refused, no such host, no connection within the time-out).
    An attempt ends by the connection time-out at the latest, whatever the service
    does, and only a reply that arrived whole and within the size limit is read as an
    answer; a stall, a cut reply and one too large each end in their own message.

    Stopping never kills the worker: a stop signals it, cancels the open transfer
    (which returns at once), ends a wait on the keyring for the key, wakes the retry
    pause and then waits for it. Every startRequest numbers its request, and a
    delivery of an earlier request is dropped on the message thread, so a late answer
    never passes for the newer one.
*/
class OpenAIThread : public juce::Thread
{
public:
    /** Called on the message thread with ok = true and the answer, or ok = false and a
        message for the user. */
    using Completion = std::function<void (bool ok, const juce::String& text)>;

    using Timing = AdviceRequestTiming;

    /** A thread named "TONVO-OpenAI", not yet running, reading the given settings (which
        must outlive it). */
    explicit OpenAIThread (const AdviceClientSettings& settings, Timing timing = {});

    /** Stops a running request without delivering it; queued deliveries then find no
        thread and do nothing. */
    ~OpenAIThread() override;

    /** Message thread only. Stops a running request, takes the payload and copies of the
        pending values, replaces the completion and starts the worker at low priority.
        The pending values are kept for the next request. */
    void startRequest (const juce::String& payload, Completion completion);

    /** The worker body: one request from dump to delivery. */
    void run() override;

    /** The waits this thread was made with. */
    Timing requestTiming() const noexcept { return timing; }

    //==============================================================================
    // Set on the message thread before startRequest; read only through its copies.

    juce::String pendingModel;      ///< model asked for with the user's own key
    juce::String pendingGenre;      ///< genre of the next request
    juce::String pendingContext;    ///< chat mode name of the next request
    juce::String pendingStem;       ///< stem type of the next request
    juce::String pendingSkill;      ///< proficiency of the next request
    juce::String pendingLanguage;   ///< answer language of the next request
    juce::String pendingKind;       ///< request kind of the next request

    /** The record id of the last successful answer; set just before its callback runs. */
    juce::String lastRecordId;

    /** What the last successful reply announced besides its answer (never part of the
        answer text); set just before its callback runs, like lastRecordId. */
    ServiceAnnouncements lastAnnouncements;

private:
    //==============================================================================
    /** What one attempt got back. */
    struct Attempt
    {
        TransferEnd end = TransferEnd::notConnected;
        bool tooLarge = false; ///< the body went past the reply limit (the rest unread)
        int status = 0;
        std::string bytes;
    };

    Attempt sendOnce (const juce::String& url);
    void stopWorker();

    void post (bool ok, const juce::String& text, const juce::String& recordId = {},
               const ServiceAnnouncements& announcements = {});
    void deliverSuccess (std::uint64_t number, const juce::String& content, const juce::String& recordId,
                         const ServiceAnnouncements& announcements);
    void deliverError (std::uint64_t number, const juce::String& message);

    //==============================================================================
    const AdviceClientSettings& settings;
    const Timing timing;

    // Written by startRequest only while the worker is stopped; read by the worker.
    juce::String payload;
    juce::String requestModel;
    RequestContextValues requestContextValues;
    std::uint64_t workerRequestNumber = 0;

    // Message thread only.
    Completion onDone;
    std::uint64_t requestNumber = 0;

    // Reaches the open transfer and the retry pause for a stop; rearmed by startRequest
    // while the worker is stopped.
    TransferControl control;

    // Ends the worker's read of the key when the keyring keeps it waiting.
    platform::InterruptSwitch keyRead;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OpenAIThread)

    // Made on the message thread (a weak-reference master is not safe to create
    // elsewhere); the worker only copies it into its deliveries.
    juce::WeakReference<OpenAIThread> deliveryTarget;

    JUCE_DECLARE_NON_COPYABLE (OpenAIThread)
};

} // namespace tonvo::chat
