#pragma once

#include "chat/client/HttpTransfer.h"
#include "platform/JsonScreen.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <string_view>

namespace tonvo::chat
{

//==============================================================================
/**
    Reading the advice service's replies (`AdviceReply`) and turning them into what the
    chat is handed: an answer text with its record id, or one fixed failure message.

    Replies come from outside and are untrusted: at most `maxReplyBytes` are read (a
    longer reply is a failure of its own), bad UTF-8 is repaired, nesting deeper than
    `maxReplyDepth` and numbers longer than the framework's parser can gather
    (platform::JsonScreen) are refused before that parser sees them, and
    every member is used only when it has the type the service documents.
*/
struct AdviceReplies
{
    /** Replies longer than this are not parsed. */
    static constexpr std::size_t maxReplyBytes = 16u * 1024u * 1024u;

    /** Objects and arrays nested deeper than this are not parsed. */
    static constexpr int maxReplyDepth = platform::JsonScreen::defaultLimit;

    /** The JSON value of the bytes; void when they are not JSON, are nested too deep,
        hold a number of more than 18 digits before its point or exponent, or
        `complete` is false (the reply was cut at the size limit). */
    static juce::var parse (std::string_view bytes, bool complete = true);

    /** The JSON value of a text the client made itself (the request body); void when
        it is not JSON or is nested too deep. */
    static juce::var parseText (const juce::String& text);

    //==============================================================================
    /** A successful answer: the content (never empty) and the record id. */
    struct Answer
    {
        juce::String content;
        juce::String recordId;
    };

    /** The answer in a status-200 reply: element 0 of "choices", its "message", its
        "content"; "Unexpected API response. Please try again." when that is missing or
        empty. */
    static Answer answerOf (const juce::var& reply);

    /** The failure message for a reply with any status other than 200. The 400 row
        saves the rejected payload: `saveRejectedPayload` does that and returns the
        path it tried. */
    static juce::String failureMessage (int status, const juce::var& reply,
                                        const std::function<juce::String()>& saveRejectedPayload);

    /** The message when no connection could be opened, after the one retry. */
    static juce::String noConnectionMessage();

    /** The message when the request went out but its reply did not arrive whole: it
        went past `maxReplyBytes`, the time-out passed first, the connection broke off,
        or the reply was not HTTP. */
    static juce::String unfinishedReplyMessage (TransferEnd end, bool tooLarge);
};

} // namespace tonvo::chat
