#include "chat/client/OpenAIThread.h"

#include "chat/client/AdviceClientSettings.h"
#include "chat/client/AdviceClientTexts.h"
#include "chat/client/AdviceReplies.h"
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
    keyRead.rearm();

    payload = payloadToSend;
    requestModel = pendingModel;
    requestContextValues = { pendingGenre, pendingContext, pendingStem, pendingSkill, pendingLanguage, pendingKind };
    onDone = std::move (completion);
    requestAddress = AdviceServiceAddress::processWide (settings);
    workerRequestNumber = ++requestNumber;

    startThread (juce::Thread::Priority::low);
}

void OpenAIThread::stopWorker()
{
    signalThreadShouldExit();
    keyRead.interrupt();

    {
        const std::lock_guard<std::mutex> lock (streamLock);

        if (openStream != nullptr)
            openStream->cancel();
    }

    wake.notify_all();

    // No time limit: a cancelled transfer ends at its next poll step and the pause is
    // woken, so the worker is gone soon; ending it forcibly could leave a lock taken.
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

    if (! requestAddress.isUsable())
    {
        post (false, requestAddress.problem);
        return;
    }

    // An empty body needs no POST data: the stream posts anyway (JUCE would copy an
    // empty block with a null memcpy).
    auto url = juce::URL (requestAddress.url);

    if (payload.isNotEmpty())
        url = url.withPOSTData (juce::MemoryBlock (payload.toRawUTF8(), payload.getNumBytesAsUTF8()));

    int status = 0;
    std::unique_ptr<juce::WebInputStream> stream;
    openRequestStream (status, url, stream);

    if (threadShouldExit())
        return releaseStream (stream);

    // One retry, only when nothing answered: a reply with an error status is an answer.
    if (stream == nullptr)
    {
        if (! pauseBeforeRetry())
            return;

        openRequestStream (status, url, stream);

        if (threadShouldExit())
            return releaseStream (stream);
    }

    if (stream == nullptr)
    {
        post (false, AdviceReplies::noConnectionMessage());
        return;
    }

    bool complete = true;
    const auto bytes = readReply (*stream, complete);
    releaseStream (stream);

    if (threadShouldExit())
        return;

    const auto reply = AdviceReplies::parse (bytes, complete);

    if (status == 200)
    {
        const auto answer = AdviceReplies::answerOf (reply);
        post (true, answer.content, answer.recordId, ServiceAnnouncements::of (reply));
        return;
    }

    post (false, AdviceReplies::failureMessage (status, reply, [this]
    {
        return RequestFiles::savePayloadCopy (texts::rejectedPayloadFile, payload);
    }));
}

bool OpenAIThread::openRequestStream (int& status, const juce::URL& url, std::unique_ptr<juce::WebInputStream>& stream)
{
    status = 0;
    stream.reset();

    // Read anew for every attempt: the key may have been stored or removed meanwhile.
    const auto apiKey = settings.readApiKeyInterruptible (keyRead);
    const bool ownKey = isSendableOwnKey (apiKey);
    const bool trainingOff = settings.readBool (processor::settings::trainingOptOut, ownKey);
    const auto headers = buildRequestHeaders (requestModel, requestContextValues, apiKey, trainingOff);

    auto candidate = std::make_unique<juce::WebInputStream> (url, true);
    candidate->withExtraHeaders (headers)
              .withConnectionTimeout (timing.connectionTimeoutMs)
              .withNumRedirectsToFollow (0);

    {
        const std::lock_guard<std::mutex> lock (streamLock);

        if (threadShouldExit())
            return false;

        openStream = candidate.get();
    }

    const bool connected = candidate->connect (nullptr);

    {
        // The stream's own state is read under the lock a stop cancels it under.
        const std::lock_guard<std::mutex> lock (streamLock);

        if (connected)
            status = juce::jmax (0, candidate->getStatusCode());

        if (connected && ! candidate->isError())
        {
            stream = std::move (candidate);
            return true;
        }

        openStream = nullptr;
    }

    return false;
}

void OpenAIThread::releaseStream (std::unique_ptr<juce::WebInputStream>& stream)
{
    {
        const std::lock_guard<std::mutex> lock (streamLock);
        openStream = nullptr;
    }

    stream.reset();
}

bool OpenAIThread::pauseBeforeRetry()
{
    std::unique_lock<std::mutex> lock (streamLock);
    wake.wait_for (lock, std::chrono::milliseconds (timing.retryPauseMs), [this] { return threadShouldExit(); });
    return ! threadShouldExit();
}

std::string OpenAIThread::readReply (juce::WebInputStream& stream, bool& complete)
{
    std::string bytes;
    std::string chunk (static_cast<std::size_t> (readChunkBytes), '\0');
    complete = true;

    while (! threadShouldExit())
    {
        const int received = stream.read (chunk.data(), readChunkBytes);

        if (received <= 0)
            break;

        // Past the limit the rest is left unread: the reply counts as not JSON.
        if (bytes.size() + static_cast<std::size_t> (received) > AdviceReplies::maxReplyBytes)
        {
            complete = false;
            break;
        }

        bytes.append (chunk.data(), static_cast<std::size_t> (received));
    }

    return bytes;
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
