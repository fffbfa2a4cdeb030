#pragma once

#include "analyzer/spectral/ErbBands.h"
#include "processor/state/AnalysisRecords.h"

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <vector>

namespace tonvo::prompts
{

//==============================================================================
/** One piece of per-stem advice given since the chat panel was created. */
struct StemAdviceEntry
{
    juce::String stemName;    ///< the channel's display name the advice was filed under
    juce::String adviceText;  ///< what the answer said about the stem
    int chip = -1;            ///< Reader slot 0..31 the advice belongs to, -1 for none
};

//==============================================================================
/** The chat's members that the prompt builders and the after-answer notes read and
    write. The chat panel holds one and hands it to them; they run on the message
    thread, so nothing here is locked. Plain data: add the members later builders need,
    with the defaults the chat starts with.
*/
struct ChatPromptState
{
    /** The answer language picked in the settings ("English", "Deutsch", "Espanol",
        "Nederlands"; "German", "Spanish" and "Dutch" are understood too). */
    juce::String language { "English" };

    /** Advice per stem, in the order it was filed. */
    std::vector<StemAdviceEntry> stemAdviceEntries;

    /** The loudest peak of the last capture, dBFS (-70 when a capture is armed). */
    float capturePeakDb = -70.0f;
    /** The hot gain-staging note was shown and no capture peaked in range since. */
    bool hotGainNoteShown = false;
    /** The low gain-staging note was shown and no capture peaked in range since. */
    bool lowGainNoteShown = false;

    /** The display names, in the order sent, of the channels the last text-path Full
        Mix Analyze described. */
    std::vector<juce::String> fullMixChannelNames;
    /** That Full Mix Analyze is open: its answer is to be split per stem. */
    bool fullMixSplitPending = false;
    /** That Full Mix Analyze found nothing to flag on any channel. */
    bool fullMixAllClear = false;

    /** The last answers of the Full Mix and Mastering modes (empty until one arrives). */
    juce::String previousFullMixAnswer;
    juce::String previousMasteringAnswer;

    /** Transcript message count when the conversation's first Analyze request was built; -1 before. */
    int lastAnalyzeMessageIndex = -1;

    /** Per chip, the channel's record at its last Stem Analyze. */
    std::map<int, processor::ChannelMeasurement> frozenChannels;
    /** Per chip, the channel's record at the last text-path Full Mix Analyze. */
    std::map<int, processor::ChannelMeasurement> lastFullMixChannels;
    /** Per chip, true while the visual panel follows the live audio although the chip
        has a frozen record (after RESET, until the chip's next Stem Analyze sets it false). */
    std::array<bool, 32> channelLive {};

    /** The master analysis of the previous Mastering Analyze, and whether there was one. */
    processor::AudioAnalysis lastMasteringAnalysis;
    bool hasMasteringAnalysis = false;

    /** The Beginner band-levels line: the chip and its 7 band averages and peaks (dBFS,
        Sub to Air); an average at or below -190 means nothing is stored. */
    int bandLevelChip = -1;
    std::array<float, analyzer::NamedBands::numBands> bandLevelAverages { -200.0f, -200.0f, -200.0f, -200.0f, -200.0f, -200.0f, -200.0f };
    std::array<float, analyzer::NamedBands::numBands> bandLevelPeaks { -200.0f, -200.0f, -200.0f, -200.0f, -200.0f, -200.0f, -200.0f };

    /** Name and chip (-1 none) of the Stem Analyze request in flight. */
    juce::String pendingStemName;
    int pendingStemChip = -1;

    /** The outstanding request is an evidence request. */
    bool v2RequestPending = false;
};

} // namespace tonvo::prompts
