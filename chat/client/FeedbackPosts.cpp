#include "chat/client/FeedbackPosts.h"

#include "chat/client/AdviceClientTexts.h"
#include "chat/client/AdviceReplies.h"
#include "evidence/wire/RequestBody.h"
#include "platform/CharacterClasses.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace tonvo::chat
{

namespace
{
    constexpr int readChunkBytes = 16 * 1024;

    juce::String feedbackHeaders()
    {
        return juce::String (texts::contentTypeHeader) + "\r\n" + texts::versionHeader + ": " + texts::clientVersion
               + "\r\n";
    }

    /** Runs the function on the message thread, unless the list is stopping (then
        nobody is left to hear it). */
    void deliverUnlessStopping (const platform::BackgroundJobs::Job& job, std::function<void()> delivery)
    {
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

    auto end = start.findTerminatingNull();

    while (end != start)
    {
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

    auto url = juce::URL (endpoint.url);

    if (body.isNotEmpty())
        url = url.withPOSTData (juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()));

    auto stream = std::make_unique<juce::WebInputStream> (url, true);
    stream->withExtraHeaders (feedbackHeaders())
           .withConnectionTimeout (endpoint.connectionTimeoutMs)
           .withNumRedirectsToFollow (0);

    auto* open = stream.get();

    if (! job.setInterrupt ([open] { open->cancel(); }))
        return reply;

    const bool connected = stream->connect (nullptr);

    // The stream's own state is read where a stop cannot cancel it meanwhile.
    reply.answered = connected && job.withoutInterrupt ([open] { return ! open->isError(); });

    if (reply.answered)
    {
        std::string chunk (static_cast<std::size_t> (readChunkBytes), '\0');

        while (! job.shouldStop())
        {
            const int received = stream->read (chunk.data(), readChunkBytes);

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
    }

    job.clearInterrupt();
    stream.reset();

    if (job.shouldStop())
        reply.answered = false;

    return reply;
}

void submitBugReportJob (platform::BackgroundJobs::Job& job, const FeedbackEndpoint& endpoint,
                         const juce::String& report, const juce::String& diagnosticsJson,
                         std::function<void (bool stored)> deliver)
{
    const bool stored = replySaysStored (postFeedback (job, endpoint, bugReportPostBody (report, diagnosticsJson)));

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
