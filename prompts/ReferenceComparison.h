#pragma once

#include "prompts/ProcessorReads.h"

#include <juce_core/juce_core.h>

namespace tonvo::prompts
{

//==============================================================================
// The user's reference tracks in the text prompts: the reference report level-matched
// to the user's own loudness, and a request of its own ("refcompare") for a typed
// question that compares the references with each other. A question about the user's
// own mix goes to the mode's follow-up builder, even when it names the references.
// Built from the processor's state at the moment of the call; message thread.

/** True when the typed question compares the loaded references with each other: at
    least two are loaded, it names none of the user's own material ("my mix", "my hat"
    ...), and it names two references or speaks of them together. Keywords are plain
    substrings of the question lower-cased with the fixed tables, also inside longer
    words ("my mixdown" holds "my mix"). */
bool isReferenceQuestion (const juce::String& question, const ProcessorReads& processor);

/** The loudness the references are matched to, LUFS: the first above -69 of the live
    master's integrated loudness, the stored Mastering snapshot's and the stored Full
    Mix snapshot's; else -14. */
float referenceLoudnessAnchor (const ProcessorReads& processor);

/** The processor's "REFERENCE TRACKS" section at that anchor. */
juce::String buildReferenceTracksBlock (const ProcessorReads& processor);

/** The whole "refcompare" body: the anchored report, "\n\nQuestion: " and the question
    as typed, as the one user message (no history, no system message), and the language
    slots of the chat language (none for English). */
juce::String buildReferenceCompareRequest (const juce::String& question, const juce::String& language,
                                           const ProcessorReads& processor);

} // namespace tonvo::prompts
