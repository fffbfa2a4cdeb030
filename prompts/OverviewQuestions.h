#pragma once

#include "prompts/QuestionContext.h"

#include <juce_core/juce_core.h>

#include <string>

namespace tonvo::prompts
{

//==============================================================================
// The typed-question bodies of the Stems overview and the Spectrum modes, sent with
// the request kind "followup" when the evidence path does not take the question. Both
// open with the measurement status (until an Analyze stored a channel measurement),
// the master band balance verdicts and the master stereo block, and close with the
// masking report, the genre tolerances with the mixing rules, the question and the
// anchored reference report. The slots are the advice since the first Analyze and the
// language texts; there are no history messages.

/** A compact table of every live Reader channel: band shares and levels, loudness,
    peak, transient index, clipping. */
juce::String buildStemsOverviewQuestion (const juce::String& question, const QuestionContext& context);

/** The live channels as a frequency picture: the bands where two or more channels each
    hold more than 30 % of their energy, then each channel's band breakdown. */
juce::String buildSpectrumQuestion (const juce::String& question, const QuestionContext& context);

/** The user message of buildStemsOverviewQuestion (UTF-8). */
std::string buildStemsOverviewPrompt (const juce::String& question, const QuestionContext& context);

/** The user message of buildSpectrumQuestion (UTF-8). */
std::string buildSpectrumPrompt (const juce::String& question, const QuestionContext& context);

} // namespace tonvo::prompts
