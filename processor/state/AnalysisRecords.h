#pragma once

#include "analyzer/MeasurementCoreV2.h"
#include "analyzer/ReaderWireSnapshot.h"
#include "analyzer/spectral/ErbBands.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <type_traits>

namespace tonvo::processor
{

//==============================================================================
/**
    The main plug-in's per-source analysis of stems, references and master captures:
    the form in which analyses are stored in the processor, saved with the project and
    read by the text reports and prompts.

    A record filled by a converter carries the measurement's own values (-120 dB
    sentinels, silence ratio 1); the -70 dB levels, -96 dB noise floor and silence
    ratio 0 below only show in records that were never filled. Test a metric's
    validity bit with hasValidity before printing or judging it.
*/
struct AudioAnalysis
{
    float momentaryLufs = -70.0f;                 ///< LUFS
    float integratedLufs = -70.0f;                ///< LUFS
    float samplePeakDb = -70.0f;                  ///< dBFS
    float truePeakDb = -70.0f;                    ///< dBTP
    float activeRmsDb = -70.0f;                   ///< dBFS
    std::array<float, tonvo::analyzer::NamedBands::numBands> bandFraction {};                                                   ///< Sub, Mud, Box, Mid, Presence, Harsh, Air shares
    std::array<float, tonvo::analyzer::NamedBands::numBands> bandDb { -70.0f, -70.0f, -70.0f, -70.0f, -70.0f, -70.0f, -70.0f }; ///< dBFS per band
    float dynamicRangeDb = 0.0f;                  ///< the crest factor, under its older name
    float dynamicRangeVariance = 0.0f;            ///< dB
    float transientIndexDb = 0.0f;                ///< dB
    float stereoCorrelation = 1.0f;               ///< -1..1
    float stereoWidth = 0.0f;                     ///< 0..2
    float lrImbalanceDb = 0.0f;                   ///< dB
    float lra = 0.0f;                             ///< LU
    float loudestShortTermLufs = -70.0f;          ///< LUFS
    float quietestShortTermLufs = -70.0f;         ///< LUFS
    float monoFoldLossDb = 0.0f;                  ///< dB
    float dcOffset = 0.0f;                        ///< linear
    float spectralSlopeDbPerOct = 0.0f;           ///< dB/oct
    std::array<float, tonvo::analyzer::CorrelationBands::numBands> bandCorrelation { 1.0f, 1.0f, 1.0f, 1.0f }; ///< per-band correlation
    float thdPercent = 0.0f;                      ///< %
    float oddEvenRatio = 1.0f;                    ///< ratio
    float crestFactorDb = 0.0f;                   ///< dB
    float spectralFlatness = 0.0f;                ///< 0..1
    bool clipping = false;                        ///< sample peak above -0.3 dBFS
    bool truePeakClip = false;                    ///< true peak above -1 dBTP
    float noiseFloorDb = -96.0f;                  ///< dBFS
    float sibilanceRatio = 0.0f;                  ///< 0..1
    float resonance1Hz = 0.0f;                    ///< Hz
    float resonance1Db = 0.0f;                    ///< dB
    float resonance2Hz = 0.0f;                    ///< Hz
    float resonance2Db = 0.0f;                    ///< dB
    float resonance1Q = 0.0f;                     ///< Q
    float resonance2Q = 0.0f;                     ///< Q
    float shortTermLevelRange = 0.0f;             ///< LU
    float pitchHz = 0.0f;                         ///< Hz
    float pitchStabilityCents = 0.0f;             ///< cents
    bool snapshotUnavailable = false;             ///< set only by a master read that failed
    std::uint64_t validityMask = 0;               ///< packed ValidityBit set
    std::uint64_t captureId = 0;                  ///< capture identity
    std::uint32_t generation = 0;                 ///< capture generation
    std::uint8_t sourceKind = 0;                  ///< SourceKind value
    std::int64_t transportStartSample = -1;       ///< host sample of the take's start, or -1
    std::int64_t transportEndSample = -1;         ///< host sample of the take's end, or -1
    std::array<float, tonvo::analyzer::FingerprintBands::numBands> signalFingerprint {}; ///< shares summing to 1
    float durationSec = 0.0f;                     ///< s
    std::uint32_t spectralFrames = 0;             ///< accepted spectral frames
    float silenceRatio = 0.0f;                    ///< 0..1
    bool lowConfidence = false;                   ///< any confidence reason set
    juce::String confidenceNote;                  ///< the reasons' messages (from a Snapshot only)
    juce::String genre { "Unknown" };             ///< the genre the analysis was made for
    juce::String skillLevel { "Beginner" };       ///< the user's proficiency level

