#pragma once

#include "analyzer/spectral/ErbBands.h"
#include "prompts/ProcessorReads.h"
#include "prompts/PromptTolerances.h"

#include <juce_core/juce_core.h>

#include <array>

namespace tonvo::prompts
{

//==============================================================================
// Two texts about the seven named band levels (Sub to Air). Message thread, no state.

/** The genre's band balance verdicts of the live master bus under their heading, with
    the instruction that makes them the only basis of tonal-balance statements; empty
    when the master has no valid bands (or the store answers nothing). */
juce::String buildMasterBandBalanceVerdicts (const juce::String& genre, const ProcessorReads& processor,
                                             const PromptTolerances& tolerances);

/** The answer with one "Band levels: " line (average and peak per band, dBFS) put right
    under its spectral balance heading: after the first line feed that follows the first
    "SPECTRAL BAL" (any ASCII case). Unchanged when nothing is stored (a first average
    at or below -190), when the answer already has "Band levels:", or when it has no
    such heading followed by a line feed. */
juce::String insertBeginnerBandLevels (const juce::String& answer, const std::array<float, analyzer::NamedBands::numBands>& averages,
                                       const std::array<float, analyzer::NamedBands::numBands>& peaks);

} // namespace tonvo::prompts
