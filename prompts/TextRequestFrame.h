#pragma once

#include <juce_core/juce_core.h>

namespace tonvo::prompts
{

//==============================================================================
// The frame of every text-path request body: a chat-completions request for "gpt-4o"
// at temperature 0 and seed 42, the history messages, the prompt as the one user
// message, then the "tonvo" block with the request kind and the builder's slots.
// Message thread.

/** The model every text-path request asks for. */
inline constexpr const char* textRequestModel = "gpt-4o";

/** The complete body: `history` is written as it is in front of the prompt message
    (empty, or history messages ending with a comma); the prompt is escaped; `slots` are
    slot pieces of writeLegacySlot in the builder's order. */
juce::String buildTextRequestBody (const juce::String& history, const juce::String& prompt,
                                   const juce::String& kind, const juce::String& slots);

/** The body of a follow-up that has no data to send: the same model, temperature and
    seed, a system message with the note and a user message "Question: " and the
    question, and no "tonvo" block. */
juce::String buildSystemNoteBody (const juce::String& note, const juce::String& question);

/** A previous answer quoted back in an Analyze prompt: its first 900 code points and
    " [...]", or the whole answer when it is not longer. */
juce::String previousAnswerText (const juce::String& answer);

} // namespace tonvo::prompts
