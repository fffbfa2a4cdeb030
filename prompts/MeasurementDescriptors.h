#pragma once

#include "prompts/PromptTexts.h"

#include <cstdint>
#include <string>

namespace tonvo::prompts
{

//==============================================================================
// A value with its unit and a short word class in parentheses, so that the advice
// model reads the number and its meaning together ("-6.0 LUFS  (healthy mix level)").
// Used by the channel question body and the channel Analyze prompts. Pure functions;
// the words follow the unrounded value, the printed number is rounded. Every bound is
// strict and compared in single precision.

/** The word of the first row whose bound the value is below; the last row's otherwise. */
template <std::size_t rows>
const char* wordBelow (const std::array<texts::BoundedWord, rows>& table, float value)
{
    for (std::size_t row = 0; row + 1 < rows; ++row)
        if (value < table[row].bound)
            return table[row].word;

    return table[rows - 1].word;
}

/** The word of the first row whose bound the value is above; the last row's otherwise. */
template <std::size_t rows>
const char* wordAbove (const std::array<texts::WordAbove, rows>& table, float value)
{
    for (std::size_t row = 0; row + 1 < rows; ++row)
        if (value > table[row].bound)
            return table[row].word;

    return table[rows - 1].word;
}

/** The words of a spectral flatness 0..1 ("harmonically rich" ...). */
std::string describeHarmonicTier (float spectralFlatness);

/** A channel level: "-6.0 LUFS  (healthy mix level)". */
std::string describeStemLevel (float levelLufs);

/** A decay time: "30 ms  (very tight)", the number rounded halves to even. */
std::string describeBodyLength (float decayMs);

/** A stereo correlation -1..1 read as width: "0.90  (near-mono)". */
std::string describeStereoWidthLegacy (float correlation);

/** A spectral flatness with its words: "0.05  (tonal (few harmonics -- ...))". */
std::string describeSpectralFlatness (float spectralFlatness);

/** A band share 0..1 and level: "12%  (-20.0 dBFS)", the percentage truncated. */
std::string formatBandShare (float share, float levelDb);

/** The class of a decay time ("short body"); "not measured" at or below 0. */
const char* bodyClassName (float decayMs);

/** The class of a dynamic range variance ("MODERATE (1-4 dB variance)"). */
const char* dynamicsClassName (float varianceDb);

/** Appended to a channel's heading when it gave too little to read: inactive, or only
    this many signal samples. Both begin with a space. */
std::string channelActivityTag (bool inactive, std::int64_t signalSamples);

} // namespace tonvo::prompts
