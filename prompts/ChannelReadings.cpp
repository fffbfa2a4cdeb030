/*
 * Turns channel measurements into the compact text lines of a prompt, and holds the small
 * formatters that other prompt builders share. readLiveChannels collects the records with their
 * names, and appendPerStemReadings then writes a line for each, short for an inactive channel and
 * detailed for an active one. Numbers pass through formatValidatedValue, which replaces an
 * unvouched value with a fixed text. The returned flags tell the caller which kinds of line were
 * written.
 */
#include "prompts/ChannelReadings.h"

#include "prompts/MasterPromptBlocks.h"
#include "prompts/MeasurementDescriptors.h"
#include "prompts/PlainText.h"
#include "prompts/PromptNumbers.h"
#include "prompts/PromptTexts.h"

#include <cmath>

using tonvo::processor::ChannelMeasurement;

using tonvo::analyzer::ValidDecay;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidPitch;
using tonvo::analyzer::ValidSpectralFlatness;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidThd;
using tonvo::analyzer::ValidTransient;

namespace tonvo::prompts
{

namespace
{
    using numbers::fixed;

    /** A channel at or below this loudness played nothing this pass, LUFS. */
    constexpr float inactiveAtOrBelowLufs = -55.0f;
    /** Below this THD the harmonic tier says nothing worth printing, %. */
    constexpr float harmonicTierAboveThd = 0.5f;

