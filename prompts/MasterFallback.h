#pragma once

#include "prompts/PromptTolerances.h"

#include "processor/state/AnalysisRecords.h"

#include <juce_core/juce_core.h>

namespace tonvo::prompts
{

//==============================================================================
/** The master-only request a Full Mix Analyze sends when no Reader channel is active:
    the opening request line, the master readings and the genre's master tolerance block
    (or the NOT_AVAILABLE sentence for a genre without one) as the one user message, no
    history, and a "master_fallback" block without slots. Changes nothing, posts
    nothing, cannot fail; the caller sends the body. Message thread. */
juce::String buildMasterFallbackRequest (const processor::AudioAnalysis& master, const PromptTolerances& tolerances);

} // namespace tonvo::prompts
