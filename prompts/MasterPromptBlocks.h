#pragma once

#include "processor/state/AnalysisRecords.h"
#include "prompts/PromptNumbers.h"
#include "prompts/PromptTolerances.h"

#include <array>
#include <cstddef>
#include <string>

namespace tonvo::prompts
{

//==============================================================================
// The small blocks and descriptor words that several prompts of the text request path
// print the same way: the master bus "STEREO & PHASE" block, the genre tolerances block,
// percentages, and the words for dynamic range, width, harmonic richness and odd/even
// balance. Prompt text is built as UTF-8 bytes; the chat turns the finished request into
// a framework string once. Pure functions of their arguments (and the tolerances asked):
// message thread, like every prompt builder.
//
// Every bound below is compared in single precision, as the values are measured: 0.1f
// is not above 0.1f, though promoted to double it would be above 0.1.

/** The "STEREO & PHASE (master bus):" block, ending with a blank line. Prints only what
    the master's stereo and per-band correlation bits vouch for. */
std::string appendMasterStereoPhaseBlock (const processor::AudioAnalysis& master, const PromptTolerances& tolerances);

/** The genre's master tolerance block, then its mixing rules when asked for; the
    NOT_AVAILABLE sentence when both are empty. */
std::string buildGenreTolerancesBlock (const juce::String& genre, bool withMixingRules, const PromptTolerances& tolerances);

/** A share 0..1 as a percentage without "%": one decimal below 10, else the nearest
    integer with halves to the even one ("5.0", "10", "12" for 0.125, "38" for 0.375). */
std::string formatPercent (float share);

/** The named bands as the prompts lay them out: for each band its label, the share as
    formatPercent prints it, "% (", the level with one decimal, " dBFS)" and then
    `afterEach` (nothing, for bands on one line, or a line feed, for a row each). */
template <std::size_t numBands>
std::string bandShareRows (const std::array<const char*, numBands>& labels, const std::array<float, numBands>& shares,
                           const std::array<float, numBands>& levelsDb, const char* afterEach)
{
    std::string rows;

    for (std::size_t band = 0; band < numBands; ++band)
        rows += labels[band] + formatPercent (shares[band]) + "% (" + numbers::fixed (levelsDb[band], 1) + " dBFS)"
                + afterEach;

    return rows;
}

/** The class text of a crest or dynamic-range value in dB. */
std::string describeDynamicRange (float dynamicRangeDb);

/** A dynamic-range variance (dB, 1 decimal) with the note that it is not calibrated. */
std::string formatDynVarianceNote (float varianceDb);

/** A stereo width (2 decimals) with its class word in brackets. */
std::string describeWidthClass (float width);

/** The class text of a THD in percent; percussive sources with a strong transient get
    a note that moderate richness is natural for them. */
std::string describeHarmonicRichness (float thdPercent, float transientIndexDb, bool percussive);

/** The class text of an odd/even harmonic ratio. */
std::string describeOddEven (float oddEvenRatio);

/** An envelope duty-cycle value (1 decimal) with the note that it is not calibrated. */
std::string formatDutyCycleNote (float value);

} // namespace tonvo::prompts
