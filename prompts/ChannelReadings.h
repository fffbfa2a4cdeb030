#pragma once

#include "processor/state/AnalysisRecords.h"
#include "prompts/ProcessorReads.h"
#include "prompts/PromptTolerances.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tonvo::prompts
{

//==============================================================================
// How the typed-question bodies and the Analyze prompts print one Reader channel: a
// value with its validity bit, the genre range after a reading, the note of a pitch,
// and the per-stem reading lines of the Mastering and Full Mix bodies. Text is UTF-8;
// message thread. Reader values come from another process, so every conversion to an
// integer saturates.

/** One live Reader channel, read once. */
struct LiveChannel
{
    int slot = 0;                 ///< Reader slot 0..31
    processor::ChannelMeasurement record; ///< its consistent summary read
    juce::String displayName;     ///< its name, or "Ch " and slot + 1
};

/** The channel's name, or "Ch " and slot + 1 when the Reader published none. */
juce::String channelDisplayName (const processor::ChannelMeasurement& record, std::int64_t slot);

/** The channels of slots 0..31 in order that are live and whose record is a live read
    (so slot 0's "Master Bus" stand-in never counts as a channel). */
std::vector<LiveChannel> readLiveChannels (const ProcessorReads& processor);

/** The value with `decimals` digits when the record has any of the bits, else
    "NOT_MEASURED". With 0 decimals the general form (6 significant digits, no trailing
    zeros). */
std::string formatValidatedValue (const processor::ChannelMeasurement& record, double value, std::uint64_t bits, int decimals);

/** The store's range text after a channel's reading (" | range ... -> IN ..."); empty
    when the store judges nothing for the key. */
std::string describeStemTolerance (const juce::String& genre, const juce::String& stemType, const juce::String& metricKey,
                                   double value, int decimals, const PromptTolerances& tolerances);

/** The note and octave of a frequency ("A4"): the nearest equal-tempered note to A4 =
    440 Hz, halves to even; octave n / 12 - 1 truncated toward zero. */
std::string noteName (double frequencyHz);

/** "A2 (110 Hz)", the frequency rounded halves to even; "N/A" when it is not above 0. */
std::string describePitch (double frequencyHz);

/** What the per-stem block printed. */
struct PerStemReadings
{
    bool anyReadingLine = false;    ///< some channel got a reading line
    bool anyHarmonicTier = false;   ///< some reading line printed a harmonic tier
};

/** Appends the per-stem block of the Mastering and Full Mix bodies: an INACTIVE line per
    channel at -55 LUFS or below, "Per-stem readings:" before the first channel above,
    and each such channel's reading line and band line. Range texts use the genre and
    each display name's stem type. */
PerStemReadings appendPerStemReadings (std::string& prompt, const std::vector<LiveChannel>& channels,
                                       const juce::String& genre, const PromptTolerances& tolerances);

} // namespace tonvo::prompts
