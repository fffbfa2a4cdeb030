#pragma once

#include "chat/client/AdviceClientTexts.h"
#include "platform/BackgroundJobs.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace tonvo::chat
{

//==============================================================================
/**
    The small posts the chat sends to the advice service's feedback endpoint ("/rate"):
    a bug report with its diagnostics, the training-data consent and the rating of an
    answer. Each runs as a job of the module's background list, never on the request
    thread, and owns copies of what it needs; its result goes back to the message
    thread through the function it was given, which reaches its target by a weak
    reference.

    A post carries two header lines ("Content-Type: application/json",
    "X-TONVO-Version: 0.8.5") and follows no redirect: a redirect could send the user's
    report and system details on to plain http or to another host, and the framework
    cannot limit where one leads. A 3xx reply is then an answer without "stored", which
    counts as failure. The reply is read whole (up to the client's reply limit); its
    status is not looked at. The connection time-out also bounds the whole post: a
    service that accepts and never answers, or answers for ever, ends it then, and a
    reply that is cut off or still coming then counts as not JSON.
*/

/** Where a post goes and how long it may take to connect. */
struct FeedbackEndpoint
{
    juce::String url;               ///< the feedback endpoint; empty: every post fails at once
    int connectionTimeoutMs = texts::feedbackConnectionTimeoutMs; ///< for connecting, and for the whole post
};

/** What came back from one post. */
struct FeedbackReply
{
    bool answered = false;          ///< a stream opened: the service replied something
    std::string bytes;              ///< the reply as read
    bool complete = true;           ///< false when the reply was cut: at the size limit, by
                                    ///< the connection ending early or by the time-out
};

//==============================================================================
/** The text without white space at either end: Unicode's White_Space, never the
    process locale's idea of it. */
juce::String trimWhiteSpace (const juce::String& text);

/** {"type":"bug","description":<the report, trimmed and escaped>,"diagnostics":<the
    diagnostics object's text>}, without blanks between our own members. */
juce::String bugReportPostBody (const juce::String& report, const juce::String& diagnosticsJson);

/** {"type":"consent","version":"v4"}. */
juce::String consentPostBody();

/** {"record":<the record id>,"rating":"up" or "down"}. The id comes from a reply: its
    double quotes are removed and the rest escaped, so the body stays JSON whatever
    the id holds; an ordinary id goes out byte for byte. */
juce::String ratingPostBody (const juce::String& recordId, bool up);

/** True when the reply is a JSON object whose "stored" member converts to true under
    the framework's value rules (true, a non-zero number, "true" or "yes", an object).
    No answer, a reply that is not JSON (an HTML page, a cut reply), not an object or
    without "stored" is false. */
bool replySaysStored (const FeedbackReply& reply);

//==============================================================================
/** Posts the body on the job's thread and reads the reply whole. A stop of the list
    cancels the open transfer. Returns at once, unanswered, without an endpoint or
    once the list is stopping. */
FeedbackReply postFeedback (platform::BackgroundJobs::Job& job, const FeedbackEndpoint& endpoint,
                            const juce::String& body);

/** The bug report job: posts the report with its diagnostics and hands whether the
    service stored it to `deliver` on the message thread (unless the list stopped). */
void submitBugReportJob (platform::BackgroundJobs::Job& job, const FeedbackEndpoint& endpoint,
                         const juce::String& report, const juce::String& diagnosticsJson,
                         std::function<void (bool stored)> deliver);

/** The consent job: posts the consent and, only when the service stored it, runs
    `markSynced` on the message thread. */
void syncTrainingConsentJob (platform::BackgroundJobs::Job& job, const FeedbackEndpoint& endpoint,
                             std::function<void()> markSynced);

/** The rating job: posts the body, reads the reply and drops it. */
void postRateEvent (platform::BackgroundJobs::Job& job, const FeedbackEndpoint& endpoint, const juce::String& body);

} // namespace tonvo::chat
