#pragma once

#include "prompts/ProcessorReads.h"
#include "prompts/TextRequestChat.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tonvo::prompts
{

//==============================================================================
// What every Analyze of the text request path shares around its prompt: the entry
// gates, the legacy counter, the key gate, locking the chat while a request is open,
// the transcript history in front of the prompt, the hand-over to the request thread
// and the answer's way back. The text path runs only when the chat has no evidence
// path. Message thread.

/** The chat modes as the chat numbers them (stem 0 ... stems overview 5). */
namespace chatMode
{
    inline constexpr int stem = 0;
    inline constexpr int fullMix = 1;
    inline constexpr int mastering = 2;
}

/** Entry steps 1 to 3: offers the Analyze to the evidence path (no question); when it
    took it, returns false and nothing else happens. Otherwise counts the legacy prompt,
    clears the evidence-request flag and returns true. */
bool enterTextRequestPath (TextRequestChat& chat, ProcessorReads& processor, int chatMode, int chip);

/** The key gate of the builders that have one: true when a key is stored; otherwise
    posts the refusal, releases the chat's request state and returns false. */
bool passKeyGate (TextRequestChat& chat, const ProcessorReads& processor, const juce::String& refusal);

/** Sets the analysis start index to the transcript's message count when it is still
    negative (the conversation's first Analyze request). */
void markAnalysisStart (TextRequestChat& chat);

/** The transcript as history messages in front of the prompt: user messages and the
    assistant messages that are not capture notices ("Recording your mix", "Keep
    playing", "Play your mix", "No audio signal"), the last 6 of them, each cut to 600
    code points ("..." appended) before it is escaped. Ends with a comma; empty when
    nothing qualifies. */
juce::String buildHistoryMessages (const std::vector<ChatMessage>& transcript);

/** The dispatch once the body is complete: header values for the chip (-1: the chat's
    own), the pending kind, the evidence-request flag cleared again, and the request
    started with a completion that holds only a weak reference to the chat. */
void dispatchTextRequest (TextRequestChat& chat, const juce::String& kind, const juce::String& body,
                          int headerChip = -1);

/** The completion of every text-path Analyze: hands the outcome to the chat when it
    still exists, else drops it. */
void legacyResponseCallback (const juce::WeakReference<TextRequestChat>& chat, bool ok, const juce::String& text);

} // namespace tonvo::prompts