    // The stem type is derived from the display name, so renaming a channel can change the ranges
    // it is compared with. The flags in printed are only ever set here, so they add up over all
    // channels.
    void appendReadingLine (std::string& out, const LiveChannel& channel, const juce::String& genre,
                            const PromptTolerances& tolerances, PerStemReadings& printed)
    {
        const auto& r = channel.record;
        const auto stemType = tolerances.stemTypeFor (channel.displayName);
        const auto range = [&] (const char* key, float value)
        {
            return describeStemTolerance (genre, stemType, key, value, 2, tolerances);
        };

        out += plain::utf8 (channel.displayName) + ":";
        out += "  LUFS " + formatValidatedValue (r, r.displayLufs, ValidLoudness, 1);
        out += "  Peak " + formatValidatedValue (r, r.samplePeakDb, ValidLevel, 1) + " dBFS";
        // The class words follow the crest factor even where its value is not vouched for.
        out += "  DynRange " + formatValidatedValue (r, r.crestFactorDb, ValidDynamics, 1) + " dB ("
             + describeDynamicRange (r.crestFactorDb) + ")";
        out += "  DynVar " + formatValidatedValue (r, r.dynamicRangeVariance, ValidDynamics, 1) + " dB";
        out += "  TransIdx " + formatValidatedValue (r, r.transientIndexDb, ValidTransient, 1) + " dB";
        out += "  BodyDecay " + formatValidatedValue (r, r.decayTimeMs, ValidDecay, 0) + " ms";
        out += "  Width " + formatValidatedValue (r, r.stereoWidth, ValidStereo, 2) + range ("stereo_width", r.stereoWidth);
        out += "  Corr " + formatValidatedValue (r, r.stereoCorrelation, ValidStereo, 2)
             + range ("stereo_correlation", r.stereoCorrelation);
        out += texts::perStemDelayEcho;

        if (r.spectralFlatness > 0.0f)
            out += "  SpectFlat " + formatValidatedValue (r, r.spectralFlatness, ValidSpectralFlatness, 2) + " ("
                 + wordBelow (texts::perStemFlatnessWords, r.spectralFlatness) + ")";

        // Both conditions must hold before the tier and the odd-even ratio appear; the ratio's
        // number is then checked once more against the THD bit.
        if (r.hasValidity (ValidPitch) && r.thdPercent > harmonicTierAboveThd)
        {
            out += std::string ("  Harmonic ") + wordBelow (texts::perStemHarmonicTiers, r.thdPercent)
                 + "  OddEven " + formatValidatedValue (r, r.oddEvenRatio, ValidThd, 2);
            printed.anyHarmonicTier = true;
        }

        if (r.hasValidity (ValidPitch) && r.pitchHz > 0.0f)
            out += "  Pitch " + describePitch (r.pitchHz);

        if (r.clipping)
            out += "  [CLIP]";

        out += "\n";

        out += bandShareRows (texts::perStemFreqLabels, r.bandFraction, r.bandDb, "");
        out += "\n";
    }
}

//==============================================================================
juce::String channelDisplayName (const ChannelMeasurement& record, std::int64_t slot)
{
    // An unnamed channel is numbered from one, so slot 0 becomes 1. The 64-bit slot keeps the
    // addition from overflowing even for the largest int a caller passes.
    if (record.channelName.isNotEmpty())
        return record.channelName;

    return texts::unnamedChannelPrefix + juce::String (slot + 1);
}

// Returns the channels in ascending slot order, which is also the order of the lines written from
// them. Slots that are skipped leave gaps in the numbers, so use the stored slot and not the
// position in the vector.
std::vector<LiveChannel> readLiveChannels (const ProcessorReads& processor)
{
    std::vector<LiveChannel> channels;

    for (int slot = 0; slot < 32; ++slot)
    {
        if (! processor.isChannelLive (slot))
            continue;

        // The live test and the record come from separate calls, so the record's own present flag
        // is tested as well.
        auto record = processor.getChannelMeasurement (slot);

        if (! record.present)
            continue;

        // The name must be taken before the next line moves the record away.
        auto name = channelDisplayName (record, slot);
        channels.push_back ({ slot, std::move (record), std::move (name) });
    }

    return channels;
}

// The gate for printed numbers: without the validity bit the value is never shown, whatever it
// holds. With 0 decimals the value is not rounded here, so a caller that wants a whole number
// rounds it first.
std::string formatValidatedValue (const ChannelMeasurement& record, double value, std::uint64_t bits, int decimals)
{
    if (! record.hasValidity (bits))
        return texts::notMeasured;

    return decimals == 0 ? numbers::general (value) : fixed (value, decimals);
}

std::string describeStemTolerance (const juce::String& genre, const juce::String& stemType, const juce::String& metricKey,
                                   double value, int decimals, const PromptTolerances& tolerances)
{
    return plain::utf8 (tolerances.describeMetricRange (genre, stemType, metricKey, value, decimals));
}

// Counts semitones from 440 Hz, which is note 69. For 100 Hz the sum is about 43.35, rounded to
// 43, which gives octave 2 and pitch class 7. The frequency must be above zero, which
// describePitch checks first.
std::string noteName (double frequencyHz)
{
    // A pitch of 1e30 from a Reader gives a huge note number: the rounding saturates.
    const auto n = numbers::roundedHalfToEven (12.0 * std::log2 (frequencyHz / 440.0) + 69.0);
    const auto octave = n / 12 - 1;
    // The remainder of a negative number is negative in C++, and used as an index it would run
    // outside the table. At 5 Hz the note is -9, and the second step turns -9 into 3.
    const auto pitchClass = ((n % 12) + 12) % 12;
    return texts::noteNames[(std::size_t) pitchClass] + numbers::integer (octave);
}

std::string describePitch (double frequencyHz)
{
    // Written as a negation so that NaN is caught along with zero and negative values, before any
    // logarithm is taken.
    if (! (frequencyHz > 0.0))
        return "N/A";

    return noteName (frequencyHz) + " (" + numbers::integer (numbers::roundedHalfToEven (frequencyHz)) + " Hz)";
}

// Returns which kinds of text were written, so the caller need not search the prompt for them.
PerStemReadings appendPerStemReadings (std::string& prompt, const std::vector<LiveChannel>& channels,
                                       const juce::String& genre, const PromptTolerances& tolerances)
{
    PerStemReadings printed;

    for (const auto& channel : channels)
    {
        // Not above: also a NaN loudness, which cannot be judged active.
        if (! (channel.record.displayLufs > inactiveAtOrBelowLufs))
        {
            prompt += plain::utf8 (channel.displayName) + texts::inactiveThisPass;
            continue;
        }

        // The first active channel brings the heading, and the flag set below keeps it from being
        // repeated. When all channels are inactive there is no heading at all.
        if (! printed.anyReadingLine)
            prompt += texts::perStemReadingsHeading;

        printed.anyReadingLine = true;
        appendReadingLine (prompt, channel, genre, tolerances, printed);
    }

    return printed;
}

} // namespace tonvo::prompts
