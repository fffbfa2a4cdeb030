#pragma once

#include "analyzer/spectral/ErbBands.h"
#include "prompts/ProcessorReads.h"
#include "prompts/PromptTolerances.h"
#include "prompts/TextRequestChat.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tonvo::prompts
{

//==============================================================================
// The Full Mix Analyze on the text request path: every live Reader channel judged
// against the others. It reads the live channels into rows, falls back to the
// master-only request when none is live, refuses when none carries signal, and
// otherwise writes the cross-channel report (frequency clashes, dynamics, measured
// tails, stereo, the mix average and the stem hierarchy, the master's band verdicts,
// the masking and buildup report, one detail block per channel) and sends it as an
// "analyze" request with the channel list, the change lines since the previous Full Mix
// Analyze, the advice given, the saved baseline or the previous answer, and the
// language texts. The first report is kept in the processor as the baseline, saved
// with the project. Message thread.
//
// Reader values come from another process: every conversion to an integer saturates,
// and a NaN loudness counts as no signal.

/** One analysed channel, as the report reads it. */
struct FullMixChannelRow
{
    juce::String name;                 ///< the channel's name, or "Ch " and slot + 1
    bool bandsValid = false;
    bool levelValid = false;
    bool dynamicsValid = false;
    bool stereoValid = false;
    bool decayValid = false;
    std::array<float, analyzer::NamedBands::numBands> bandShare {};                                                      ///< 0..1, Sub to Air
    std::array<float, analyzer::NamedBands::numBands> bandDb { -70.0f, -70.0f, -70.0f, -70.0f, -70.0f, -70.0f, -70.0f }; ///< dBFS
    float levelLufs = -70.0f;          ///< the integrated loudness where that is above -119 LUFS
    float rmsDb = -70.0f;              ///< active RMS, dBFS
    float peakDb = -70.0f;             ///< sample peak, dBFS
    float crestDb = 0.0f;              ///< peak minus RMS, dB
    float dynamicsVariance = 0.0f;     ///< dB
    float transientIndex = 0.0f;
    float decayMs = 0.0f;
    float tailFloorDb = 0.0f;          ///< dB below the hit peak
    bool tailFloorValid = false;       ///< the tail floor was judged
    float stereoWidth = 0.0f;
    float correlation = 1.0f;
    float oddEvenRatio = 1.0f;
    float spectralFlatness = 0.0f;
    float thdPercent = 0.0f;
    float pitchReading = 0.0f;         ///< the Reader's pitch stability, cents; 0 when unmeasured
    bool clipping = false;
    std::int64_t signalSamples = 0;    ///< capture seconds x 10, halves to even
    bool inactive = false;             ///< the level is at or below -55 LUFS
    bool lowSignal = false;            ///< active, but under 2 s of capture

    /** Too little signal to judge: left out of clashes, tails and the hierarchy checks. */
    bool isInactiveOrLowSignal() const noexcept   { return inactive || lowSignal; }
};

/** The row of Reader slot `slot`'s record, whose level the caller has already replaced. */
FullMixChannelRow makeFullMixChannelRow (const processor::ChannelMeasurement& record, int slot);

/** "UNKNOWN" without a stem type; else "MULTI_BUS" for a bus-like name or a type of
    several sources, "SINGLE_PERCUSSIVE" for a percussive type, "SINGLE_SUSTAINED". */
const char* classifyFullMixRow (const juce::String& name, const juce::String& stemType);

/** The report text (without the anti-pattern flags), as sent and kept as the baseline.
    `master` is the live master analysis; its band verdicts are part of the report only
    with ValidBands. */
std::string buildFullMixReport (const std::vector<FullMixChannelRow>& rows, const processor::AudioAnalysis& master,
                                const juce::String& maskingReport, const juce::String& genre,
                                const PromptTolerances& tolerances);

/** The record of every live Reader channel by slot, its level replaced by its
    integrated loudness where that is above -119 LUFS: the channels a Full Mix Analyze
    judges. Slot 0 without a Reader (the master bus) is none of them. */
std::map<int, processor::ChannelMeasurement> readFullMixChannels (const ProcessorReads& processor);

/** The Analyze with the genre captured when the capture was armed. Its effects are
    chat messages, chat and processor state and at most one request. */
void runFullMixAnalyze (TextRequestChat& chat, ProcessorReads& processor, const PromptTolerances& tolerances,
                        const juce::String& genre);

} // namespace tonvo::prompts
