/*
 * Builds the follow-up request for a typed question about the master or the full mix. The body
 * builders choose which master analysis to use, send a system note when there is none, and
 * otherwise wrap the prompt with its slots. The prompt builders write the sections in a fixed
 * order: master readings and flags, masking, channels, references, tolerances and finally the
 * question. Both kinds share the section helpers and differ in channel flags, mixing rules and the
 * genre used for the tolerances.
 */
#include "prompts/MasterQuestions.h"

#include "evidence/wire/RequestBody.h"
#include "prompts/AntiPatternFlags.h"
#include "prompts/ChannelReadings.h"
#include "prompts/MasterPromptBlocks.h"
#include "prompts/MasterReadings.h"
#include "prompts/PlainText.h"
#include "prompts/PromptNumbers.h"
#include "prompts/PromptTexts.h"
#include "prompts/ReferenceComparison.h"
#include "prompts/TextRequestFrame.h"

#include <algorithm>
#include <optional>

using tonvo::processor::AudioAnalysis;

namespace tonvo::prompts
{

namespace
{
    /** A channel above this loudness is active this pass, LUFS. */
    constexpr float activeAboveLufs = -55.0f;

    /** The live master while the transport plays, else the stored snapshot, else none. */
    std::optional<AudioAnalysis> pickMaster (const ProcessorReads& processor, std::optional<AudioAnalysis> stored)
    {
        // During playback the stored snapshot is ignored, so the answer rests on what is sounding
        // now.
        if (processor.transportPlaying())
            return processor.getMasterAnalysis();

        return stored;
    }

    /** The master readings and its anti-pattern flags that open both bodies. */
    std::string masterSections (const AudioAnalysis& master, const QuestionContext& context)
    {
        std::string text = appendMasterReadings (master, context.tolerances) + "\n\n";

        if (const auto flags = appendMasterAntiPatternFlags (master, master.genre, context.tolerances); ! flags.empty())
            text += flags + "\n";

        return text;
    }

    void appendPerStemBlock (std::string& prompt, const std::vector<LiveChannel>& channels, const juce::String& genre,
                             const PromptTolerances& tolerances)
    {
        // The readings go straight into the prompt; the returned flags tell what was written, so
        // the blank line and the harmonic note appear only when there is something for them to
        // follow.
        const auto printed = appendPerStemReadings (prompt, channels, genre, tolerances);

        if (printed.anyReadingLine)
            prompt += "\n";

        if (printed.anyHarmonicTier)
            prompt += texts::harmonicTierQualitativeOnly;
    }

    // Has to be appended last: the text ends with the user's words and adds no line feed after
    // them.
    void appendQuestion (std::string& prompt, const juce::String& question)
    {
        prompt += texts::questionLabel;
        prompt += plain::utf8 (question);
    }

    void appendGenreTolerances (std::string& prompt, const juce::String& genre, bool withMixingRules,
                                const PromptTolerances& tolerances)
    {
        prompt += "\n";
        prompt += buildGenreTolerancesBlock (genre, withMixingRules, tolerances);
        prompt += "\n";
    }

