/*
 * Formats measured master and channel values as prompt text, pairing numbers with a class word so
 * the model need not interpret them alone. The stereo block checks the validity bits before it
 * prints a measurement, while the small formatters trust their argument and leave validity to the
 * caller. Class bounds are tested in order and the first match wins, so reordering the tests
 * changes the result.
 */
#include "prompts/MasterPromptBlocks.h"

#include "prompts/PlainText.h"
#include "prompts/PromptNumbers.h"
#include "prompts/PromptTexts.h"

using tonvo::processor::AudioAnalysis;

using tonvo::analyzer::ValidPerBandCorrelation;
using tonvo::analyzer::ValidStereo;

namespace tonvo::prompts
{

namespace
{
    using numbers::fixed;

    const juce::String masterStemType { "master" };

    // The result is appended directly behind the printed number, so any space or bracket between
    // them has to come from describeMetricRange.
    std::string rangeText (const PromptTolerances& tolerances, const AudioAnalysis& master,
                           const char* key, float value, int decimals)
    {
        return plain::utf8 (tolerances.describeMetricRange (master.genre, masterStemType, key, (double) value, decimals));
    }

    // Positive means the left side is louder. From 0.5 to 1.5 dB either way no word is added: 0.3
    // reads as balanced, 1.0 prints the bare number, 2.0 names the left.
    const char* imbalanceWord (float imbalanceDb)
    {
        if (std::abs (imbalanceDb) < 0.5f)   return texts::imbalanceBalanced;
        if (imbalanceDb > 1.5f)              return texts::imbalanceLeftLouder;
        if (imbalanceDb < -1.5f)             return texts::imbalanceRightLouder;
        return "";
    }
}

std::string appendMasterStereoPhaseBlock (const AudioAnalysis& master, const PromptTolerances& tolerances)
{
    const bool stereo = master.hasValidity (ValidStereo);
    const bool perBand = master.hasValidity (ValidPerBandCorrelation);
    std::string out = texts::stereoPhaseHeading;

    if (stereo)
    {
        out += texts::stereoCorrLabel + fixed (master.stereoCorrelation, 2)
             + rangeText (tolerances, master, "stereo_correlation", master.stereoCorrelation, 2) + "\n";
        out += texts::stereoWidthLabel + fixed (master.stereoWidth, 2)
             + rangeText (tolerances, master, "stereo_width", master.stereoWidth, 2) + "\n";
        out += texts::lrImbalanceLabel + fixed (master.lrImbalanceDb, 1) + " dB" + imbalanceWord (master.lrImbalanceDb) + "\n";
    }
    else if (perBand)
    {
        // Some stereo evidence exists here, so the three rows stay and say they were not measured,
        // which keeps a gap from being read as a zero.
        for (const char* label : { texts::stereoCorrLabel, texts::stereoWidthLabel, texts::lrImbalanceLabel })
            out += std::string (label) + texts::notMeasured + "\n";
    }
    else
    {
        // Leaves before the per-band and mono rows, as neither has a measurement behind it.
        return out + texts::noStereoEvidence;
    }

    if (perBand)
    {
        out += texts::perBandCorrHeading;

        // The label table sets the number of rows and its index also picks the correlation, so
        // both must keep the same band order and the table must not outgrow the array.
        for (std::size_t band = 0; band < texts::bandCorrelationLines.size(); ++band)
        {
            const auto& line = texts::bandCorrelationLines[band];
            const float value = master.bandCorrelation[band];
            out += line.label + fixed (value, 2) + rangeText (tolerances, master, line.key, value, 2) + "\n";
        }
    }
    else
    {
        out += texts::perBandCorrNotMeasured;
    }

    out += texts::monoFoldLossLabel;

    if (stereo)
    {
        out += fixed (master.monoFoldLossDb, 1) + " dB";

        // The larger bound comes first, so a loss of 7 dB gets only the stronger phrase; exactly
        // 6.0 gets the milder one, and 3.0 or less gets none.
        if (master.monoFoldLossDb > 6.0f)
            out += texts::heavyPhaseWidening;
        else if (master.monoFoldLossDb > 3.0f)
            out += texts::significantSideContent;

        out += "\n";
    }
    else
    {
        out += std::string (texts::notMeasured) + "\n";
    }

    return out + "\n";
}

std::string buildGenreTolerancesBlock (const juce::String& genre, bool withMixingRules, const PromptTolerances& tolerances)
{
    auto block = plain::utf8 (tolerances.masterToleranceBlock (genre));

    if (withMixingRules)
        block += plain::utf8 (tolerances.mixingRulesBlock (genre));

    // Tested after both parts are joined, so a genre with mixing rules but no master tolerances
    // still prints its rules.
    return block.empty() ? std::string (texts::genreTolerancesNotAvailable) : block;
}

std::string formatPercent (float share)
{
    const float percent = share * 100.0f;

    // The branch is chosen before rounding: a share of 0.0996 is 9.96 percent and prints as
    // "10.0", while 0.1 prints as "10".
    if (percent < 10.0f)
        return fixed (percent, 1);

    return numbers::integer (numbers::roundedHalfToEven (percent));
}

std::string describeDynamicRange (float dynamicRangeDb)
{
    // A value on a bound belongs to the class above it: 8.0 dB is moderate, not narrow.
    if (dynamicRangeDb < 4.0f)    return texts::dynamicRangeVeryLow;
    if (dynamicRangeDb < 8.0f)    return texts::dynamicRangeNarrow;
    if (dynamicRangeDb < 15.0f)   return texts::dynamicRangeModerate;
    return texts::dynamicRangePunchy;
}

std::string formatDynVarianceNote (float varianceDb)
{
    return fixed (varianceDb, 1) + texts::dynVarianceNote;
}

std::string describeWidthClass (float width)
{
    const char* word = texts::widthMono;

    // Here a value on a bound stays in the class below: 0.8 is moderate and 0.1 keeps the initial
    // mono word.
    if (width > 1.5f)        word = texts::widthVeryWide;
    else if (width > 0.8f)   word = texts::widthWide;
    else if (width > 0.4f)   word = texts::widthModerate;
    else if (width > 0.1f)   word = texts::widthNarrow;

    return fixed (width, 2) + "  (" + word + ")";
}

std::string describeHarmonicRichness (float thdPercent, float transientIndexDb, bool percussive)
{
    std::string text;

    if (thdPercent < 2.0f)         text = texts::harmonicsMinimal;
    else if (thdPercent < 8.0f)    text = texts::harmonicsLow;
    else if (thdPercent < 25.0f)   text = texts::harmonicsModerate;
    else if (thdPercent < 60.0f)   text = texts::harmonicsHigh;
    else if (thdPercent < 90.0f)   text = texts::harmonicsVeryHigh;
    else                           text = texts::harmonicsExtreme;

    // The note is added to the class text, not put in its place. With a transient index of 6, a
    // THD of 40 gets it, but 25 and 88 do not, although 88 shares its class with 85.
    if (percussive && transientIndexDb > 5.0f && thdPercent > 25.0f && thdPercent <= 85.0f)
        text += texts::harmonicsPercussiveNote;

    return text;
}

std::string describeOddEven (float oddEvenRatio)
{
    // A ratio of 1.0 is balanced; exactly 0.7 already counts as even dominant.
    if (oddEvenRatio > 3.0f)   return texts::oddEvenOddDominant;
    if (oddEvenRatio > 1.5f)   return texts::oddEvenMildOdd;
    if (oddEvenRatio > 0.7f)   return texts::oddEvenBalanced;
    return texts::oddEvenEvenDominant;
}

std::string formatDutyCycleNote (float value)
{
    return fixed (value, 1) + texts::dutyCycleNote;
}

} // namespace tonvo::prompts