    /** True when validityMask shares at least one bit with the given ValidityBit set. */
    bool hasValidity (std::uint64_t bits) const noexcept   { return (validityMask & bits) != 0; }
};

/** An AudioAnalysis of a final or live Snapshot, made for a genre and skill level. */
AudioAnalysis makeAudioAnalysis (const tonvo::analyzer::MeasurementCoreV2::Snapshot& snapshot,
                                 const juce::String& genre, const juce::String& skillLevel);

/** The same from a RealtimeSnapshot; the confidence note stays empty. */
AudioAnalysis makeAudioAnalysisFromRealtime (const tonvo::analyzer::RealtimeSnapshot& snapshot,
                                             const juce::String& genre, const juce::String& skillLevel);

//==============================================================================
/**
    The main plug-in's record of one Reader channel for the views and prompts, made
    from a ReaderWireSnapshot (see tonvo::processor::makeChannelMeasurement). The
    "Master Bus" record filled from the main plug-in's own meters sets only the fields
    its meters produce.
*/
struct ChannelMeasurement
{
    bool present = false;                         ///< filled from a live slot
    juce::String channelName;                     ///< the slot's current channel name
    float displayLufs = -70.0f;                   ///< integrated when above -69 LUFS, else momentary
    float momentaryLufs = -70.0f;                 ///< LUFS
    float integratedLufs = -70.0f;                ///< LUFS
    float shortTermLufs = -70.0f;                 ///< LUFS
    float samplePeakDb = -70.0f;                  ///< dBFS
    float activeRmsDb = -70.0f;                   ///< dBFS
    float crestFactorDb = 0.0f;                   ///< dB
    std::array<float, tonvo::analyzer::NamedBands::numBands> bandFraction {};                                                   ///< named band shares
    std::array<float, tonvo::analyzer::NamedBands::numBands> bandDb { -70.0f, -70.0f, -70.0f, -70.0f, -70.0f, -70.0f, -70.0f }; ///< dBFS per band
    float stereoWidth = 0.0f;                     ///< 0..2
    float stereoCorrelation = 1.0f;               ///< -1..1
    float transientIndexDb = 0.0f;                ///< dB
    float transientLevelDb = 0.0f;                ///< dB
    float attackTimeMs = 0.0f;                    ///< ms
    float decayTimeMs = 0.0f;                     ///< ms
    float lastAttackTimeMs = 0.0f;                ///< ms
    float lastDecayTimeMs = 0.0f;                 ///< ms
    float pitchHz = 0.0f;                         ///< Hz
    float pitchConfidence = 0.0f;                 ///< 0..1
    float pitchStabilityCents = 0.0f;             ///< cents; 0 on the "Master Bus" record
    float dynamicRangeVariance = 0.0f;            ///< dB
    float thdPercent = 0.0f;                      ///< %, 0..200
    float oddEvenRatio = 1.0f;                    ///< ratio
    float spectralFlatness = 0.0f;                ///< 0..1
    float wetnessTailDb = 0.0f;                   ///< dB
    bool wetnessValid = false;                    ///< the slot's wetness flag
    float lra = 0.0f;                             ///< LU
    float captureSeconds = 0.0f;                  ///< s
    float silenceRatio = 1.0f;                    ///< share of the take's silent steps, 0..1 (ValidLevel)
    float resonance1Hz = 0.0f;                    ///< Hz
    float resonance1Db = 0.0f;                    ///< dB
    float resonance2Hz = 0.0f;                    ///< Hz
    float resonance2Db = 0.0f;                    ///< dB
    float resonance1Q = 0.0f;                     ///< Q
    float resonance2Q = 0.0f;                     ///< Q
    bool clipping = false;                        ///< the slot's clip flag
    std::uint64_t validityMask = 0;               ///< packed ValidityBit set
    std::uint32_t analysisGeneration = 0;         ///< capture generation the Reader adopted
    std::int64_t takeStartSample = -1;            ///< host sample of the take's start
    std::int64_t takeEndSample = -1;              ///< host sample of the take's end
    std::array<float, tonvo::analyzer::FingerprintBands::numBands> signalFingerprint {}; ///< shares summing to 1
    std::uint32_t publicationCount = 0;           ///< the slot's publication count
    /** Why some of the slot's values were refused (values that were not finite on the
        wire: not valid, and their fields at their defaults); empty when none were. */
    juce::String refusal;

    /** True when validityMask shares at least one bit with the given ValidityBit set. */
    bool hasValidity (std::uint64_t bits) const noexcept   { return (validityMask & bits) != 0; }
};

/** The ChannelMeasurement of a consistent summary copy of a live slot, with the
    slot's current channel name: present, the display loudness switching to the
    momentary value at -69 LUFS and below, THD limited to 0..200 %. */
ChannelMeasurement makeChannelMeasurement (const analyzer::ReaderWireSnapshot& wire, const juce::String& channelName);

} // namespace tonvo::processor
