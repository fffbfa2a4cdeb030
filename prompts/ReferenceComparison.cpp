/*
 * Sorts a typed question by keywords and, for one that compares references, wraps the processor's
 * reference report in a request. The two exclusions run first, because any later match answers
 * true at once. The report is written against one loudness, found by stepping from the live
 * reading through the stored snapshots to a fixed default. Nothing is kept between calls, so two
 * calls can differ when the processor's readings change.
 */
#include "prompts/ReferenceComparison.h"

#include "evidence/wire/RequestBody.h"
#include "prompts/LanguageTexts.h"
#include "prompts/PlainText.h"
#include "prompts/PromptTexts.h"
#include "prompts/TextRequestFrame.h"

#include <algorithm>
#include <string>

namespace tonvo::prompts
{

namespace
{
    /** Below this a loudness is the -70 LUFS of "nothing measured". */
    constexpr float anchorFloorLufs = -69.0f;

    template <typename Phrases>
    bool containsAny (const std::string& text, const Phrases& phrases)
    {
        return std::any_of (std::begin (phrases), std::end (phrases),
                            [&text] (const char* phrase) { return text.find (phrase) != std::string::npos; });
    }

    bool contains (const std::string& text, const char* part)    { return text.find (part) != std::string::npos; }
}

bool isReferenceQuestion (const juce::String& question, const ProcessorReads& processor)
{
    const auto loaded = processor.referenceSlotsLoaded();

    if (std::count (loaded.begin(), loaded.end(), true) < 2)
        return false;

    const auto q = plain::lowerCased (plain::utf8 (question));

    // Must stay ahead of the positive tests: "compare my mix with both references" would otherwise
    // pass the "compare" and "references" test below.
    if (containsAny (q, texts::ownMixPhrases))
        return false;

    // Each entry lists the spellings of one reference, so naming the same one twice counts once
    // and does not reach two.
    const auto named = std::count_if (texts::referenceNames.begin(), texts::referenceNames.end(),
                                      [&q] (const auto& names) { return containsAny (q, names); });

    if (named >= 2)
        return true;

    if (contains (q, "ref") && containsAny (q, texts::referencePairings))
        return true;

    if (containsAny (q, texts::referenceGroupPhrases))
        return true;

    if (contains (q, "difference between") && contains (q, "ref"))
        return true;

    if (contains (q, "compare") && contains (q, "references"))
        return true;

    if (contains (q, "how do they"))
        return true;

    if (contains (q, "compare them") || contains (q, "differ from each other"))
        return true;

    // The weakest evidence comes last: a pronoun alone proves nothing, so a comparison word must
    // stand beside it.
    if (! containsAny (q, texts::referencePronouns))
        return false;

    return containsAny (q, texts::comparisonWords);
}

float referenceLoudnessAnchor (const ProcessorReads& processor)
{
    const auto live = processor.getMasterAnalysis().integratedLufs;

    // The bound is strict: -70 and exactly -69 both fall through to the snapshots, while -68.9 is
    // used.
    if (live > anchorFloorLufs)
        return live;

    if (const auto mastering = processor.masteringSnapshot(); mastering && mastering->integratedLufs > anchorFloorLufs)
        return mastering->integratedLufs;

    if (const auto fullMix = processor.fullMixSnapshot(); fullMix && fullMix->integratedLufs > anchorFloorLufs)
        return fullMix->integratedLufs;

    return texts::defaultReferenceAnchorLufs;
}

juce::String buildReferenceTracksBlock (const ProcessorReads& processor)
{
    return processor.buildReferenceTracksSection (referenceLoudnessAnchor (processor));
}

juce::String buildReferenceCompareRequest (const juce::String& question, const juce::String& language,
                                           const ProcessorReads& processor)
{
    // The question goes in with its original case; only the keyword tests use the lower-cased
    // copy.
    const auto prompt = buildReferenceTracksBlock (processor) + texts::questionLead + question;
    const auto slots = evidence::writeLegacySlot ("lang_directive", buildLanguageDirective (language))
                     + evidence::writeLegacySlot ("lang_block", buildOutputLanguageLine (language));

    return buildTextRequestBody ({}, prompt, evidence::requestKind::refcompare, slots);
}

} // namespace tonvo::prompts
