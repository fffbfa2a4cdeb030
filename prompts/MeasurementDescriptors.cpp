/*
 * Turns single measurements into the short phrases that the prompts quote: a rounded or truncated
 * number plus a word looked up in the tables of texts. The numeric descriptors share withWords,
 * while the class functions return the table word alone.
 */
#include "prompts/MeasurementDescriptors.h"

#include "prompts/PromptNumbers.h"

namespace tonvo::prompts
{

namespace
{
    std::string withWords (const std::string& value, const char* words)
    {
        return value + "  (" + words + ")";
    }
}

std::string describeHarmonicTier (float spectralFlatness)
{
    return wordBelow (texts::harmonicTierWords, spectralFlatness);
}

std::string describeStemLevel (float levelLufs)
{
    return withWords (numbers::fixed (levelLufs, 1) + " LUFS", wordAbove (texts::stemLevelWords, levelLufs));
}

std::string describeBodyLength (float decayMs)
{
    // The word is chosen from the unrounded decay: 29.6 ms prints as 30 and still reads "very
    // tight".
    return withWords (numbers::integer (numbers::roundedHalfToEven (decayMs)) + " ms",
                      wordBelow (texts::bodyLengthWords, decayMs));
}

std::string describeStereoWidthLegacy (float correlation)
{
    return withWords (numbers::fixed (correlation, 2), wordBelow (texts::legacyWidthWords, correlation));
}

std::string describeSpectralFlatness (float spectralFlatness)
{
    return withWords (numbers::fixed (spectralFlatness, 2), wordBelow (texts::harmonicTierWords, spectralFlatness));
}

std::string formatBandShare (float share, float levelDb)
{
    // Truncation keeps a share from being overstated: 0.129 prints as 12%.
    return numbers::integer (numbers::truncated (share * 100.0f)) + "%  (" + numbers::fixed (levelDb, 1) + " dBFS)";
}

const char* bodyClassName (float decayMs)
{
    // Tested before the table, where 0 or less would pass the first bound and read "very tight
    // body".
    if (decayMs <= 0.0f)
        return texts::bodyNotMeasured;

    return wordBelow (texts::bodyClassNames, decayMs);
}

const char* dynamicsClassName (float varianceDb)
{
    return wordBelow (texts::dynamicsClassNames, varianceDb);
}

std::string channelActivityTag (bool inactive, std::int64_t signalSamples)
{
    if (inactive)
        return texts::inactiveChannelTag;

    return texts::lowSignalTagOpening + numbers::integer (signalSamples) + texts::lowSignalTagClosing;
}

} // namespace tonvo::prompts