    juce::String fullMixNote (const ProcessorReads& processor)
    {
        const auto loaded = processor.referenceSlotsLoaded();
        const auto count = std::count (loaded.begin(), loaded.end(), true);
        std::string note = texts::fullMixNoAnalysisNote;

        // With no reference loaded the sentence is left out altogether; one gives the singular and
        // two add the "s".
        if (count > 0)
            note += texts::referencesLoadedOpening + numbers::integer (count) + texts::referencesLoadedTrack
                  + (count == 1 ? "" : "s") + texts::referencesLoadedClosing;

        return plain::toText (note);
    }
}

//==============================================================================
bool isTargetedMasteringQuestion (const juce::String& question)
{
    // A broad keyword overrules a mastering topic, so a question that contains both is not
    // targeted.
    const auto q = plain::lowerCased (plain::utf8 (question));
    return containsAnyOf (q, texts::masteringTopicKeywords) && ! containsAnyOf (q, texts::broadCheckKeywords);
}

juce::String buildMasteringQuestion (const juce::String& question, const QuestionContext& context)
{
    const auto& processor = context.processor;
    const auto master = pickMaster (processor, processor.masteringSnapshot());

    // Returning here keeps the dereference below valid and skips building a prompt without
    // readings.
    if (! master)
        return buildSystemNoteBody (texts::masteringNoAnalysisNote, question);

    const bool targeted = isTargetedMasteringQuestion (question);
    const int readerCount = processor.countLiveChannels();
    const auto prompt = buildMasteringQuestionPrompt (question, *master, context);

    // Both raw members are our own JSON: an integer and a literal.
    auto slots = adviceSinceAnalyzeSlot (context) + alreadyAddressedSlot (context.state);
    // The fragment brings its own leading comma, so the slots can be strung together without
    // checking what came before.
    slots << ",\"reader_count\":" << readerCount;

    // The key is left out for a broad question rather than sent as false.
    if (targeted)
        slots << ",\"targeted_question\":true";

    slots << languageSlots (context.state.language);
    return buildTextRequestBody ({}, plain::toText (prompt), evidence::requestKind::followup, slots);
}

juce::String buildFullMixQuestion (const juce::String& question, const QuestionContext& context)
{
    const auto& processor = context.processor;
    // Not const, because the loudness range may be overwritten before the prompt is built. A
    // negative value from masterLraForPrompts keeps the measured one, while 0.0 replaces it.
    auto master = pickMaster (processor, processor.fullMixSnapshot());

    if (! master)
        return buildSystemNoteBody (fullMixNote (processor), question);

    // Into the body's own copy: the processor's snapshot keeps its value.
    if (const float lra = processor.masterLraForPrompts(); lra >= 0.0f)
        master->lra = lra;

    // Has to follow the loudness range replacement, or the prompt would print the older value.
    const auto prompt = buildFullMixQuestionPrompt (question, *master, context);
    const auto slots = adviceSinceAnalyzeSlot (context) + alreadyAddressedSlot (context.state)
                     + languageSlots (context.state.language);
    return buildTextRequestBody ({}, plain::toText (prompt), evidence::requestKind::followup, slots);
}

std::string buildMasteringQuestionPrompt (const juce::String& question, const AudioAnalysis& master,
                                          const QuestionContext& context)
{
    const auto& processor = context.processor;
    auto prompt = masterSections (master, context);
    prompt += maskingReportSection (processor);
    appendPerStemBlock (prompt, readLiveChannels (processor), master.genre, context.tolerances);

    if (const auto references = buildReferenceTracksBlock (processor); references.isNotEmpty())
        prompt += plain::utf8 (references) + "\n\n";

    // Uses the genre stored with the analysis and leaves the mixing rules out, unlike the full mix
    // prompt.
    appendGenreTolerances (prompt, master.genre, false, context.tolerances);
    appendQuestion (prompt, question);
    return prompt;
}

std::string buildFullMixQuestionPrompt (const juce::String& question, const AudioAnalysis& master,
                                        const QuestionContext& context)
{
    const auto& processor = context.processor;
    // Read once and used twice, so the flags and the per-channel readings below describe the same
    // set of channels.
    const auto channels = readLiveChannels (processor);
    auto prompt = masterSections (master, context);

    std::string stemFlags;

    // Loudness filters the flags alone. A channel at exactly -55 LUFS gets none, yet it is still
    // passed on to the per-channel readings.
    for (const auto& channel : channels)
        if (channel.record.displayLufs > activeAboveLufs)
            stemFlags += appendStemAntiPatternFlags (channel.record, channel.displayName, master.genre, context.tolerances);

    // The flags are gathered separately so that the blank line is added only when at least one was
    // raised.
    if (! stemFlags.empty())
        prompt += stemFlags + "\n";

    prompt += maskingReportSection (processor);
    appendPerStemBlock (prompt, channels, master.genre, context.tolerances);

    if (const auto references = buildReferenceTracksBlock (processor); references.isNotEmpty())
        prompt += texts::referenceTracksHeading + plain::utf8 (references) + "\n\n";

    // The tolerances follow the genre selected now, the readings the one stored with the analysis.
    appendGenreTolerances (prompt, processor.getGenre(), true, context.tolerances);
    appendQuestion (prompt, question);
    return prompt;
}

} // namespace tonvo::prompts
