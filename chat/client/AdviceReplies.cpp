/*
 * Turns the raw bytes of a reply into a JSON value, and that value into text for the chat: an
 * answer or a failure message. The bytes pass a size and completeness check, a UTF-8 repair and a
 * nesting screen before the JSON parser sees them. Whatever fails a step becomes a void value, and
 * looking up a member of a void value yields void again, so the later functions need no separate
 * error path. No state is kept between calls.
 */
#include "chat/client/AdviceReplies.h"

#include "chat/client/AdviceClientTexts.h"
#include "platform/JsonScreen.h"
#include "platform/Utf8Text.h"

namespace tonvo::chat
{

namespace
{
    constexpr int maxMessageLength = 160;
    constexpr int maxErrorMessageLength = 120;
    constexpr int maxDetailLength = 220;
    constexpr int maxDetailsListed = 6;

    juce::var parseBounded (std::string_view utf8)
    {
        if (! platform::JsonScreen::admits (utf8, AdviceReplies::maxReplyDepth))
            return {};

        return juce::JSON::parse (juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size())));
    }

    /** A scalar member as text; objects, arrays and absent members read as empty. */
    juce::String textOf (const juce::var& value)
    {
        // A JSON null falls through as well, so callers can test for empty text instead of telling
        // a null member from a missing one.
        if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
            return value.toString();

        return {};
    }

    /** A detail as text: objects and arrays as their compact JSON, not as a type name. */
    juce::String detailText (const juce::var& value)
    {
        // The second argument asks for output on one line, so a nested detail stays within its own
        // list entry.
        if (value.isObject() || value.isArray())
            return juce::JSON::toString (value, true);

        return textOf (value);
    }

    /** The text as well-formed UTF-8: an escaped lone surrogate ("\ud800") parses into
        a String whose UTF-8 form is not. */
    juce::String wellFormed (const juce::String& text)
    {
        const std::string_view utf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());

        // Text that is already valid is returned as it came; the repair and the second conversion
        // are paid for only by broken input.
        if (platform::Utf8Text::isValid (utf8))
            return text;

        const auto repaired = platform::Utf8Text::sanitised (utf8);
        return juce::String::fromUTF8 (repaired.data(), static_cast<int> (repaired.size()));
    }

    // Counts characters, not bytes, so the cut cannot fall inside a multi-byte UTF-8 sequence. A
    // shorter text comes back whole.
    juce::String cut (const juce::String& text, int length)   { return text.substring (0, length); }

    juce::String detailsOf (const juce::var& reply)
    {
        // Anything but an array gives a null pointer here, which ends in an empty text;
        // failureMessage then leaves out the reasons altogether.
        const auto* details = reply["details"].getArray();

        if (details == nullptr)
            return {};

        juce::String text;

        // The repair runs before the cut, so the length limit applies to the text that is really
        // shown.
        for (int i = 0; i < details->size() && i < maxDetailsListed; ++i)
            text << texts::detailLine << cut (wellFormed (detailText (details->getReference (i))), maxDetailLength);

        // With 8 details, six are listed and this line adds "... and 2 more"; with exactly six
        // nothing is added.
        if (details->size() > maxDetailsListed)
            text << texts::detailLine << "... and " << (details->size() - maxDetailsListed) << " more";

        return text;
    }
}

//==============================================================================
juce::var AdviceReplies::parse (std::string_view bytes, bool complete)
{
    // A cut reply is refused even if its bytes would happen to parse, so a partial reply is not
    // taken for the service's answer.
    if (! complete || bytes.size() > maxReplyBytes)
        return {};

    if (platform::Utf8Text::isValid (bytes))
        return parseBounded (bytes);

    return parseBounded (platform::Utf8Text::sanitised (bytes));
}

