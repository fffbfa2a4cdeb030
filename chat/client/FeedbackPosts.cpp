/*
 * Builds the JSON bodies of the chat's small posts, sends each through one HttpTransfer on a
 * background job's thread and judges from the reply whether it was stored. A job function makes
 * its body, hands it to postFeedback, passes the result to replySaysStored where the answer
 * matters, and queues its callback on the message thread. Every failure on the way ends in a
 * FeedbackReply that is unanswered or incomplete, so the job functions need no error path of their
 * own.
 */
#include "chat/client/FeedbackPosts.h"

#include "chat/client/AdviceClientTexts.h"
#include "chat/client/AdviceReplies.h"
#include "chat/client/HttpTransfer.h"
#include "evidence/wire/RequestBody.h"
#include "platform/CharacterClasses.h"

#include <juce_events/juce_events.h>

namespace tonvo::chat
{

namespace
{
    // The most one read asks for. The size limit is tested after each read, so up to this many
    // bytes can be taken from the transfer and then dropped.
    constexpr int readChunkBytes = 16 * 1024;

    // HttpTransfer splits this text at its line breaks into single header lines and skips empty
    // ones, so the closing line break adds no header.
    juce::String feedbackHeaders()
    {
        return juce::String (texts::contentTypeHeader) + "\r\n" + texts::versionHeader + ": " + texts::clientVersion
               + "\r\n";
    }

    /** Runs the function on the message thread, unless the list is stopping (then
        nobody is left to hear it). */
    void deliverUnlessStopping (const platform::BackgroundJobs::Job& job, std::function<void()> delivery)
    {
        // The stop is looked at on the job's thread, before queueing. A delivery already queued
        // still runs if the list stops afterwards, so the function must cope with a target that
        // has gone.
        if (job.shouldStop() || delivery == nullptr)
            return;

        juce::MessageManager::callAsync (std::move (delivery));
    }
}

//==============================================================================
juce::String trimWhiteSpace (const juce::String& text)
{
    using platform::CharacterClasses;

    auto start = text.getCharPointer();

    while (! start.isEmpty() && CharacterClasses::isWhiteSpace ((char32_t) *start))
        ++start;

    // The search begins at the trimmed start: a text of nothing but white space gives end ==
    // start, the loop below does not run and the result is empty.
    auto end = start.findTerminatingNull();

    while (end != start)
    {
        // `end` lies one past the last character kept, so the character before it is tested first
        // and `end` moves only once that proves to be white space.
        auto previous = end;
        --previous;

        if (! CharacterClasses::isWhiteSpace ((char32_t) *previous))
            break;

        end = previous;
    }

    return juce::String (start, end);
}

juce::String bugReportPostBody (const juce::String& report, const juce::String& diagnosticsJson)
{
    // Only the report is escaped. The diagnostics go in as they stand, so the caller must pass
    // finished JSON or the whole body is malformed.
    return texts::bugReportStart + evidence::jsonEscape (trimWhiteSpace (report)) + texts::bugReportMiddle + diagnosticsJson
           + texts::bugReportEnd;
}

juce::String consentPostBody()
{
    return texts::consentBody;
}

juce::String ratingPostBody (const juce::String& recordId, bool up)
{
    return texts::ratingStart + evidence::jsonEscape (recordId.removeCharacters ("\"")) + texts::ratingMiddle
           + (up ? texts::ratingUp : texts::ratingDown) + texts::ratingEnd;
}

bool replySaysStored (const FeedbackReply& reply)
{
    if (! reply.answered)
        return false;

    const auto parsed = AdviceReplies::parse (reply.bytes, reply.complete);
    // Null for an array, a plain value or a failed parse. The object belongs to `parsed` and must
    // not be used beyond it.
    const auto* object = parsed.getDynamicObject();

    if (object == nullptr || ! object->hasProperty (texts::storedMember))
        return false;

    return static_cast<bool> (object->getProperty (texts::storedMember));
}

//==============================================================================
FeedbackReply postFeedback (platform::BackgroundJobs::Job& job, const FeedbackEndpoint& endpoint,
                            const juce::String& body)
{
    FeedbackReply reply;

    if (endpoint.url.isEmpty() || job.shouldStop())
        return reply;

    HttpRequest request;
    request.url = endpoint.url;
    request.post = true;
    request.body = std::string (body.toRawUTF8(), body.getNumBytesAsUTF8());
    request.headers = feedbackHeaders();
    request.connectionTimeoutMs = endpoint.connectionTimeoutMs;
    request.deadlineMs = endpoint.connectionTimeoutMs; // the whole post, reply included

    // Declared before the interrupt is set, because the lambda below keeps a reference to it.
    HttpTransfer transfer;

    if (! job.setInterrupt ([&transfer]
                            { transfer.cancel(); }))
        return reply;

    // True as soon as the head of a final reply is in, whatever its status; the body may still
    // fail while it is read.
    reply.answered = transfer.open (request);

    if (reply.answered)
    {
        std::string chunk (static_cast<std::size_t> (readChunkBytes), '\0');

        for (;;)
        {
            // Zero means the end of the body as well as a failure or a cancel, which is why end()
            // is asked after the loop.
            const int received = transfer.read (chunk.data(), readChunkBytes);

            if (received <= 0)
                break;

            // Past the limit the rest is left unread: the reply counts as not JSON.
            if (reply.bytes.size() + static_cast<std::size_t> (received) > AdviceReplies::maxReplyBytes)
            {
                reply.complete = false;
                break;
            }

            reply.bytes.append (chunk.data(), static_cast<std::size_t> (received));
        }

        // A reply cut off or still coming at the deadline is no reply to go by.
        if (transfer.end() != TransferEnd::complete)
            reply.complete = false;
    }

    transfer.close();
    // Must come before `transfer` goes out of scope, or a late stop would call into a destroyed
    // object.
    job.clearInterrupt();

    // A stop during the post voids even a reply that was read whole, so it can't count as stored.
    if (job.shouldStop())
        reply.answered = false;

    return reply;
}

void submitBugReportJob (platform::BackgroundJobs::Job& job, const FeedbackEndpoint& endpoint,
                         const juce::String& report, const juce::String& diagnosticsJson,
                         std::function<void (bool stored)> deliver)
{
    const bool stored = replySaysStored (postFeedback (job, endpoint, bugReportPostBody (report, diagnosticsJson)));

    // A failed post is delivered too, as false, unlike the consent job, which stays silent on
    // failure.
    if (deliver != nullptr)
        deliverUnlessStopping (job, [deliver, stored] { deliver (stored); });
}

void syncTrainingConsentJob (platform::BackgroundJobs::Job& job, const FeedbackEndpoint& endpoint,
                             std::function<void()> markSynced)
{
    // A failure records nothing: a later run tries again.
    if (replySaysStored (postFeedback (job, endpoint, consentPostBody())))
        deliverUnlessStopping (job, std::move (markSynced));
}

void postRateEvent (platform::BackgroundJobs::Job& job, const FeedbackEndpoint& endpoint, const juce::String& body)
{
    postFeedback (job, endpoint, body);
}

} // namespace tonvo::chat
