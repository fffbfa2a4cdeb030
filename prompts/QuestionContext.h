#pragma once

#include "prompts/ChatMessage.h"
#include "prompts/ChatPromptState.h"
#include "prompts/ProcessorReads.h"
#include "prompts/PromptTolerances.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tonvo::prompts
{

//==============================================================================
/** What a typed-question body is built from: the chat's state and conversation, the
    processor and the tolerances. The builders read it and change nothing; they run on
    the message thread and are called again for every question.
*/
struct QuestionContext
{
    const ChatPromptState& state;                   ///< language, stored measurements, per-stem advice
    const std::vector<ChatMessage>& transcript;     ///< the current conversation, oldest first
    const ProcessorReads& processor;                ///< the main processor
    const PromptTolerances& tolerances;             ///< the genre tolerance document
};

//==============================================================================
// Pieces several question bodies share.

/** The slot "advice": what was advised since the conversation's first Analyze. */
juce::String adviceSinceAnalyzeSlot (const QuestionContext& context);

/** The slots "lang_directive" and "lang_block" of the chat language (none for English). */
juce::String languageSlots (const juce::String& language);

/** The slot "crosstab": a blank line and what the other tabs already addressed, or
    nothing. */
juce::String alreadyAddressedSlot (const ChatPromptState& state);

/** The processor's masking report and "\n", or the NOT AVAILABLE paragraph when the
    report is empty. */
std::string maskingReportSection (const ProcessorReads& processor);

/** True when the text holds one of the entries anywhere (also inside a longer word). */
template <typename Table>
bool containsAnyOf (std::string_view text, const Table& entries)
{
    return std::any_of (std::begin (entries), std::end (entries),
                        [text] (std::string_view entry) { return text.find (entry) != std::string_view::npos; });
}

/** True when the text begins with one of the entries. */
template <typename Table>
bool startsWithAnyOf (std::string_view text, const Table& entries)
{
    return std::any_of (std::begin (entries), std::end (entries),
                        [text] (std::string_view entry) { return text.substr (0, entry.size()) == entry; });
}

} // namespace tonvo::prompts
