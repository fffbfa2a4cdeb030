/*
 * Builds the request bodies for questions typed in the Stems overview and in Spectrum mode. Both
 * public question functions hand a finished prompt to requestBody, which adds the slots and the
 * request kind. The prompts share opening and closing and differ in the middle: one row per
 * channel, or the clashes by band followed by a breakdown. The live channels are read once per
 * prompt, so the clash list and the breakdown describe the same records.
 */
#include "prompts/OverviewQuestions.h"

#include "evidence/wire/RequestBody.h"
#include "prompts/BandLevelTexts.h"
#include "prompts/ChannelReadings.h"
#include "prompts/MasterPromptBlocks.h"
#include "prompts/PlainText.h"
#include "prompts/PromptNumbers.h"
#include "prompts/PromptTexts.h"
#include "prompts/ReferenceComparison.h"
#include "prompts/TextRequestFrame.h"

using tonvo::processor::ChannelMeasurement;

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidTransient;

namespace tonvo::prompts
{

namespace
{
    using numbers::fixed;

    /** A band share above this makes a channel compete in the band. */
    constexpr float clashShare = 0.3f;

    std::string opening (const QuestionContext& context)
    {
        std::string text;

        // Both lists must be empty: once either holds a channel, a measurement exists and the
        // status text would be wrong.
        if (context.state.frozenChannels.empty() && context.state.lastFullMixChannels.empty())
            text += texts::sessionMeasurementStatus;

        // Read once, so that the verdicts and the stereo block come from the same master copy.
        const auto master = context.processor.getMasterAnalysis();
        text += plain::utf8 (buildMasterBandBalanceVerdicts (master.genre, context.processor, context.tolerances));
        text += appendMasterStereoPhaseBlock (master, context.tolerances);
        return text;
    }

    std::string closing (const juce::String& question, const QuestionContext& context)
    {
        std::string text = maskingReportSection (context.processor);
        text += "\n";
        text += buildGenreTolerancesBlock (context.processor.getGenre(), true, context.tolerances);
        text += "\n";
        text += texts::questionLabel;
        text += plain::utf8 (question);

        // The references come last, behind the question, and bring their own gap, so nothing is
        // left dangling when there are none.
        if (const auto references = buildReferenceTracksBlock (context.processor); references.isNotEmpty())
            text += "\n\n" + plain::utf8 (references);

        return text;
    }

    juce::String requestBody (const std::string& prompt, const QuestionContext& context)
    {
        // The slots are joined in this order, advice before language. The empty first argument
        // means that no history goes along.
        const auto slots = adviceSinceAnalyzeSlot (context) + languageSlots (context.state.language);
        return buildTextRequestBody ({}, plain::toText (prompt), evidence::requestKind::followup, slots);
    }

    /** " <share> (<level> dBFS)  " with the share as `share` prints it, or " NOT_MEASURED  ". */
    template <typename ShareText>
    void appendBands (std::string& out, const ChannelMeasurement& r, ShareText share)
    {
        // One validity bit covers the seven bands, so a channel shows either seven values or seven
        // NOT_MEASURED marks.
        const bool valid = r.hasValidity (ValidBands);

        for (std::size_t band = 0; band < texts::overviewBandLabels.size(); ++band)
        {
            out += texts::overviewBandLabels[band];

            out += " ";
            // The std::string is needed because two plain character pointers cannot be added. The
            // trailing spaces separate the bands in both cases.
            out += valid ? share (r.bandFraction[band]) + "% (" + fixed (r.bandDb[band], 1) + " dBFS)  "
                         : std::string (texts::notMeasured) + "  ";
        }
    }

    std::string shareWithOneDecimal (float share)    { return fixed (share * 100.0f, 1); }
}

//==============================================================================
juce::String buildStemsOverviewQuestion (const juce::String& question, const QuestionContext& context)
{
    return requestBody (buildStemsOverviewPrompt (question, context), context);
}

juce::String buildSpectrumQuestion (const juce::String& question, const QuestionContext& context)
{
    return requestBody (buildSpectrumPrompt (question, context), context);
}

std::string buildStemsOverviewPrompt (const juce::String& question, const QuestionContext& context)
{
    auto prompt = opening (context);
    const auto channels = readLiveChannels (context.processor);

    if (! channels.empty())
    {
        prompt += texts::activeStemsHeading;

        for (const auto& channel : channels)
        {
            const auto& r = channel.record;
            prompt += plain::utf8 (channel.displayName) + ":  ";
            appendBands (prompt, r, shareWithOneDecimal);

            // Each reading is checked against its own bit, so a channel can show a peak while its
            // loudness is still missing.
            prompt += r.hasValidity (ValidLoudness) ? " LUFS " + fixed (r.displayLufs, 1) : " LUFS NOT_MEASURED";
            prompt += r.hasValidity (ValidLevel) ? " | Peak " + fixed (r.samplePeakDb, 1) + " dBFS" : " | Peak NOT_MEASURED";
            prompt += " | Transient ";
            prompt += r.hasValidity (ValidTransient) ? formatDutyCycleNote (r.transientIndexDb) : texts::notMeasured;

            if (r.clipping)
                prompt += "  [CLIP]";

            prompt += "\n";
        }

        prompt += "\n";
    }

    return prompt + closing (question, context);
}

std::string buildSpectrumPrompt (const juce::String& question, const QuestionContext& context)
{
    auto prompt = opening (context);
    const auto channels = readLiveChannels (context.processor);

    std::string clashes;

    for (std::size_t band = 0; band < texts::clashBandNames.size(); ++band)
    {
        std::string entries;
        int competing = 0;

        for (const auto& channel : channels)
        {
            const auto& r = channel.record;

            // The negated comparison also skips a NaN share. A share of exactly 0.3 does not
            // compete.
            if (! r.hasValidity (ValidBands) || ! (r.bandFraction[band] > clashShare))
                continue;

            // The counter is read before it rises, so the first entry gets no plus sign and each
            // later one does.
            entries += (competing++ > 0 ? " + " : "") + plain::utf8 (channel.displayName) + " ("
                     + formatPercent (r.bandFraction[band]) + "%, " + fixed (r.bandDb[band], 1) + " dBFS)";
        }

        // One channel above the limit is no clash. With shares of 0.45, 0.35 and 0.10 in a band,
        // two compete and the row is written without the third.
        if (competing >= 2)
            clashes += std::string ("  ") + texts::clashBandNames[band] + ": " + entries + texts::clashClosing;
    }

    // Each branch ends with a blank line: noClashes contains it, and the other adds a line feed
    // after the last row.
    prompt += clashes.empty() ? std::string (texts::noClashes) : texts::clashesHeading + clashes + "\n";

    if (! channels.empty())
    {
        prompt += texts::breakdownHeading;

        for (const auto& channel : channels)
        {
            prompt += plain::utf8 (channel.displayName) + ": ";
            appendBands (prompt, channel.record, formatPercent);
            prompt += "\n";
        }

        prompt += "\n";
    }

    return prompt + closing (question, context);
}

} // namespace tonvo::prompts
