#include "chat/client/OpenAIThread.h"

#include "chat/client/AdviceClientSettings.h"
#include "chat/client/AdviceClientTexts.h"
#include "chat/client/AdviceReplies.h"
#include "chat/client/AdviceServiceAddress.h"
#include "chat/client/RequestFiles.h"
#include "processor/state/SettingsKeys.h"

#include <juce_events/juce_events.h>

namespace tonvo::chat
{

namespace
{
    constexpr int readChunkBytes = 64 * 1024;
}

//==============================================================================
OpenAIThread::OpenAIThread (const AdviceClientSettings& settingsToRead, Timing timingToUse)
    : juce::Thread (texts::threadName),
      settings (settingsToRead),
      timing (timingToUse)
{
    deliveryTarget = this;
}

OpenAIThread::~OpenAIThread()
{
    stopWorker();
    masterReference.clear();
}

void OpenAIThread::startRequest (const juce::String& payloadToSend, Completion completion)
{
    stopWorker();
    control.rearm();
    keyRead.rearm();

    payload = payloadToSend;
    requestModel = pendingModel;
    requestContextValues = { pendingGenre, pendingContext, pendingStem, pendingSkill, pendingLanguage, pendingKind };
    onDone = std::move (completion);
    workerRequestNumber = ++requestNumber;

    startThread (juce::Thread::Priority::low);
}

void OpenAIThread::stopWorker()
{
    signalThreadShouldExit();
    control.cancel();
    keyRead.interrupt();

    // No time limit: a cancelled transfer returns at once and the pause is woken, so
    // the worker is gone soon; ending it forcibly could leave a lock taken.
    waitForThreadToExit (-1);
}

//==============================================================================
void OpenAIThread::run()
{
    if (settings.readBool (processor::settings::debugDump, false))
        RequestFiles::appendRequestDump (requestContextValues[5], payload, juce::Time::currentTimeMillis());

    // A body that is not JSON would be refused by the service anyway: keep it for
    // support instead of sending it. An empty body is sent as it is.
    if (payload.isNotEmpty() && AdviceReplies::parseText (payload).isVoid())
    {
        const auto path = RequestFiles::savePayloadCopy (texts::invalidPayloadFile, payload);
        post (false, texts::preflightFailedStart + path + texts::preflightFailedEnd);
        return;
    }

    // Read for every request, here rather than on the message thread (it reads the
    // settings file): an address mended while the app runs counts from the next one.
    const auto address = AdviceServiceAddress::processWide (settings);

    if (! address.isUsable())
    {
        post (false, address.problem);
        return;
    }

    auto attempt = sendOnce (address.url);

    if (threadShouldExit())
        return;

    // One retry, only when nothing of the request went out: a service that received
    // any of it may be working on it, and a reply with an error status is an answer.
    if (attempt.end == TransferEnd::notConnected)
    {
        if (! control.pause (timing.retryPauseMs) || threadShouldExit())
            return;

        attempt = sendOnce (address.url);

        if (threadShouldExit())
            return;
    }

    if (attempt.end == TransferEnd::cancelled)
        return;

    if (attempt.end == TransferEnd::notConnected)
    {
        post (false, AdviceReplies::noConnectionMessage());
        return;
    }

    // Only a reply that arrived whole is read: a cut one could parse as an answer.
    if (attempt.tooLarge || attempt.end != TransferEnd::complete)
    {
        post (false, AdviceReplies::unfinishedReplyMessage (attempt.end, attempt.tooLarge));
        return;
    }

    const auto reply = AdviceReplies::parse (attempt.bytes);

    if (attempt.status == 200)
    {
        const auto answer = AdviceReplies::answerOf (reply);
        post (true, answer.content, answer.recordId, ServiceAnnouncements::of (reply));
        return;
    }

    post (false, AdviceReplies::failureMessage (attempt.status, reply, [this]
                                                { return RequestFiles::savePayloadCopy (texts::rejectedPayloadFile, payload); }));
}

OpenAIThread::Attempt OpenAIThread::sendOnce (const juce::String& url)
{
    Attempt attempt;

    // Read anew for every attempt: the key may have been stored or removed meanwhile.
    const auto apiKey = settings.readApiKeyInterruptible (keyRead);
    const bool ownKey = isSendableOwnKey (apiKey);
    const bool trainingOff = settings.readBool (processor::settings::trainingOptOut, ownKey);

    HttpRequest request;
    request.url = url;
    request.post = true;
    request.body = std::string (payload.toRawUTF8(), payload.getNumBytesAsUTF8());
    request.headers = buildRequestHeaders (requestModel, requestContextValues, apiKey, trainingOff);
    request.connectionTimeoutMs = timing.connectionTimeoutMs;
    request.deadlineMs = timing.connectionTimeoutMs;

    HttpTransfer transfer;

    if (! control.attach (transfer))
    {
        attempt.end = TransferEnd::cancelled;
        return attempt;
    }

    if (transfer.open (request))
    {
        attempt.status = transfer.status();
        std::string chunk (static_cast<std::size_t> (readChunkBytes), '\0');

        for (;;)
        {
            const int received = transfer.read (chunk.data(), readChunkBytes);

            if (received <= 0)
                break;

            // Past the limit the rest is left unread.
            if (attempt.bytes.size() + static_cast<std::size_t> (received) > AdviceReplies::maxReplyBytes)
            {
                attempt.tooLarge = true;
                break;
            }

            attempt.bytes.append (chunk.data(), static_cast<std::size_t> (received));
        }
    }

    attempt.end = transfer.end();
    transfer.close();
    control.detach();
    return attempt;
}

//==============================================================================
void OpenAIThread::post (bool ok, const juce::String& text, const juce::String& recordId,
                         const ServiceAnnouncements& announcements)
{
    juce::MessageManager::callAsync ([target = deliveryTarget, number = workerRequestNumber, ok, text, recordId, announcements]
    {
        if (auto* thread = target.get())
        {
            if (ok)
                thread->deliverSuccess (number, text, recordId, announcements);
            else
                thread->deliverError (number, text);
        }
    });
}

void OpenAIThread::deliverSuccess (std::uint64_t number, const juce::String& content, const juce::String& recordId,
                                   const ServiceAnnouncements& announcements)
{
    if (number != requestNumber || onDone == nullptr)
        return;

    lastRecordId = recordId;
    lastAnnouncements = announcements;
    const auto callback = onDone;   // the callback may start the next request
    callback (true, content);
}

void OpenAIThread::deliverError (std::uint64_t number, const juce::String& message)
{
    if (number != requestNumber || onDone == nullptr)
        return;

    const auto callback = onDone;
    callback (false, message);
}

} // namespace tonvo::chat
