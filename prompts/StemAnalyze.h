#pragma once

#include "prompts/ProcessorReads.h"
#include "prompts/PromptTolerances.h"
#include "prompts/TextRequestChat.h"

#include <juce_core/juce_core.h>

#include <string>

namespace tonvo::prompts
{

//==============================================================================
// The Stem tab's Analyze of one Reader channel on the text request path: refuses a
// capture that cannot be judged, writes the channel's report (spectrum and its band
// verdicts, level, dynamics, transients, stereo, harmonics, resonances, space, and the
// changes since the chip's previous Analyze), and sends it as an "analyze" request
// with the topics the user dismissed for the channel, the advice already given, the
// saved baseline and the language texts. The chip's first report is kept in the
// processor as its baseline, saved with the project. Message thread.
//
// Nothing is filed as the stem's advice at send: the answer handling replaces the
// stem's entries with the answer when it arrives, so a request that fails leaves the
// advice given earlier in place (and never the prompt quoted back as advice).

/** The Analyze of Reader slot `chip` with the genre captured when the capture was
    armed. Its effects are chat messages, chat and processor state and at most one
    request. */
void runStemAnalyze (TextRequestChat& chat, ProcessorReads& processor, const PromptTolerances& tolerances, int chip,
                     const juce::String& genre);

/** The channel's report, as sent after "Analyze this stem:" and kept as the baseline:
    `record` already carries its integrated loudness as the level where that is above
    -119 LUFS; `previous` is the record of the chip's previous Stem Analyze, or null (no
    change block then). UTF-8. */
std::string buildStemReport (const processor::ChannelMeasurement& record, const juce::String& name, const juce::String& stemType,
                             const juce::String& genre, const processor::ChannelMeasurement* previous,
                             const PromptTolerances& tolerances);

/** The slot "dismissed": the topics of the entries "<name>:<topic>" (the name compared
    exactly), each as a "- " line under the instruction not to repeat them; empty when
    the channel has none. */
juce::String buildDismissedTopics (const juce::StringArray& dismissedAdvice, const juce::String& name);

/** The same text for topics already picked out, in their order ("- " and the topic on
    a line each, an empty topic too); empty when there are none. The evidence path's
    requests carry it for their subject. */
juce::String buildDismissedTopicsText (const juce::StringArray& topics);

/** The channel counts as percussive for the saturation alert: a drum word in its
    lower-cased name, a percussive stem type, or the type "percussion" with a hand
    percussion name. */
bool isStemPercussive (const juce::String& name, const juce::String& stemType);

} // namespace tonvo::prompts
