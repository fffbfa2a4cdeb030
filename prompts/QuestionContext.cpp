/*
 * Builds text pieces for a question prompt from the chat state, the language and the processor's
 * reads. Three functions return named slots, while the masking report comes back as a plain UTF-8
 * section.
 */
#include "prompts/QuestionContext.h"

#include "evidence/wire/RequestBody.h"
#include "prompts/AdviceSummaries.h"
#include "prompts/LanguageTexts.h"
#include "prompts/PlainText.h"
#include "prompts/PromptTexts.h"

namespace tonvo::prompts
{

juce::String adviceSinceAnalyzeSlot (const QuestionContext& context)
{
    return evidence::writeLegacySlot ("advice", summariseAdviceSinceAnalyze (context.transcript,
                                                                            context.state.lastAnalyzeMessageIndex));
}

juce::String languageSlots (const juce::String& language)
{
    return evidence::writeLegacySlot ("lang_directive", buildLanguageDirective (language))
         + evidence::writeLegacySlot ("lang_block", buildOutputLanguageLine (language));
}

juce::String alreadyAddressedSlot (const ChatPromptState& state)
{
    const auto addressed = buildAlreadyAddressedBlock (state);
    // The slot is written even with nothing addressed, then with an empty value. The two newlines
    // go in only with a block, so an empty one leaves no stray gap.
    return evidence::writeLegacySlot ("crosstab", addressed.isNotEmpty() ? "\n\n" + addressed : juce::String());
}

std::string maskingReportSection (const ProcessorReads& processor)
{
    const auto report = plain::utf8 (processor.buildCrossChannelMaskingReport());

    // The processor's report is never empty; should it be, silence must not read as a clean mix.
    if (report.empty())
        return texts::maskingReportNotAvailable;

    // Only a real report gains a newline here; the fallback text is returned exactly as defined.
    return report + "\n";
}

} // namespace tonvo::prompts