juce::var AdviceReplies::parseText (const juce::String& text)
{
    return parseBounded (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

AdviceReplies::Answer AdviceReplies::answerOf (const juce::var& reply)
{
    Answer answer;

    // The emptiness test also keeps getReference (0) from being called on an array without
    // elements.
    if (const auto* choices = reply["choices"].getArray(); choices != nullptr && ! choices->isEmpty())
    {
        const auto& message = choices->getReference (0)["message"];

        if (message.isObject())
            answer.content = textOf (message["content"]);
    }

    // Missing, null, object and empty contents all end here, because textOf gives an empty string
    // for each of them.
    if (answer.content.isEmpty())
        answer.content = texts::unexpectedResponse;

    answer.content = wellFormed (answer.content);
    // A missing record id stays empty and does not turn the answer into a failure.
    answer.recordId = wellFormed (textOf (reply["tonvo_record"]));
    return answer;
}

// A string in "error" decides before the status does: a 503 that carries "update_required" gives
// the update message, not the outage one. The status counts only when there is no such code.
juce::String AdviceReplies::failureMessage (int status, const juce::var& reply,
                                            const std::function<juce::String()>& saveRejectedPayload)
{
    // "error" is read in two shapes: a string is a code, matched below, while an object
    // contributes only its "message", used for statuses without a text of their own.
    const auto& error = reply["error"];
    const auto code = error.isString() ? wellFormed (error.toString()) : juce::String();
    const auto message = wellFormed (textOf (reply["message"]));
    const auto errorMessage = error.isObject() ? wellFormed (textOf (error["message"])) : juce::String();

    if (code == "update_required")
        return message.isNotEmpty() ? message : juce::String (texts::updateRequired);

    if (code == "model_not_allowed")
        return texts::modelNotAllowed;

    if (code == "server_misconfigured")
        return texts::serverMisconfigured;

    if (code == "streaming_not_supported")
        return texts::streamingNotSupported;

    if (code == "openai_proxy_error")
    {
        juce::String text (texts::proxyError);

        if (message.isNotEmpty())
            text << "\n(" << cut (message, maxMessageLength) << ")";

        return text;
    }

    // A code not matched above is shown as it came, followed by the shortened message and the
    // listed details, so a code new to the client still reaches the user.
    if (code.isNotEmpty())
    {
        juce::String text (texts::serverErrorStart);
        text << code;

        if (message.isNotEmpty())
            text << " (" << cut (message, maxMessageLength) << ")";

        if (const auto details = detailsOf (reply); details.isNotEmpty())
            text << texts::refusedReasons << details;

        return text;
    }

    switch (status)
    {
        case 0:    return texts::connectionTimedOut;
        // The callback runs only on this path, so a 400 that carries an error code saves nothing.
        // Without a callback the place of the path stays empty.
        case 400:  return juce::String (texts::rejectedPayloadStart) + (saveRejectedPayload != nullptr ? saveRejectedPayload() : juce::String())
                        + texts::rejectedPayloadEnd;
        case 401:  return texts::serverKeyMisconfigured;
        case 429:  return texts::rateLimited;
        case 500:
        case 502:
        case 503:  return texts::outage;
        default:   break;
    }

    juce::String text;
    text << "API error (" << status << ")";

    // For example, status 404 with {"error": {"message": "not found"}} gives "API error (404): not
    // found".
    if (errorMessage.isNotEmpty())
        text << ": " << cut (errorMessage, maxErrorMessageLength);
    else
        text << texts::checkConnection;

    return text;
}

juce::String AdviceReplies::noConnectionMessage()
{
    return juce::String (texts::noConnectionStart) + texts::providerApiHost + texts::noConnectionMiddle
         + texts::providerStatusPage + texts::noConnectionEnd;
}

juce::String AdviceReplies::unfinishedReplyMessage (TransferEnd end, bool tooLarge)
{
    // Tested before `end`, so an over-long reply is reported as such whatever state the transfer
    // ended in.
    if (tooLarge)
        return texts::replyTooLarge;

    switch (end)
    {
        case TransferEnd::timedOut:
            return texts::connectionTimedOut;
        case TransferEnd::unreadable:
            return texts::replyUnreadable;
        case TransferEnd::notConnected:
            return noConnectionMessage();
        // These states share the broken-off text. Naming them instead of writing a default lets
        // the compiler point out a state added later.
        case TransferEnd::brokenOff:
        case TransferEnd::running:
        case TransferEnd::complete:
        case TransferEnd::cancelled:
            break;
    }

    return texts::replyBrokenOff;
}

} // namespace tonvo::chat
