#pragma once

#include "prompts/QuestionContext.h"

#include <juce_core/juce_core.h>

#include <string>

namespace tonvo::prompts
{

//==============================================================================
// The typed-question bodies of the Mastering and Full Mix modes, sent with the request
// kind "followup" when the evidence path does not take the question. Both describe the
// master (the live analysis while the transport plays, else the mode's stored
// snapshot), its anti-pattern flags, the masking report and one reading line per live
// Reader, then the references, the genre tolerances and the question. Without any
// master measurement they send a system note instead, which has no "tonvo" block.

/** True when the question asks about one mastering topic (limiter, LUFS, width ...)
    and not for a broad check; keywords are plain substrings of the lower-cased
    question ("all" is found in "small"). */
bool isTargetedMasteringQuestion (const juce::String& question);

/** The Mastering body: the master readings of the mastering genre without the mixing
    rules; slots advice, crosstab, reader_count, targeted_question (targeted questions
    only) and the language texts. */
juce::String buildMasteringQuestion (const juce::String& question, const QuestionContext& context);

/** The Full Mix body: also the stem flags of every active channel, the cached master
    loudness range in place of the analysis' own, the references under a heading, and
    the genre tolerances of the processor's current genre with its mixing rules; slots
    advice, crosstab and the language texts. */
juce::String buildFullMixQuestion (const juce::String& question, const QuestionContext& context);

/** The user message of buildMasteringQuestion for the master it picked (UTF-8). */
std::string buildMasteringQuestionPrompt (const juce::String& question, const processor::AudioAnalysis& master,
                                          const QuestionContext& context);

/** The user message of buildFullMixQuestion for the master as the body holds it (its
    loudness range already the cached one when there is one) (UTF-8). */
std::string buildFullMixQuestionPrompt (const juce::String& question, const processor::AudioAnalysis& master,
                                        const QuestionContext& context);

} // namespace tonvo::prompts
