#pragma once

#include "processor/state/AnalysisRecords.h"
#include "prompts/PromptTolerances.h"

#include <string>

namespace tonvo::prompts
{

//==============================================================================
// Known production mistakes, found in the measurements before the model sees them and
// put into the prompt as "[ANTI-PATTERN]" lines with a corrective action, under a
// heading that has the model deal with them before any tolerance verdict. Every
// threshold is looked up by key in the tolerance document, with a default of its own.
// All comparisons are strict and in single precision. Text is UTF-8; message thread.

/** The master bus block (tag F153), empty when no pattern fires. */
std::string appendMasterAntiPatternFlags (const processor::AudioAnalysis& master, const juce::String& genre,
                                          const PromptTolerances& tolerances);

/** One Reader channel's block (tag F149), empty when no pattern fires. The channel's
    role (kick, snare, hat, vocal, bass) is read from its display name. */
std::string appendStemAntiPatternFlags (const processor::ChannelMeasurement& channel, const juce::String& displayName,
                                        const juce::String& genre, const PromptTolerances& tolerances);

} // namespace tonvo::prompts
