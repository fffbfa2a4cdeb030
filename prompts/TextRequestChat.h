#pragma once

#include "prompts/ChatMessage.h"
#include "prompts/ChatPromptState.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace tonvo::prompts
{

//==============================================================================
/** What the Analyze builders of the text request path use of the chat panel: its
    prompt state and transcript, the evidence path it offers the request to first, its
    notices and controls, and the request thread it hands the body to. The chat panel
    implements it; tests use a recording stand-in.

    Threads: message thread only. The completion of a request comes back on the message
    thread too, and reaches the chat only through a weak reference, so a chat destroyed
    while its request runs simply drops the answer.
*/
class TextRequestChat
{
public:
    /** Called on the message thread with ok = true and the answer, or ok = false and a
        message for the user. */
    using Completion = std::function<void (bool ok, const juce::String& text)>;

    virtual ~TextRequestChat() = default;

    //==============================================================================
    /** The chat members the builders read and write. */
    virtual ChatPromptState& promptState() = 0;

    /** The current conversation's messages, oldest first. */
    virtual std::vector<ChatMessage> transcriptMessages() const = 0;

    //==============================================================================
    /** Offers the request to the evidence path: mode as the chat numbers its modes,
        chip -1 for none. False only when the chat has no evidence path (then nothing
        happened); true when the evidence path took the request. */
    virtual bool askV2 (int chatMode, int chip, const juce::String& question, bool isAnalyze) = 0;

    /** Adds one of the chat's own messages (not the user's) to the transcript. */
    virtual void postNotice (const juce::String& text) = 0;

    /** Marks the chat as awaiting an answer, disables Analyze and Send, repaints. */
    virtual void lockForRequest() = 0;

    /** Releases the request state as a refused capture does: awaiting and capture flags
        and counters cleared, the capture timer stopped, Analyze ("Analyze") and Send
        enabled again. */
    virtual void releaseRequestState() = 0;

    //==============================================================================
    /** Fills the request thread's header values for the chip (-1 for the chat's own). */
    virtual void prepareRequestHeaders (int chip) = 0;

    /** The request thread's pending request kind ("analyze", "master_fallback"). */
    virtual void setPendingRequestKind (const juce::String& kind) = 0;

    /** Hands the body to the request thread, which reads the key itself; the completion
        is called later on the message thread. */
    virtual void startRequest (const juce::String& body, Completion completion) = 0;

    /** The answer of a text-path request (or its failure message) arriving. */
    virtual void handleModelResponse (bool ok, const juce::String& text) = 0;

    /** Tells the editor whether the master came out clean (its Mastering results dot);
        nothing when the editor set no handler. */
    virtual void onMasteringResult (bool clean) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (TextRequestChat)
};

} // namespace tonvo::prompts
