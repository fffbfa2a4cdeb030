#pragma once

#include "prompts/QuestionContext.h"

#include <juce_core/juce_core.h>

#include <string>

namespace tonvo::prompts
{

//==============================================================================
// The typed-question body of the Stem mode: one user message about the chat's selected
// channel, sent with the request kind "followup" when the evidence path does not take
// the question. Its sections follow the channel's history and the question's wording:
// a warning when no Analyze measured the channel; the previous answer with a spectral
// snapshot for a tone question and a dynamics snapshot for a dynamics question; else a
// short live context for a conceptual question or the full live readings; then the
// stem flags, the space-and-time evidence for a reverb question, the question and the
// references. Slots: advice, stem_name and the language texts. Message thread; reads,
// changes nothing.

/** The user message and the channel's display name, as the body sends them. */
struct ChannelQuestionPrompt
{
    std::string prompt;          ///< UTF-8
    juce::String displayName;    ///< the channel's name, or "Ch " and chip + 1
};

/** The body for the channel in Reader slot `chip` (0..31; any other reads as a silent
    default channel). */
juce::String buildChannelQuestion (int chip, const juce::String& question, const QuestionContext& context);

/** The user message of buildChannelQuestion. The record is the live one, or while it
    is at or below -60 LUFS the one stored at the chip's last Stem (else Full Mix)
    Analyze; a stored peak at or above its own level replaces the record's peak. */
ChannelQuestionPrompt buildChannelQuestionPrompt (int chip, const juce::String& question, const QuestionContext& context);

/** Appends the "Current SPACE & TIME evidence" block: the body decay and the tail floor
    between hits with how to read it, or why it was not judged. */
void appendSpaceTimeEvidence (std::string& prompt, const juce::String& displayName, const processor::ChannelMeasurement& record);

/** The text trimmed of white space at both ends, then lower-cased (UTF-8). */
std::string normaliseName (const juce::String& text);

/** The harmonic-richness note of a percussive source applies: stem type kick, snare,
    hihat or mallets, or percussion with a hand-percussion name (conga, shaker, "tamb",
    a clap that is not a "claps bus" ...). */
bool isPercussiveSource (const juce::String& stemType, const juce::String& displayName);

} // namespace tonvo::prompts
